/*
 * Creates a server's folder, names the place a deleted server moves to, and reads the end of a
 * server's log. Creation checks its arguments first, then derives an id, and only then touches the
 * disk, so a refused argument leaves nothing behind. The log tail passes through redaction before
 * it is returned.
 */
#include <orvane/core/paths.hpp>
#include <orvane/core/redact.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/minecraft/game_log_tail.hpp>
#include <orvane/minecraft/instance_names.hpp>
#include <orvane/servers/server_folders.hpp>
#include <orvane/servers/server_properties.hpp>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>

namespace orvane::servers {

namespace fs = std::filesystem;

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
    // symlink_status does not follow links, so a dangling link with this name also counts as
    // taken.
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
    // The stamp is in UTC, so it does not shift with the local time zone; 14:07:09 UTC ends it in
    // "-140709", and the server id follows.
    auto const seconds = std::chrono::system_clock::to_time_t(now);
    return backups_dir / "servers" / fmt::format("{:%Y%m%d-%H%M%S}-{}", fmt::gmtime(seconds), server_id);
}

Result<std::string> server_log_tail(fs::path const& server_dir, std::optional<std::uint64_t> lines)
{
    auto const file = server_dir / "logs" / "latest.log";
    std::error_code error;
    // A server that has not logged yet yields an empty text, not an error.
    if (!fs::is_regular_file(file, error))
        return std::string();
    // A request for 0 lines becomes 1, and one above the maximum is cut to it.
    auto const count = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(lines.value_or(default_log_tail_lines), 1, max_log_tail_lines));
    auto const text = ORVANE_TRY(minecraft::read_log_end(file, count));
    if (!core::is_valid_utf8(text))
        return fail(core::CoreError::io(file, std::make_error_code(std::errc::illegal_byte_sequence)));
    return core::redact_secrets(minecraft::last_lines(text, count));
}

} // namespace orvane::servers
