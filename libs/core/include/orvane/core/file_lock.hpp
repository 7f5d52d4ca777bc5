// Waiting for a file lock (flock) that another process may hold, for a bounded time: a lock another program keeps
// for ever must end in a message, never in a hang. Locks of two open files conflict even inside one process. And the
// file written through the one descriptor that holds its lock: opened once, never through a link, and renamed into
// place with a check that the new name holds it, since no name-based call acts on that descriptor.
#pragma once

#include <orvane/core/error.hpp>
#include <orvane/core/result.hpp>
#include <orvane/core/unique_fd.hpp>

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>

namespace orvane::core {

// `file`, created when missing with `mode`, opened only to carry a lock: never through a link (which would create
// its target anywhere), without waiting on a FIFO in its place, and only when it is a regular file. InvalidInput
// "{path} is a link", "{path} is not a regular file"; Io with the path. Blocks on the file system; any thread.
[[nodiscard]] Result<UniqueFd> open_lock_file(std::filesystem::path const& file, unsigned mode = 0644);

// A file that is locked and then written through the same descriptor: opened for reading and writing, created
// (with its folder) when missing, never through a link and without waiting on a FIFO. What stands at the name and
// cannot be opened so (a link, a socket) is removed as a name, never what it leads to, and nothing is returned: the
// caller opens again. A folder there is left with all it holds: Other "{path} cannot be written; the folder put in
// its place is left at {path}". Once locked, the caller checks the file with is_own_file. Io with the path. Blocks
// on the file system; any thread.
[[nodiscard]] Result<std::optional<UniqueFd>> open_written_lock_file(std::filesystem::path const& file);

// Whether an opened file (its fstat) may be written through its descriptor: a regular file with no other name.
// Through a second name the writes would land in a file elsewhere; a FIFO or a device is no file of ours.
[[nodiscard]] bool is_own_file(struct stat const& held);

// Removes the name `file` while it still leads to the opened file `held` (its fstat) as a name, never what a link
// leads to; a folder is left with all it holds, as open_written_lock_file leaves one. What another program put
// there since is left alone. Io with the path. Blocks on the file system; any thread.
[[nodiscard]] Status remove_held_name(struct stat const& held, std::filesystem::path const& file);

// Whether the open file `fd` is still the one `file` names (a link there is not followed). The holder of a lock
// file may rename or remove it before letting go: a lock granted on a file no longer at its name guards nothing.
// Any thread.
[[nodiscard]] bool still_named(int fd, std::filesystem::path const& file);
// The same with the open file's status already at hand (from fstat), which spares asking for it again.
[[nodiscard]] bool still_named(struct stat const& held, std::filesystem::path const& file);

// Why a held file's rename failed.
enum class HeldRenameFault : std::uint8_t {
    // The rename itself: Io with the destination.
    Failed,
    // Another program put something else at the source name before the rename. What the rename moved to the
    // destination was removed again, or nothing moved: Other "{from} was replaced by another program while it was
    // written". Written again, the file may still go into place.
    Replaced,
    // The same with a folder, which is left at the destination: Other "{from} was replaced by another program while
    // it was written; the folder put in its place is left at {to}".
    FolderLeft,
};

struct HeldRenameFailure {
    HeldRenameFault fault;
    CoreError error;
};

using HeldRenameStatus = tl::expected<void, HeldRenameFailure>;

// Renames `from` onto `to`, replacing what stands there, where `from` names the open file `held` (its fstat). No
// rename acts on a descriptor, so another program may put something else at `from` just before it: afterwards `to`
// must name the held file (device and inode), and when it names something else that is removed as a name (never
// what a link leads to; a folder is left in place and named). Blocks on the file system; any thread.
[[nodiscard]] HeldRenameStatus rename_held_file(struct stat const& held, std::filesystem::path const& from,
                                                std::filesystem::path const& to);

// What a file is, whatever names it: its device and inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend auto operator<=>(FileIdentity const&, FileIdentity const&) = default;
};

[[nodiscard]] inline FileIdentity file_identity(struct stat const& status)
{
    return { status.st_dev, status.st_ino };
}

// The files some process holds an flock on now, read from the kernel's table of locks (`proc_dir`/locks). Only a
// look: it takes no lock, so it never makes anyone's lock attempt fail meanwhile. Io naming the table when it
// cannot be read. Blocks on the file system; any thread.
[[nodiscard]] Result<std::set<FileIdentity>> flocked_files(std::filesystem::path const& proc_dir = "/proc");

enum class FileLockMode : bool { Shared, Exclusive };

enum class FileLocked : bool { No, Yes };

// Takes an flock of `mode` on the open file `fd`, asking again every 20 ms while another holder's lock conflicts,
// for at most `wait` (zero: one try). No when `wait` ran out first; Cancelled when `stop` is requested first; Io
// with `path`, which only names the file in errors, for any other refusal. Blocks the calling thread; any thread.
[[nodiscard]] Result<FileLocked> lock_file_within(int fd, std::filesystem::path const& path, FileLockMode mode,
                                                  std::chrono::milliseconds wait, std::stop_token const& stop = {});

// `file` opened as open_lock_file opens it (created with `mode`) and locked with an flock of `lock` in one try. The
// holder of a lock file may remove it before letting go, and a lock granted on the file an earlier open found then
// guards a file no name leads to: once granted, the lock is checked against the name (device and inode) and taken
// again on the file now there when they differ. An empty descriptor while another holder's lock conflicts. Errors as
// open_lock_file's; Other "{path} was removed each time it was locked" when the name never stayed. `opened` runs
// between each open and its lock (a test removes the file there). Blocks on the file system; any thread.
[[nodiscard]] Result<UniqueFd> try_lock_named_file(std::filesystem::path const& file, FileLockMode lock,
                                                   unsigned mode, std::function<void()> const& opened = {});

} // namespace orvane::core
