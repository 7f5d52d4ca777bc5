#include "open_writers.hpp"

#include "folder_descriptors.hpp"
#include "open_file_scan.hpp"

#include <orvane/core/backup_move_errors.hpp>
#include <orvane/core/mount_table.hpp>
#include <orvane/core/unique_fd.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

// What a search for holders is bounded by, but out of reach: a writer missed would write into no backup, and nothing
// the scan reads can hang.
constexpr HolderSearchBounds every_process { .processes = SIZE_MAX, .descriptors = SIZE_MAX,
                                             .time = std::chrono::hours(24) };

// The mounts of the file system `mount` lies on: a file written through another mount of the same disk (a bind
// mount elsewhere) is the same file.
Result<std::set<std::uint64_t>> mounts_of_same_disk(MountIdentity const& mount)
{
    auto const mounts = ORVANE_TRY(read_mount_table());
    auto device_major = mount.device_major;
    auto device_minor = mount.device_minor;
    if (mount.by_id) {
        auto const own = std::find_if(mounts.begin(), mounts.end(), [&](auto const& entry) { return entry.id == mount.id; });
        if (own != mounts.end()) {
            device_major = own->device_major;
            device_minor = own->device_minor;
        }
    }
    std::set<std::uint64_t> same;
    if (mount.by_id)
        same.insert(mount.id);
    for (auto const& entry : mounts)
        if (entry.device_major == device_major && entry.device_minor == device_minor)
            same.insert(entry.id);
    return same;
}

} // namespace

Result<std::set<FileIdentity>> files_open_for_writing(fs::path const& root)
{
    UniqueFd const folder(::open(root.c_str(), folder_open_flags));
    struct stat status { };
    if (!folder.valid() || ::fstat(folder.get(), &status) != 0)
        return fail(CoreError::io(root, std::error_code(errno, std::generic_category())));
    auto const mount = mount_of(folder.get(), "", AT_EMPTY_PATH);
    if (!mount)
        return fail(CoreError::io(root, std::error_code(errno, std::generic_category())));
    auto const disk = ORVANE_TRY(mounts_of_same_disk(*mount));
    std::set<FileIdentity> written;
    // Known by the inode on the root's disk, as the tree's listing knows its files.
    ORVANE_TRY(scan_open_files({ {}, ThisProcess::Included }, every_process,
                               [&](ScannedProcess const&, OpenFileMark const& file) {
                                   if (file.open_for_writing() && disk.contains(file.mount))
                                       written.emplace(static_cast<std::uint64_t>(status.st_dev), file.inode);
                                   return ScanNext::NextFile;
                               }));
    return written;
}

Status refuse_if_any_written(std::set<FileIdentity> const& written, std::vector<TreeEntry> const& listed,
                             fs::path const& named)
{
    if (written.empty())
        return {};
    for (auto const& entry : listed) {
        if (entry.kind == TreeEntryKind::File && written.contains({ entry.device, entry.inode }))
            return fail(CoreError::io(named, make_error_code(BackupMoveErrc::SourceChanged)));
    }
    return {};
}

} // namespace orvane::core
