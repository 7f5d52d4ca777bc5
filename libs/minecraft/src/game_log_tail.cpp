#include <orvane/core/redact.hpp>
#include <orvane/core/unique_fd.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/minecraft/game_log_tail.hpp>
#include <orvane/minecraft/instance_store.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvane::minecraft {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t tail_block_bytes = 64 * 1024;

core::CoreError io_error(fs::path const& file, int error) { return core::CoreError::io(file, { error, std::generic_category() }); }

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// How much of a window that begins inside the file to drop: the cut first line, so what is checked and shown
// starts on a line boundary; with no line feed in it, the bytes of a character cut at the window's start (at most
// three in UTF-8), so valid text is still valid.
std::size_t cut_line_length(std::string_view text)
{
    if (auto const first_feed = text.find('\n'); first_feed != std::string_view::npos)
        return first_feed + 1;
    constexpr std::size_t max_continuation_bytes = 3;
    std::size_t length = 0;
    while (length < std::min(text.size(), max_continuation_bytes) && is_continuation_byte(text[length]))
        ++length;
    return length;
}

} // namespace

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

Result<std::string> read_log_end(fs::path const& file, std::size_t count)
{
    core::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        return fail(io_error(file, errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return fail(io_error(file, errno));
    if (!S_ISREG(info.st_mode))
        return fail(core::CoreError::invalid_input(fmt::format("{} is not a regular file", file.string())));
    auto offset = static_cast<std::size_t>(std::max<off_t>(info.st_size, 0));
    // Blocks from the end backwards, joined once at the end.
    std::vector<std::string> blocks;
    std::size_t taken = 0;
    std::size_t line_feeds = 0;
    while (offset > 0 && line_feeds <= count && taken < max_log_tail_bytes) {
        auto const length = std::min({ offset, tail_block_bytes, max_log_tail_bytes - taken });
        offset -= length;
        std::string block(length, '\0');
        auto const read = ::pread(fd.get(), block.data(), length, static_cast<off_t>(offset));
        if (read < 0)
            return fail(io_error(file, errno));
        block.resize(static_cast<std::size_t>(read));
        auto feeds = static_cast<std::size_t>(std::count(block.begin(), block.end(), '\n'));
        // The last byte's own line feed ends a line rather than starting one.
        if (blocks.empty() && block.ends_with('\n'))
            --feeds;
        line_feeds += feeds;
        taken += block.size();
        blocks.push_back(std::move(block));
    }
    std::string text;
    text.reserve(taken);
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        text += *it;
    if (offset > 0)
        text.erase(0, cut_line_length(text));
    return text;
}

Result<std::string> game_log_tail(fs::path const& instance_dir, std::optional<std::uint64_t> lines)
{
    auto const file = instance_dir / game_log_relative_path(instance_dir);
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        return std::string();
    auto const count = lines ? static_cast<std::size_t>(std::min<std::uint64_t>(*lines, max_log_tail_lines))
                             : default_log_tail_lines;
    auto const bytes = ORVANE_TRY(read_log_end(file, count));
    if (!core::is_valid_utf8(bytes))
        return fail(core::CoreError::io(file, std::make_error_code(std::errc::illegal_byte_sequence)));
    return core::redact_secrets(last_lines(bytes, count));
}

} // namespace orvane::minecraft
