#include "rename_probe.hpp"

#include "backup_steps.hpp"

#include <orvane/core/backup_move_errors.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/tree_removal.hpp>
#include <orvane/core/warn_on_failure.hpp>

#include <cerrno>
#include <compare>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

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

Status try_a_rename(fs::path const& probe)
{
    auto const before = probe / "before";
    auto const after = probe / "after";
    ORVANE_TRY(create_folders(before));
    ORVANE_TRY(write_file_bytes(before / "file", probe_bytes));
    ORVANE_TRY(rename_no_replace(before, after));
    if (read_file_bytes(after / "file", probe_bytes.size() + 1).value_or("") != probe_bytes)
        return fail(CoreError::io(probe.parent_path(), make_error_code(BackupMoveErrc::RenameLosesFiles)));
    return {};
}

} // namespace

Status ensure_renames_keep_files(fs::path const& probe)
{
    auto const disk = disk_of(probe.parent_path());
    if (disk && keeping_disks().contains(*disk))
        return {};
    if (::mkdir(probe.c_str(), 0700) != 0)
        return fail(CoreError::io(probe, std::error_code(errno, std::generic_category())));
    auto const kept = try_a_rename(probe);
    warn_on_failure(remove_tree(probe), backups_log_target, "the folder a rename was tried on was not removed");
    if (kept && disk)
        keeping_disks().add(*disk);
    return kept;
}

} // namespace orvane::core
