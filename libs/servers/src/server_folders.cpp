#include <orvane/core/paths.hpp>
#include <orvane/core/unique_fd.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/minecraft/game_log_tail.hpp>
#include <orvane/minecraft/instance_names.hpp>
#include <orvane/servers/server_folders.hpp>
#include <orvane/servers/server_properties.hpp>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::servers {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t tail_block_bytes = 64 * 1024;

core::CoreError io_error(fs::path const& file, int error) { return core::CoreError::io(file, { error, std::generic_category() }); }

// Enough of the end of `file` to hold its last `count` lines: blocks are read backwards until more line feeds than
// that have been seen (the last byte's own line feed aside) or the start is reached.
Result<std::string> read_end(fs::path const& file, std::size_t count)
{
    core::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        return fail(io_error(file, errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return fail(io_error(file, errno));
    auto offset = static_cast<std::size_t>(std::max<off_t>(info.st_size, 0));
    std::string text;
    std::size_t line_feeds = 0;
    bool first_block = true;
    while (offset > 0 && line_feeds <= count) {
        auto const length = std::min(offset, tail_block_bytes);
        offset -= length;
        std::string block(length, '\0');
        auto const read = ::pread(fd.get(), block.data(), length, static_cast<off_t>(offset));
        if (read < 0)
            return fail(io_error(file, errno));
        block.resize(static_cast<std::size_t>(read));
        auto feeds = static_cast<std::size_t>(std::count(block.begin(), block.end(), '\n'));
        if (first_block && block.ends_with('\n'))
            --feeds;
        first_block = false;
        line_feeds += feeds;
        text.insert(0, block);
    }
    if (offset > 0) {
        // Drop the cut first line, so what is checked and shown starts on a line boundary.
        text.erase(0, text.find('\n') + 1);
    }
    return text;
}

} // namespace

Result<CreatedServerFolder> create_server_folder(std::string_view name, fs::path const& servers_dir,
                                                 std::uint32_t memory_mb, std::uint16_t port)
{
    ORVANE_TRY(minecraft::check_instance_name(name));
    if (port == 0)
        return fail(core::CoreError::invalid_input("the port cannot be 0"));
    if (memory_mb < min_server_memory_mb)
        return fail(core::CoreError::invalid_input("a server needs at least 1024 MB"));
    auto id = minecraft::new_slug_id(name, "server");
    ORVANE_TRY(core::validate_identifier(id, "server id"));
    auto dir = servers_dir / id;
    std::error_code error;
    if (fs::exists(fs::symlink_status(dir, error)))
        return fail(core::CoreError::already_exists(dir.string()));
    if (fs::create_directories(dir, error); error)
        return fail(core::CoreError::io(dir, error));
    auto const display_name = core::trim_unicode_whitespace(name);
    ORVANE_TRY(write_properties_file(dir / properties_file_name,
                                     default_server_properties({}, display_name, port, default_max_players)));
    return CreatedServerFolder { std::move(id), std::move(dir) };
}

fs::path deleted_server_destination(fs::path const& backups_dir, std::string_view server_id,
                                    std::chrono::system_clock::time_point now)
{
    auto const seconds = std::chrono::system_clock::to_time_t(now);
    return backups_dir / "servers" / fmt::format("{:%Y%m%d-%H%M%S}-{}", fmt::gmtime(seconds), server_id);
}

Result<std::string> server_log_tail(fs::path const& server_dir, std::optional<std::uint64_t> lines)
{
    auto const file = server_dir / "logs" / "latest.log";
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        return std::string();
    auto const count = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(lines.value_or(default_log_tail_lines), 1, max_log_tail_lines));
    auto const text = ORVANE_TRY(read_end(file, count));
    if (!core::is_valid_utf8(text))
        return fail(core::CoreError::io(file, std::make_error_code(std::errc::illegal_byte_sequence)));
    return minecraft::last_lines(text, count);
}

} // namespace orvane::servers
