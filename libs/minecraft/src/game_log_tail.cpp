#include <orvane/core/file_io.hpp>
#include <orvane/core/redact.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/minecraft/game_log_tail.hpp>
#include <orvane/minecraft/instance_store.hpp>

#include <algorithm>
#include <vector>

namespace orvane::minecraft {

namespace fs = std::filesystem;

std::string last_lines(std::string_view text, std::size_t count)
{
    if (text.ends_with('\n'))
        text.remove_suffix(1);
    if (count == 0 || text.empty())
        return {};
    // Walk back from the end: only the kept lines are looked at, however long the log.
    std::vector<std::string_view> kept;
    auto end = text.size();
    while (kept.size() < count) {
        auto const newline = text.rfind('\n', end == 0 ? 0 : end - 1);
        auto const begin = (newline == std::string_view::npos || end == 0) ? 0 : newline + 1;
        auto line = text.substr(begin, end - begin);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        kept.push_back(line);
        if (begin == 0)
            break;
        end = begin - 1;
    }
    std::string joined;
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        if (it != kept.rbegin())
            joined += '\n';
        joined += *it;
    }
    return joined;
}

Result<std::string> game_log_tail(fs::path const& instance_dir, std::optional<std::uint64_t> lines)
{
    auto const file = instance_dir / game_log_relative_path(instance_dir);
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        return std::string();
    auto const bytes = ORVANE_TRY(core::read_file_bytes(file));
    if (!core::is_valid_utf8(bytes))
        return fail(core::CoreError::io(file, std::make_error_code(std::errc::illegal_byte_sequence)));
    auto const count = lines ? static_cast<std::size_t>(std::min<std::uint64_t>(*lines, max_log_tail_lines))
                             : default_log_tail_lines;
    return core::redact_secrets(last_lines(bytes, count));
}

} // namespace orvane::minecraft
