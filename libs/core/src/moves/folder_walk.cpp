#include <orvane/core/folder_walk.hpp>

#include "folder_descriptors.hpp"

#include <orvane/core/mount_table.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/core/tree_listing.hpp>
#include <orvane/core/unique_fd.hpp>
#include <orvane/core/walk_errors.hpp>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

struct FolderId {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(FolderId const&, FolderId const&) = default;
};

FolderId id_of(TreeEntry const& entry)
{
    return { static_cast<dev_t>(entry.device), static_cast<ino_t>(entry.inode) };
}

// The walk visits the listings of the tree (the descriptor walk of list_tree, which holds no level on the call stack)
// in their order, and a folder a link inside leads to as a listing of its own, under the link's name. Its levels
// are frames in a list, so neither depth nor links nested in links use up the stack.
class Walk {
public:
    Walk(fs::path root, fs::path resolved_root, MountBoundary mount, WalkVisitor const& visit)
        : m_root(std::move(root)), m_resolved_root(std::move(resolved_root)), m_mount(mount), m_visit(visit)
    {
    }

    Status run(fs::path const& listed_root, FolderId root_id)
    {
        ORVANE_TRY(push_frame(listed_root, std::string(), root_id));
        while (!m_frames.empty()) {
            auto& frame = m_frames.back();
            if (frame.next == frame.entries.size()) {
                m_frames.pop_back();
                continue;
            }
            auto const index = frame.next++;
            ORVANE_TRY(visit_entry(frame, index));
        }
        return {};
    }

private:
    // One listing: the root's, or that of a folder a link leads to, whose entries lie under `prefix`.
    struct Frame {
        std::vector<TreeEntry> entries;
        std::size_t next = 0;
        std::string prefix;
        FolderId top; // The folder listed.
        std::vector<std::size_t> branch; // The folders of this listing above the entry being visited, by index.
    };

    // Refuses a listing with another file system mounted in it before any of it is visited: a copy or an export
    // then writes nothing.
    Status push_frame(fs::path const& folder, std::string prefix, FolderId top)
    {
        auto entries = ORVANE_TRY(list_tree(folder));
        for (auto const& entry : entries)
            if (entry.mount_point)
                return fail(
                    CoreError::io(m_root / (prefix + entry.relative), make_error_code(WalkErrc::OtherFileSystem)));
        m_frames.push_back({ std::move(entries), 0, std::move(prefix), top, {} });
        return {};
    }

    // The frame's entry `index` visited; the frame may move in the list once this returns.
    Status visit_entry(Frame& frame, std::size_t index)
    {
        auto const& entry = frame.entries[index];
        // The listing puts a folder before what it holds: the branch keeps the folders this entry lies in.
        while (!frame.branch.empty() && !lies_in(entry.relative, frame.entries[frame.branch.back()].relative))
            frame.branch.pop_back();
        auto const relative = frame.prefix + entry.relative;
        auto const path = m_root / relative;
        switch (entry.kind) {
        case TreeEntryKind::Folder:
            frame.branch.push_back(index);
            return m_visit(WalkEntry { path, relative, WalkEntryKind::Folder });
        case TreeEntryKind::File:
            return m_visit(WalkEntry { path, relative, WalkEntryKind::File });
        case TreeEntryKind::Link:
            return follow_link(path, relative);
        case TreeEntryKind::Special:
            return {}; // Reading one could block or means nothing to a copy.
        }
        return {};
    }

    static bool lies_in(std::string const& relative, std::string const& folder)
    {
        return relative.size() > folder.size() && relative.starts_with(folder) && relative[folder.size()] == '/';
    }

    // A link is taken as what it points to while that lies inside the tree, on its mount; skipped otherwise (dangling,
    // looping, leading out, or onto another file system), and a folder is skipped when the walk is inside it already.
    Status follow_link(fs::path const& path, std::string const& relative)
    {
        std::error_code error;
        auto const target = fs::canonical(path, error);
        if (error || !is_inside_dir(m_resolved_root, target))
            return {};
        auto const status = fs::status(target, error);
        if (error)
            return {};
        if (fs::is_regular_file(status))
            return m_visit(WalkEntry { path, relative, WalkEntryKind::File });
        if (!fs::is_directory(status))
            return {};
        UniqueFd const folder(::open(target.c_str(), folder_open_flags));
        struct stat info { };
        if (!folder.valid() || ::fstat(folder.get(), &info) != 0)
            return {};
        auto const on_mount = m_mount.holds(folder.get(), target.native());
        if (!on_mount || !*on_mount)
            return {};
        FolderId const id { info.st_dev, info.st_ino };
        if (on_branch(id))
            return {};
        ORVANE_TRY(m_visit(WalkEntry { path, relative, WalkEntryKind::Folder }));
        return push_frame(target, relative + "/", id);
    }

    // Whether the folder `id` is one the entry being visited lies in: a link to it is a cycle.
    bool on_branch(FolderId id) const
    {
        return std::any_of(m_frames.begin(), m_frames.end(), [&](Frame const& frame) {
            return frame.top == id || std::any_of(frame.branch.begin(), frame.branch.end(), [&](std::size_t index) {
                       return id_of(frame.entries[index]) == id;
                   });
        });
    }

    fs::path m_root;
    fs::path m_resolved_root;
    MountBoundary m_mount;
    WalkVisitor const& m_visit;
    std::vector<Frame> m_frames;
};

} // namespace

Status walk_folder(fs::path const& root, WalkVisitor const& visit)
{
    std::error_code error;
    auto const resolved = fs::canonical(root, error);
    if (error)
        return fail(CoreError::io(root, error));
    // The root may be a link to the folder: the listing, which follows none, starts where it leads.
    auto const listed_root = fs::is_symlink(fs::symlink_status(root, error)) ? resolved : root;
    // Known from the kernel's table before anything inside is opened: a dead network or FUSE mount answers nothing.
    ORVANE_TRY(refuse_mounts_below(listed_root));
    UniqueFd const folder(::open(listed_root.c_str(), folder_open_flags));
    struct stat info { };
    if (!folder.valid() || ::fstat(folder.get(), &info) != 0)
        return fail(CoreError::io(root, std::error_code(errno, std::generic_category())));
    auto const mount = ORVANE_TRY(MountBoundary::of(folder.get(), listed_root.native()));
    return Walk(root, resolved, mount, visit).run(listed_root, { info.st_dev, info.st_ino });
}

Status refuse_mount_point(fs::path const& folder)
{
    auto const above = folder.parent_path();
    UniqueFd const parent(::open(above.empty() ? "." : above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid())
        return fail(CoreError::io(above, std::error_code(errno, std::generic_category())));
    UniqueFd const inside(::openat(parent.get(), folder.filename().c_str(), folder_open_flags));
    if (!inside.valid()) {
        // A link there (ELOOP, or ENOTDIR from some kernels with O_DIRECTORY) is not a mount point.
        if (errno == ELOOP || errno == ENOTDIR)
            return {};
        return fail(CoreError::io(folder, std::error_code(errno, std::generic_category())));
    }
    auto const mount = ORVANE_TRY(MountBoundary::of(parent.get(), above.native()));
    return mount.check_inside(inside.get(), folder.native());
}

} // namespace orvane::core
