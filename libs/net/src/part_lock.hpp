// The hold of one writer on a `.part` file. The file is opened once (never through a link, a regular file with no
// other name), locked with an exclusive flock, and then read, written, verified and renamed through that one
// descriptor: a check on the name holds only for the file it opened, so after the rename the final name is checked
// to hold it. The destination locks of the download engine
// serialise writers inside one process only; the flock keeps two processes sharing a data folder from writing one
// `.part` at once.
#pragma once

#include <orvane/core/file_lock.hpp>
#include <orvane/core/result.hpp>
#include <orvane/core/unique_fd.hpp>

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string_view>

namespace orvane::net {

// How a writer waits for another holder of the `.part`.
struct PartWait {
    // The holder is waited for while its file changes; this long without a change, it counts as stalled.
    std::chrono::milliseconds quiet_limit;
    std::stop_token stop;
    // Told the holder's file size when it changes; may be empty.
    std::function<void(std::uint64_t size)> on_change;
};

enum class PartWaited : bool { No, Yes };

class PartLock {
public:
    // Opens `part` (creating it, and its folder when missing) and takes the lock, waiting for another holder as
    // `wait` says. Whatever else stands at the name (a link, a file with a second name, a FIFO, a socket) is no
    // download's: the name is removed, never what it leads to, and a new file made. A folder there is left with all
    // it holds: Other "{part} cannot be written; the folder put in its place is left at {part}". The lock counts
    // only on the file still named `part`: a holder that finished renamed its file away, and the file then at that
    // name is locked instead. Other "{part} is held by another program, ..." when the holder stalls; Cancelled; Io
    // with the path. Blocks the calling thread; any thread.
    [[nodiscard]] static Result<PartLock> take(std::filesystem::path part, PartWait const& wait);

    PartLock(PartLock&& other) noexcept = default;
    PartLock& operator=(PartLock&&) = delete;
    // Removes the file when it is still empty and still named `part` (this hold made it for nothing, or a failure
    // left nothing to resume), then releases the lock.
    ~PartLock();

    // Whether another holder had the file first: it may have left the finished file under its final name.
    [[nodiscard]] PartWaited waited() const { return m_waited; }
    // Open for reading and writing; the lock goes with it.
    [[nodiscard]] int fd() const { return m_fd.get(); }
    [[nodiscard]] std::filesystem::path const& path() const { return m_part; }
    // What the file held when the lock was granted: an earlier writer's bytes to resume.
    [[nodiscard]] std::uint64_t size_when_taken() const { return static_cast<std::uint64_t>(m_status.st_size); }

    // Drops every byte of the file, for a body that starts over. Io with the path.
    [[nodiscard]] Status truncate();
    // Writes all of `bytes` from byte `offset` on. Io with the path.
    [[nodiscard]] Status write_at(std::uint64_t offset, std::string_view bytes);
    // Renames the file to `dest`, replacing what is there, checks that `dest` then names it and closes it, which
    // releases the lock and reports what the file system could not write. When another program put something else
    // at `part` before the rename, that never stays at `dest` (core::rename_held_file): fault Replaced, or
    // FolderLeft for a folder, which is left and named. Failed with Io naming `dest` when the rename or the close
    // fails (the closed file is then removed from `dest`). Once.
    [[nodiscard]] core::HeldRenameStatus rename_to(std::filesystem::path const& dest);
    // Removes the name while it still names this file: a failure that leaves nothing worth resuming.
    void remove();

private:
    PartLock(std::filesystem::path part, core::UniqueFd fd, struct stat status, PartWaited waited);

    std::filesystem::path m_part;
    core::UniqueFd m_fd; // Empty once moved from, or closed by the rename.
    struct stat m_status; // At the grant of the lock: what the name must still lead to.
    PartWaited m_waited;
    bool m_named = true; // False once this hold renamed or removed the file.
};

} // namespace orvane::net
