// What is mounted where, as the kernel's table of this process's mount namespace lists it (/proc/self/mountinfo):
// the one way to learn which file systems lie inside a folder without touching any of them, since a stat or an
// open of a dead network or FUSE mount never returns.
#pragma once

#include <orvane/core/result.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace orvane::core {

struct MountEntry {
    std::uint64_t id = 0; // The kernel's id of the mount, as statx's STATX_MNT_ID and fdinfo's mnt_id show it.
    std::uint32_t device_major = 0;
    std::uint32_t device_minor = 0;
    std::filesystem::path mount_point; // Its escapes (\040 for a blank) decoded.
    friend bool operator==(MountEntry const&, MountEntry const&) = default;
};

// Far above any real table (a line is some 150 bytes; a machine with thousands of containers has tens of thousands
// of mounts); a larger one is not read whole, and so tells nothing.
inline constexpr std::size_t max_mount_table_bytes = 16 << 20;

// The mounts in a mountinfo text, in its order; a line that cannot be read is passed over. Pure.
[[nodiscard]] std::vector<MountEntry> parse_mount_table(std::string_view text);

// The mounts of this process's namespace. Io naming `table` when it cannot be read, and with
// WalkErrc::MountTableUnreadable when it is longer than `max_bytes` or does not end a line: a table cut short may
// leave out the mount that matters. Reads only the kernel's table; any thread.
[[nodiscard]] Result<std::vector<MountEntry>> read_mount_table(
    std::filesystem::path const& table = "/proc/self/mountinfo", std::size_t max_bytes = max_mount_table_bytes);

// The mount points strictly below `folder` (absolute, lexically normal), in the table's order. Pure.
[[nodiscard]] std::vector<std::filesystem::path> mount_points_below(std::vector<MountEntry> const& mounts,
                                                                    std::filesystem::path const& folder);

// Whether `folder` (absolute, lexically normal) is itself a mount point: a disk or a folder mounted there. Pure.
[[nodiscard]] bool is_mount_point(std::vector<MountEntry> const& mounts, std::filesystem::path const& folder);

// The absolute path of `folder` with its parent's links resolved, taken from the folder above it only: the folder
// itself may be a mount point whose file system answers nothing, and its parent lies on the launcher's own disk.
// Io naming the parent when it cannot be resolved. Blocks on the parent's file system; any thread.
[[nodiscard]] Result<std::filesystem::path> path_by_its_parent(std::filesystem::path const& folder);

// What a folder that is itself a mount point (a disk or a folder bind-mounted there) means to the caller: a walk
// reads it as any folder, while a move cannot take it off its mount.
enum class MountedFolder : bool { Walked, Refused };

// Nothing when no file system is mounted below `folder`; Io naming the first mount point below it (under `folder` as
// given), WalkErrc::OtherFileSystem, when one is; Io naming `folder`, WalkErrc::FolderIsMountPoint, when it is a
// mount point itself and `itself` refuses that; errors of read_mount_table and path_by_its_parent. Every walk of a
// thing's folder asks this before it opens anything inside it. Touches no file system but the parent's; any thread.
[[nodiscard]] Status refuse_mounts_below(std::filesystem::path const& folder,
                                         MountedFolder itself = MountedFolder::Walked);

} // namespace orvane::core
