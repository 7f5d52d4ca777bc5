#include <orvane/core/log.hpp>

#include <orvane/core/file_io.hpp>
#include <orvane/core/unique_fd.hpp>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include <unistd.h>

namespace orvane::core {

namespace {

// Writes each line with one write(2) (more only when the kernel takes part of it), under a lock so lines of
// different threads never mix.
class FdSink final : public LogSink {
public:
    FdSink(UniqueFd file, LogColour colour) : m_owned(std::move(file)), m_fd(m_owned.get()), m_colour(colour) { }
    FdSink(int borrowed_fd, LogColour colour) : m_fd(borrowed_fd), m_colour(colour) { }

    [[nodiscard]] LogColour colour() const override { return m_colour; }

    void write(std::string_view line) override
    {
        std::lock_guard const lock(m_mutex);
        while (!line.empty()) {
            auto const written = ::write(m_fd, line.data(), line.size());
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return;
            line.remove_prefix(static_cast<std::size_t>(written));
        }
    }

private:
    std::mutex m_mutex;
    UniqueFd m_owned;
    int m_fd;
    LogColour m_colour;
};

std::atomic<Logger const*> process_logger { nullptr };

} // namespace

Logger::Logger(LogFilter filter, std::vector<std::unique_ptr<LogSink>> sinks)
    : m_filter(std::move(filter)),
      m_sinks(std::move(sinks))
{
}

void Logger::log(
    LogLevel level, std::string_view target, std::string_view message, std::initializer_list<LogField> fields) const
{
    if (!m_filter.enabled(level, target))
        return;
    LogEvent const event { level, target, message, { fields.begin(), fields.size() } };
    auto const now = std::chrono::system_clock::now();
    std::array<std::string, 2> lines; // Indexed by LogColour; each formatted at most once.
    for (auto const& sink : m_sinks) {
        auto& line = lines[static_cast<std::size_t>(sink->colour())];
        if (line.empty())
            line = format_log_line(event, now, sink->colour());
        sink->write(line);
    }
}

namespace {

// Appended to: other processes may write the file too, and earlier runs' lines stay. A link at its name is replaced
// by the launcher's own file, never written through, so the log can neither be pointed at another file nor be
// turned off by one.
Result<UniqueFd> open_log_file(std::filesystem::path const& logs_dir)
{
    std::error_code error;
    std::filesystem::create_directories(logs_dir, error);
    if (error)
        return fail(CoreError::other(error.message()));
    return open_own_file(logs_dir / "launcher.log", ExistingBytes::Kept);
}

} // namespace

LauncherLogger open_launcher_logger(
    std::filesystem::path const& logs_dir, LogFilter filter, LogColour console_colour, int console_fd)
{
    std::vector<std::unique_ptr<LogSink>> sinks;
    sinks.push_back(std::make_unique<FdSink>(console_fd, console_colour));
    auto file = open_log_file(logs_dir);
    if (file)
        sinks.push_back(std::make_unique<FdSink>(std::move(*file), LogColour::Plain));
    return { Logger(std::move(filter), std::move(sinks)),
             file ? std::nullopt : std::optional<CoreError>(std::move(file).error()) };
}

Status init_logging(std::filesystem::path const& logs_dir)
{
    auto opened = open_launcher_logger(logs_dir, log_filter_or_default(std::getenv("ORVANE_LOG")),
        console_colour(std::getenv("NO_COLOR")), STDERR_FILENO);
    auto owned = std::make_unique<Logger const>(std::move(opened.logger));
    Logger const* none = nullptr;
    // Never freed: threads may still log while static objects are destroyed at exit.
    if (process_logger.compare_exchange_strong(none, owned.get(), std::memory_order_acq_rel))
        (void)owned.release();
    if (opened.file_failure)
        return fail(std::move(*opened.file_failure));
    return {};
}

Logger const* installed_logger()
{
    return process_logger.load(std::memory_order_acquire);
}

} // namespace orvane::core
