#include <orvane/minecraft/game_output.hpp>

#include <orvane/core/file_io.hpp>
#include <orvane/core/line_reader.hpp>
#include <orvane/core/redact.hpp>
#include <orvane/core/warn_on_failure.hpp>
#include <orvane/minecraft/launch_command.hpp>

#include <unistd.h>

#include <cerrno>
#include <string>

namespace orvane::minecraft {

Result<std::shared_ptr<GameOutputLog>> GameOutputLog::create(std::filesystem::path const& file)
{
    auto fd = ORVANE_TRY(core::open_own_file(file, core::ExistingBytes::Dropped));
    return std::make_shared<GameOutputLog>(Key {}, std::move(fd));
}

void GameOutputLog::append_line(std::string_view line)
{
    std::string record(line);
    record += '\n';
    std::lock_guard const hold(m_lock);
    for (std::size_t done = 0; done < record.size();) {
        auto const wrote = ::write(m_file.get(), record.data() + done, record.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        done += static_cast<std::size_t>(wrote);
    }
}

void pump_game_output(int fd, GameOutputLog& log, std::string_view access_token,
                      std::function<void(std::string_view line)> const& on_line)
{
    // A key printed at the end of one line masks the value the game prints on the next.
    core::StreamRedactor redactor;
    auto const ended = core::read_lines(fd, [&](std::string_view line) {
        auto const masked = redactor.redact_line(mask_access_token(std::string(line), access_token));
        log.append_line(masked);
        on_line(masked);
    });
    // A read failure ends the pump like the end of the stream: the exit watcher reports how the game ended.
    core::warn_on_failure(ended, "orvane::launch", "the game's output could not be read");
}

} // namespace orvane::minecraft
