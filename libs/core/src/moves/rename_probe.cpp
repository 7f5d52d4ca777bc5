#include "rename_probe.hpp"

#include "backup_steps.hpp"

#include <orvane/core/backup_move_errors.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/log.hpp>
#include <orvane/core/tree_removal.hpp>
#include <orvane/core/warn_on_failure.hpp>

#include <cerrno>
#include <compare>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

// Linux 6.8 and later: a mount's id that is never given to another mount while the system runs.
#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x00004000U
#endif

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view probe_bytes = "kept";

// One mounted disk. Where the kernel gives no id that is never reused, a disk unmounted during the run may hand its
// numbers to the next one mounted: the older kernels' mount id and device numbers are the best there is.
struct Disk {
    std::uint64_t mount = 0;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    bool unique = false;

    friend auto operator<=>(Disk const&, Disk const&) = default;
};

std::optional<Disk> disk_of(fs::path const& folder)
{
    struct statx status { };
    if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_MNT_ID | STATX_MNT_ID_UNIQUE, &status) != 0)
        return std::nullopt;
    bool const unique = (status.stx_mask & STATX_MNT_ID_UNIQUE) != 0;
    if (!unique && (status.stx_mask & STATX_MNT_ID) == 0)
        return std::nullopt;
    return Disk { status.stx_mnt_id, status.stx_dev_major, status.stx_dev_minor, unique };
}

// The disks seen to keep what a renamed folder holds. Only a good answer is kept: a disk that lost the probe's file
// is asked again by the next move, as the player may have mended it meanwhile.
class KeepingDisks {
public:
    bool contains(Disk const& disk)
    {
        std::lock_guard const lock(m_mutex);
        return m_disks.contains(disk);
    }

    void add(Disk const& disk)
    {
        std::lock_guard const lock(m_mutex);
        m_disks.insert(disk);
    }

private:
    std::mutex m_mutex;
    std::set<Disk> m_disks;
};

KeepingDisks& keeping_disks()
{
    static KeepingDisks disks;
    return disks;
}

CoreError io_error(fs::path const& path, int error)
{
    return CoreError::io(path, std::error_code(error, std::generic_category()));
}

// The probe's file, holding as much of `probe_bytes` as the disk takes: a FAT32 driver over FUSE keeps an empty file
// in a renamed folder and loses one that holds bytes, whose blocks it frees. Where the disk or the quota has no room
// left the file stays empty, which still shows a disk that loses every entry, and a move that only renames is not
// refused for want of room it does not need. What the file holds.
Result<std::string_view> write_probe_file(fs::path const& file)
{
    UniqueFd const fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        return fail(io_error(file, errno));
    auto const written = ::write(fd.get(), probe_bytes.data(), probe_bytes.size());
    if (written >= 0)
        return probe_bytes.substr(0, static_cast<std::size_t>(written));
    int const error = errno;
    if (error != ENOSPC && error != EDQUOT)
        return fail(io_error(file, error));
    if (::ftruncate(fd.get(), 0) != 0)
        return fail(io_error(file, errno));
    return std::string_view();
}

// Whether the kernel drives the disk that holds `folder` itself rather than a program over FUSE: only such a program
// was seen to answer a rename with success and lose what the folder held. Unknown counts as a program's.
bool driven_by_the_kernel(fs::path const& folder)
{
    struct statfs status { };
    return ::statfs(folder.c_str(), &status) == 0 && status.f_type != FUSE_SUPER_MAGIC;
}

bool is_no_room(std::error_code const& error)
{
    return error == std::errc::no_space_on_device || error == std::error_condition(EDQUOT, std::generic_category());
}

// A disk out of room or out of entries takes no probe, yet a rename needs neither: where the kernel drives it, the
// move renames untried (and asks again next time); a disk a program drives is refused, naming `folder`, the
// player's folder the probe was to go in.
Status no_room_for_probe(fs::path const& folder, std::error_code const& error)
{
    if (driven_by_the_kernel(folder))
        return {};
    return fail(CoreError::io(folder, error));
}

Status try_a_rename(fs::path const& probe)
{
    auto const before = probe / "before";
    auto const after = probe / "after";
    if (::mkdir(before.c_str(), 0700) != 0)
        return fail(io_error(before, errno));
    auto const held = ORVANE_TRY(write_probe_file(before / "file"));
    ORVANE_TRY(rename_no_replace(before, after));
    auto const file = after / "file";
    struct stat status { };
    auto const holds = [&] {
        auto const found = read_file_bytes(file, probe_bytes.size() + 1);
        return found && *found == held;
    };
    if (::lstat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || !holds())
        return fail(CoreError::io(probe.parent_path(), make_error_code(BackupMoveErrc::RenameLosesFiles)));
    return {};
}

// Takes the probe away again, only while it is the folder this move made, and its identity out of the record once
// nothing stands at its name: one that cannot go stays recorded, and the next start removes it.
void remove_probe(HeldMoveRecord& record, ProbeSite site, MadeEntry const& made)
{
    struct stat status { };
    if (::lstat(made.path.c_str(), &status) == 0 && status.st_dev == made.device && status.st_ino == made.inode)
        warn_on_failure(remove_tree(made.path), backups_log_target, "the folder a rename was tried on was not removed");
    else
        ORVANE_LOG_WARN(backups_log_target, "the folder a rename was tried on was replaced; what stands there is left",
                        { { "path", made.path.string() } });
    if (!exists_as_name(made.path))
        warn_on_failure(record.record_probe(site, std::nullopt), backups_log_target,
                        "a move record still names the folder a rename was tried on");
}

} // namespace

Status ensure_renames_keep_files(HeldMoveRecord& record, MovePaths const& paths, ProbeSite site)
{
    auto const& probe = probing_path(paths, site);
    auto const disk = disk_of(probe.parent_path());
    if (disk && keeping_disks().contains(*disk))
        return {};
    if (::mkdir(probe.c_str(), 0700) != 0) {
        int const error = errno;
        if (error == EEXIST)
            return fail(io_error(probe, error));
        // The FAT32 driver over FUSE refuses a folder on a full disk and makes it all the same, empty: the name was
        // free when the move took its token, and an empty folder loses no one anything.
        (void)::rmdir(probe.c_str());
        if (auto const cause = std::error_code(error, std::generic_category()); is_no_room(cause))
            return no_room_for_probe(probe.parent_path(), cause);
        // The folder it lies in is what cannot take it: the player knows that one.
        return fail(io_error(probe.parent_path(), error));
    }
    struct stat status { };
    if (::lstat(probe.c_str(), &status) != 0) {
        auto const failure = io_error(probe, errno);
        (void)::rmdir(probe.c_str());
        return fail(failure);
    }
    MadeEntry const made { probe, status.st_dev, status.st_ino };
    if (auto recorded = record.record_probe(site, made); !recorded) {
        (void)::rmdir(probe.c_str());
        return recorded;
    }
    auto const kept = try_a_rename(probe);
    remove_probe(record, site, made);
    if (kept && disk)
        keeping_disks().add(*disk);
    if (auto const cause = kept ? std::error_code() : kept.error().os_error(); is_no_room(cause))
        return no_room_for_probe(probe.parent_path(), cause);
    return kept;
}

} // namespace orvane::core
