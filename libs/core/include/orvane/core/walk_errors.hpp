// The reasons a walk of a folder tree stops that no system error names. They travel as the cause of an Io CoreError
// (its path the entry concerned), so a caller tells them apart by the code, not by reading its text.
#pragma once

#include <system_error>
#include <type_traits>

namespace orvane::core {

enum class WalkErrc {
    // Another file system is mounted at the folder named (a bind mount of a shared folder, another disk): what it
    // holds is not the tree's, so no walk lists, copies, packs or removes it.
    OtherFileSystem = 1,
    // The kernel's table of mounts could not be read whole, so whether one lies inside the folder cannot be told.
    MountTableUnreadable = 2,
    // The folder is itself a mount point (a disk or a folder mounted there): it can be read, but not renamed away.
    FolderIsMountPoint = 3,
};

[[nodiscard]] std::error_category const& walk_category() noexcept;

[[nodiscard]] std::error_code make_error_code(WalkErrc reason) noexcept;

} // namespace orvane::core

template <>
struct std::is_error_code_enum<orvane::core::WalkErrc> : std::true_type { };
