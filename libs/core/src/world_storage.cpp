/*
 * Finds the local data folder, holds an exclusive lock on a world folder, and reads and replaces
 * the world's save as raw bytes. A caller takes the lock first and gets back the save path
 * together with the open lock descriptor, then passes that path to the read and replace functions.
 * Neither of those takes or checks the lock, so keeping the lock result alive around them is up to
 * the caller. Failures come back as results that carry either a fixed message or the path with its
 * errno.
 */
#include <orvane/core/world_storage.hpp>

#include <orvane/core/file_io.hpp>
#include <orvane/core/file_lock.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

namespace orvane::core {
namespace fs = std::filesystem;

namespace {

CoreError system_error(fs::path const& path, int error)
{
    return CoreError::io(path, std::error_code(error, std::generic_category()));
}

} // namespace

Result<fs::path> game_data_dir(EnvironmentLookup const& environment, std::string_view folder)
{
    auto base = find_local_data_base(environment);
    if (!base)
        return fail(CoreError::other("The local data directory is unavailable."));
    // An absolute folder would replace the base instead of being appended to it, so pass a
    // relative one.
    return *base / folder;
}

Result<WorldLock> lock_world_folder(fs::path const& data_dir, std::chrono::milliseconds wait)
{
    // The lock file lives inside this folder, so the folder has to exist before the open.
    ORVANE_TRY(create_folders(data_dir));
    auto const lock_path = data_dir / "world.lock";
    // Never written: the file exists only to carry the lock.
    auto fd = open_lock_file(lock_path);
    if (!fd && fd.error().kind() == ErrorKind::InvalidInput)
        return fail(CoreError::other("The world lock must be a regular file."));
    if (!fd)
        return fail(fd.error());
    // A copy that is closing still holds the lock while it writes its last save: wait a little, never for ever.
    auto const locked = lock_file_within(fd->get(), lock_path, FileLockMode::Exclusive, wait);
    // An error from the wait and a lock still held elsewhere when the wait runs out are separate
    // outcomes, each with its own message.
    if (!locked)
        return fail(CoreError::other("Could not lock the world: lock acquisition failed due to I/O error"));
    if (*locked == FileLocked::No)
        return fail(
            CoreError::other("Could not lock the world: lock acquisition failed because the operation would block"));
    // The descriptor moves into the result, so it stays open after this function returns.
    return WorldLock { data_dir / "world.json", std::move(*fd) };
}

// A missing save gives an empty optional, while an existing file of zero bytes gives an empty
// string.
Result<std::optional<std::string>> read_world_save(fs::path const& save_path, std::size_t max_bytes)
{
    struct stat entry {};
    if (::lstat(save_path.c_str(), &entry) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::optional<std::string> {};
        return fail(system_error(save_path, errno));
    }
    // Links are refused rather than followed, and so are FIFOs and devices, which would block or never end.
    if (!S_ISREG(entry.st_mode))
        return fail(CoreError::other("The world save must be a regular file."));
    // The path may change after lstat: O_NOFOLLOW refuses a link put there since, and O_NONBLOCK
    // keeps the open from waiting on a FIFO. A save that vanishes in between is an error, not a
    // missing save.
    UniqueFd fd(::open(save_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid())
        return fail(system_error(save_path, errno));
    // fstat describes the file actually opened, whatever the path names by now.
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0)
        return fail(system_error(save_path, errno));
    if (!S_ISREG(opened.st_mode))
        return fail(CoreError::other("The world save must be a regular file."));

    // One byte past the limit tells an oversized file from one that fits exactly, without reading it all.
    std::string bytes(max_bytes + 1, '\0');
    std::size_t filled = 0;
    // A read may return fewer bytes than asked for, so it repeats until end of file or a full
    // buffer.
    while (filled < bytes.size()) {
        auto const got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return fail(system_error(save_path, errno));
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    // With max_bytes 4 the buffer holds 5: a 4-byte file ends at 4 and passes, a 9-byte file stops
    // at 5 and is refused.
    if (filled > max_bytes)
        return fail(CoreError::other("The world save is too large."));
    bytes.resize(filled);
    return std::optional<std::string>(std::move(bytes));
}

Status replace_world_save(fs::path const& save_path, FileFill const& fill)
{
    // A bare file name has an empty parent and is refused.
    auto const folder = save_path.parent_path();
    if (folder.empty())
        return fail(CoreError::other("The save directory is missing."));
    // The temporary file goes in the save's own folder, because a rename cannot cross file
    // systems.
    return replace_file_atomically(save_path, TemporaryPattern { folder / ".tmp", "" }, document_mode,
                                   Privacy::Ordinary, fill)
        .map_error([](ReplaceFailure failure) { return std::move(failure.error); });
}

} // namespace orvane::core
