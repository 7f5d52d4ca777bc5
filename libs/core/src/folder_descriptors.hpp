// What the walks that act on a tree only through its folders' descriptors share (its listing, its copy, its
// removal): below the root no path is ever resolved again, so a name another program swaps for a link meanwhile
// leads nowhere.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/core/tree_listing.hpp>
#include <orvane/core/unique_fd.hpp>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <initializer_list>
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

// `folder`/`name`; `name` alone when `folder` is empty (the walked root's own entries, relative to it). Pure.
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
[[nodiscard]] TreeEntry tree_entry_of(std::filesystem::path relative, struct stat const& status);

// The folders a walk holds open down one branch of a tree, bounded: deeper, the folders above the one being walked
// are closed while it is and reopened through ".." after, each checked to be the folder it was, so a tree of any
// depth leaves the process's descriptors (often 1,024) to the rest of it.
class FolderWindow {
public:
    // A folder open at the level above the one entered, and the entered one (open as `below`, at `below_path`)
    // through which it is found again.
    struct Above {
        UniqueFd& folder;
        int below;
        WalkPath const& below_path;
    };

    // Runs `walk` over the folders one level down from `above` (a copy walks two trees at once, so two folders a
    // level); those may be closed meanwhile and are open again when this returns successfully. Errors of `walk`;
    // Io when a folder above cannot be found again (moved elsewhere meanwhile: "No such file or directory").
    // Blocks on the file system; the walk's thread.
    [[nodiscard]] Status descend(std::initializer_list<Above> above, std::function<Status()> const& walk);

private:
    // A few levels' worth of folders each kept open is what spares most trees any reopening; far below the 1,024
    // a process often may open, with room for the rest of the launcher.
    static constexpr std::size_t max_held_folders = 64;

    std::size_t m_held = 0;
};

} // namespace orvane::core
