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
#include <stop_token>
#include <variant>

namespace orvane::core {

// `file`, created when missing with `mode`, opened only to carry a lock: never through a link (which would create
// its target anywhere), without waiting on a FIFO in its place, and only when it is a regular file. InvalidInput
// "{path} is a link", "{path} is not a regular file"; Io with the path. Blocks on the file system; any thread.
// Read-only carries an flock; bytes held for writing need the file open for writing.
enum class LockFileAccess : bool { Read, ReadWrite };
[[nodiscard]] Result<UniqueFd> open_lock_file(std::filesystem::path const& file, unsigned mode = 0644,
                                              LockFileAccess access = LockFileAccess::Read);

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

enum class FileLockMode : bool { Shared, Exclusive };

// Bytes of a file held for writing by an open file description lock (fcntl F_OFD_SETLK). Like an flock it belongs to
// the open file, is shared with a child through an inherited descriptor and goes when the last descriptor of that
// file closes; unlike one, two holders of one file can be told apart by the bytes they hold, and another process can
// ask who holds which (F_OFD_GETLK) through a descriptor of its own, taking nothing. An flock and these locks never
// conflict: a reader's `flock -s` on such a file changes nothing.
struct LockedBytes {
    off_t start = 0;
    off_t length = 0;
    friend bool operator==(LockedBytes const&, LockedBytes const&) = default;
};

// An flock of the whole file, or bytes of it held for writing.
using FileLockRequest = std::variant<FileLockMode, LockedBytes>;

// A lock another holder has on bytes of a file, as F_OFD_GETLK reports it.
struct HeldLock {
    LockedBytes bytes;
    // An open file description lock, for which the kernel names no process; else a process's own record lock (fcntl
    // F_SETLK, lockf), a kind no launcher takes.
    bool of_open_file = false;
    friend bool operator==(HeldLock const&, HeldLock const&) = default;
};

// The lock some other open file or process holds (for writing or reading) where it meets `wanted`, as F_OFD_GETLK
// tells it through the open file `fd`: the first such lock, or nothing when `wanted` is free. Only a look: it takes
// no lock and needs no write access. Io with `path`, which only names the file in errors. Any thread.
[[nodiscard]] Result<std::optional<HeldLock>> lock_meeting(int fd, std::filesystem::path const& path,
                                                           LockedBytes wanted);

enum class FileLocked : bool { No, Yes };

// Takes an flock of `mode` on the open file `fd`, asking again every 20 ms while another holder's lock conflicts,
// for at most `wait` (zero: one try). No when `wait` ran out first; Cancelled when `stop` is requested first; Io
// with `path`, which only names the file in errors, for any other refusal. Blocks the calling thread; any thread.
[[nodiscard]] Result<FileLocked> lock_file_within(int fd, std::filesystem::path const& path, FileLockMode mode,
                                                  std::chrono::milliseconds wait, std::stop_token const& stop = {});

// `file` opened as open_lock_file opens it (created with `mode`; for writing when `lock` holds bytes) and locked as
// `lock` asks in one try. The
// holder of a lock file may remove it before letting go, and a lock granted on the file an earlier open found then
// guards a file no name leads to: once granted, the lock is checked against the name (device and inode) and taken
// again on the file now there when they differ. An empty descriptor while another holder's lock conflicts. Errors as
// open_lock_file's; Other "{path} was removed each time it was locked" when the name never stayed. `opened` runs
// between each open and its lock (a test removes the file there). Blocks on the file system; any thread.
[[nodiscard]] Result<UniqueFd> try_lock_named_file(std::filesystem::path const& file, FileLockRequest lock,
                                                   unsigned mode, std::function<void()> const& opened = {});

} // namespace orvane::core
