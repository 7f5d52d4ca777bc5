#include "commands/voxmere/voxmere_commands.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/file_lock.hpp>
#include <orvane/core/json_codec.hpp>
#include <orvane/core/unique_fd.hpp>
#include <orvane/vx_world/garden.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::launcher {

namespace {

namespace fs = std::filesystem;

using SaveStep = tl::expected<void, std::string>;

std::string system_text(int error_number)
{
    return std::error_code(error_number, std::system_category()).message();
}

CommandError save_error(std::string_view text)
{
    return command_error_msg("voxmere_save", fmt::format("Voxmere save: {}", text));
}

Garden garden_of(World world)
{
    return Garden { vx_world::garden_side, vx_world::max_stack_height, std::move(world) };
}

// The lock is released when the returned descriptor closes. A fresh descriptor per edit: flock serialises open
// file descriptions, so two edits of this process wait for each other as edits of two processes do. The lock file
// lies in the data folder: a link there is refused rather than followed to a file elsewhere.
tl::expected<core::UniqueFd, std::string> lock_save(fs::path const& lock_file, std::chrono::milliseconds wait)
{
    auto fd = core::open_lock_file(lock_file);
    if (!fd && fd.error().kind() == core::ErrorKind::InvalidInput)
        return tl::unexpected(std::string("The garden lock must be a regular file."));
    if (!fd)
        return tl::unexpected(fd.error().message());
    auto const locked = core::lock_file_within(fd->get(), lock_file, core::FileLockMode::Exclusive, wait);
    if (!locked)
        return tl::unexpected(locked.error().message());
    if (*locked == core::FileLocked::No)
        return tl::unexpected(std::string("the garden is being edited elsewhere"));
    return std::move(*fd);
}

// At most one byte past the limit, so a longer file is caught by what was read, however it grew meanwhile.
// Opened without following a link or waiting on a pipe put in the file's place since its metadata was read.
tl::expected<std::string, std::string> read_save_bytes(fs::path const& save)
{
    core::UniqueFd fd(::open(save.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid())
        return tl::unexpected(system_text(errno));
    struct stat info { };
    if (::fstat(fd.get(), &info) < 0)
        return tl::unexpected(system_text(errno));
    if (!S_ISREG(info.st_mode))
        return tl::unexpected(std::string("The garden save must be a regular file."));
    std::string bytes(max_garden_save_bytes + 1, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        auto const count = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return tl::unexpected(system_text(errno));
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    bytes.resize(filled);
    return bytes;
}

// The stored garden, or the seed-6173 garden while there is no file.
tl::expected<World, std::string> load_world(fs::path const& save)
{
    std::error_code error;
    auto const status = fs::symlink_status(save, error);
    if (status.type() == fs::file_type::not_found)
        return vx_world::generate_garden(default_garden_seed);
    if (error)
        return tl::unexpected(error.message());
    if (status.type() != fs::file_type::regular)
        return tl::unexpected(std::string("The garden save must be a regular file."));
    auto const bytes = read_save_bytes(save);
    if (!bytes)
        return tl::unexpected(bytes.error());
    if (bytes->size() > max_garden_save_bytes)
        return tl::unexpected(std::string("The garden save exceeds the supported size."));
    auto world = json::from_json<World>(*bytes);
    if (!world)
        return tl::unexpected(world.error().text());
    if (auto const valid = vx_world::validate_garden(*world); !valid)
        return tl::unexpected(std::string(vx_world::garden_fault_message(valid.error())));
    return std::move(*world);
}

// A unique temporary sibling, flushed to the disk, then renamed over the save: a reader sees the old garden or
// the new one, and a crash leaves one of them whole. The temporary file goes on every failure.
SaveStep store_world(fs::path const& save, World const& world)
{
    using enum fs::perms;
    auto const replaced = core::replace_file_atomically(save, owner_read | owner_write, core::Privacy::Ordinary,
                                                         json::to_json(world));
    if (!replaced) {
        auto const& error = replaced.error().error;
        return tl::unexpected(error.os_error() ? system_text(error.os_error().value()) : error.message());
    }
    return {};
}

} // namespace

CommandResult<Garden> voxmere_save_store(fs::path const& save, std::optional<args::VoxmereEdit> const& edit,
                                         std::chrono::milliseconds lock_wait)
{
    core::UniqueFd lock;
    if (edit) {
        auto locked = lock_save(fs::path(save).replace_extension("lock"), lock_wait);
        if (!locked)
            return tl::unexpected(save_error(locked.error()));
        lock = std::move(*locked);
    }
    auto world = load_world(save);
    if (!world)
        return tl::unexpected(save_error(world.error()));
    if (!edit)
        return garden_of(std::move(*world));
    if (auto const applied = vx_world::apply_garden_edit(*world, edit->x, edit->z, edit->edit); !applied)
        return tl::unexpected(command_error("voxmere_edit", vx_world::garden_fault_message(applied.error())));
    if (auto const stored = store_world(save, *world); !stored)
        return tl::unexpected(save_error(stored.error()));
    return garden_of(std::move(*world));
}

} // namespace orvane::launcher
