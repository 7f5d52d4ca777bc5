// What the walks that act on a tree only through its folders' descriptors share (its listing, its copy, its
// removal): below the root no path is ever resolved again, so a name another program swaps for a link meanwhile
// leads nowhere.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/core/tree_listing.hpp>
#include <orvane/core/unique_fd.hpp>

#include <cstddef>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace orvane::core {

// A folder opened for listing, never through a link at its own name.
inline constexpr int folder_open_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Where an entry of a walked tree lies, as text that only names it in errors: a walk joins names to it without
// taking it apart, so each level of a deep tree costs its own name and not the whole path again.
using WalkPath = std::string;

// `folder`/`name`; `name` alone when `folder` is empty (the walked root's own entries, relative to it), and no second
// slash after one `folder` ends in ("/"). Pure.
[[nodiscard]] WalkPath joined(WalkPath const& folder, std::string_view name);

// The names in the open folder `folder` but "." and "..", listed whole before any is acted on: a folder changed
// while it is read may skip names. `folder` stays open and the caller's. Io with `path`, which only names the
// folder in errors. Blocks on the file system; any thread.
[[nodiscard]] Result<std::vector<std::string>> list_names(int folder, WalkPath const& path);

// The target of the link `name` in the open folder `folder`, as it was written. Io with `path` (no longer a link:
// "Invalid argument"). Blocks on the file system; any thread.
[[nodiscard]] Result<std::string> read_link_at(int folder, std::string const& name, WalkPath const& path);

// The entry `status` describes, at `relative`: its kind, a file's size and blocks, its mode, time and identity; a
// link's target is the caller's to read. Pure.
[[nodiscard]] TreeEntry tree_entry_of(std::string relative, struct stat const& status);

// The mount a file lies on: the kernel's id of it where statx reports one (Linux 5.8 on) or name_to_handle_at does
// (older kernels), its device only where neither does (a file system that gives no handles, on an old kernel). Not
// its device alone: a bind mount of a folder of the same file system shows the same device, and a btrfs subvolume
// shows a device of its own without being a mount.
struct MountIdentity {
    bool by_id = false;
    std::uint64_t id = 0; // The mount's, when `by_id`.
    std::uint32_t device_major = 0;
    std::uint32_t device_minor = 0;

    // The same mount; without an id on either side, the same device.
    [[nodiscard]] bool same_as(MountIdentity const& other) const;
};

// The mount of the entry `name` of the folder `folder` as statx(2) takes them (`flags`: AT_EMPTY_PATH with an empty
// name for `folder` itself, AT_FDCWD for a path); errno as statx sets it when it cannot be read. Blocks on the file
// system; any thread.
[[nodiscard]] std::optional<MountIdentity> mount_of(int folder, char const* name, int flags);

// The kernel's id of the mount of the entry `name` of `folder` as name_to_handle_at(2) reports it beside a handle,
// taken as statx(2) takes them; nothing when the file system gives no handles. What mount_of asks where statx has no
// mount id. Blocks on the file system; any thread.
[[nodiscard]] std::optional<std::uint64_t> mount_id_by_handle(int folder, char const* name, int flags);

// The mount a walk stays on, its root's, and the Io a walk answers at a folder of another: WalkErrc::OtherFileSystem
// naming it.
class MountBoundary {
public:
    // The mount of the open folder `root`, at `path`; Io naming it when that cannot be read.
    [[nodiscard]] static Result<MountBoundary> of(int root, WalkPath const& path);

    // Nothing when the open folder `folder`, at `path`, lies on the root's mount; Io naming it otherwise, with
    // WalkErrc::OtherFileSystem when it lies on another mount. Blocks on the file system; any thread.
    [[nodiscard]] Status check_inside(int folder, WalkPath const& path) const;

    // Whether the open folder `folder`, at `path`, lies on the root's mount; Io naming it when that cannot be read.
    [[nodiscard]] Result<bool> holds(int folder, WalkPath const& path) const;

private:
    explicit MountBoundary(MountIdentity mount) : m_mount(mount) { }

    MountIdentity m_mount;
};

// One branch of a walked tree, from the folder the walk starts at down to the one it walks now, each folder held by
// its own descriptor. Deeper than a few levels, the folder above the one entered is closed while it is walked and
// reopened through its ".." when it is left, checked to be the folder it was (device and inode), so a tree of any
// depth leaves the process's descriptors (often 1,024) to the rest of it. No descriptor's number is kept from one
// level to the next: another thread may be given a closed number at any moment. The walks keep their levels here
// and in lists of their own, never on the call stack, so no depth runs out of stack.
class FolderBranch {
public:
    // A few levels' worth of folders each kept open is what spares most trees any reopening; far below the 1,024
    // a process often may open, with room for the rest of the launcher. A walk of two trees at once gives each half.
    static constexpr std::size_t max_held_folders = 64;

    // Starts at the open folder `top`, at `path`, which only names folders in errors. At most `max_open` (2 or
    // more) of the branch's folders are open at a time.
    FolderBranch(UniqueFd top, WalkPath path, std::size_t max_open = max_held_folders);

    // The folder being walked, open until the next enter or leave, and its path.
    [[nodiscard]] int deepest() const { return m_levels.back().folder.get(); }
    [[nodiscard]] WalkPath const& path() const { return m_path; }

    // Makes `folder`, opened as the entry `name` of the deepest folder, the deepest; the one above may be closed
    // meanwhile. Io naming the one above when what it is cannot be read. Blocks on the file system; the walk's thread.
    [[nodiscard]] Status enter(UniqueFd folder, std::string_view name);

    // Makes the folder above the deepest the deepest again, reopened through the deepest's ".." when it was closed.
    // Io naming it when it cannot be opened; Io "No such file or directory" naming the deepest when its ".." is
    // another folder by now (it was moved elsewhere meanwhile, and what its new place holds is not the tree's). The
    // top is never left. Blocks on the file system; the walk's thread.
    [[nodiscard]] Status leave();

private:
    struct Level {
        UniqueFd folder; // Invalid while closed.
        dev_t device = 0; // What the folder is, read as it is closed.
        ino_t inode = 0;
        std::size_t path_length = 0; // Of the branch's path with this folder deepest.
    };

    std::vector<Level> m_levels;
    WalkPath m_path;
    std::size_t m_max_open;
    std::size_t m_open = 1;
};

} // namespace orvane::core
