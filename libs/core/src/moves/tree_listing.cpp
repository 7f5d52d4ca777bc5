#include <orvane/core/tree_listing.hpp>

#include "folder_descriptors.hpp"
#include "removal_check.hpp"

#include <orvane/core/unique_fd.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <cstddef>
#include <map>
#include <optional>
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

CoreError io_error(fs::path const& path, int error)
{
    return CoreError::io(path, std::error_code(error != 0 ? error : EIO, std::generic_category()));
}

class TreeLister {
public:
    TreeLister(UniqueFd root, fs::path const& root_path, UnreadFolders unread, RemovalCheck removal)
        : m_branch(std::move(root), root_path.native())
        , m_relative_from(root_path.native().ends_with('/') ? root_path.native().size() : root_path.native().size() + 1)
        , m_unread(unread)
        , m_removal(removal)
    {
    }

    // Lists every entry under the root, a folder before what it holds, each folder's names read whole when it is
    // entered and walked from the list of its level.
    Result<std::vector<TreeEntry>> list() &&
    {
        struct stat root { };
        if (::fstat(m_branch.deepest(), &root) != 0)
            return fail(io_error(m_branch.path(), errno));
        m_mount = ORVANE_TRY(MountBoundary::of(m_branch.deepest(), m_branch.path()));
        auto names = ORVANE_TRY(list_names(m_branch.deepest(), m_branch.path()));
        ORVANE_TRY(check_may_empty_folder(m_branch.deepest(), root, names, m_branch.path()));
        m_levels.push_back({ std::move(names), 0, std::nullopt, root });
        while (!m_levels.empty()) {
            auto& level = m_levels.back();
            if (level.next == level.names.size()) {
                m_levels.pop_back();
                if (!m_levels.empty())
                    ORVANE_TRY(m_branch.leave());
                continue;
            }
            auto const& name = level.names[level.next++];
            struct stat status { };
            if (::fstatat(m_branch.deepest(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
                if (m_removal == RemovalCheck::Refuse)
                    ORVANE_TRY(check_may_remove(m_branch.deepest(), level.status, name, status,
                                                joined(m_branch.path(), name)));
                ORVANE_TRY(list_entry(name, status));
            } else if (errno == EACCES) {
                // Readable but not searchable: nothing in it can be looked at.
                if (!level.index)
                    return fail(io_error(m_branch.path(), errno));
                ORVANE_TRY(leave_unread(*level.index, m_branch.path()));
                level.next = level.names.size();
            } else {
                return fail(io_error(joined(m_branch.path(), name), errno));
            }
        }
        return std::move(m_entries);
    }

private:
    // A folder being listed: its names, the next of them to list, its own entry (none for the root) and what it is.
    struct Level {
        std::vector<std::string> names;
        std::size_t next = 0;
        std::optional<std::size_t> index;
        struct stat status { };
    };

    Status check_may_empty_folder(int folder, struct stat const& status, std::vector<std::string> const& names,
                                  WalkPath const& path) const
    {
        if (m_removal == RemovalCheck::None || names.empty())
            return {};
        return check_may_empty(folder, status, path);
    }

    // Lists the entry `name` of the deepest folder, which `status` describes, and enters it when it is a folder (its
    // level is added last: `name` lies in the list of levels).
    Status list_entry(std::string const& name, struct stat const& status)
    {
        auto const path = joined(m_branch.path(), name);
        auto entry = tree_entry_of(path.substr(m_relative_from), status);
        if (entry.kind == TreeEntryKind::Link)
            entry.link_target = ORVANE_TRY(read_link_at(m_branch.deepest(), name, path));
        auto const kind = entry.kind;
        m_entries.push_back(std::move(entry));
        if (kind != TreeEntryKind::Folder)
            return {};
        auto const index = m_entries.size() - 1;
        // O_NOFOLLOW: a folder swapped for a link since fstatat fails here rather than lead elsewhere.
        UniqueFd folder(::openat(m_branch.deepest(), name.c_str(), folder_open_flags));
        if (!folder.valid())
            return errno == EACCES ? leave_unread(index, path) : fail(io_error(path, errno));
        if (!ORVANE_TRY(m_mount->holds(folder.get(), path))) {
            m_entries[index].mount_point = true;
            return {};
        }
        auto names = ORVANE_TRY(list_names(folder.get(), path));
        ORVANE_TRY(check_may_empty_folder(folder.get(), status, names, path));
        ORVANE_TRY(m_branch.enter(std::move(folder), name));
        m_levels.push_back({ std::move(names), 0, index, status });
        return {};
    }

    // The folder listed at `index` holds what the launcher may not read: a rename carries it as it is, and it is
    // known by what it is; a copy cannot carry it, and its answer names it.
    Status leave_unread(std::size_t index, WalkPath const& path)
    {
        if (m_unread == UnreadFolders::Refused)
            return fail(io_error(path, EACCES));
        m_entries.resize(index + 1);
        m_entries[index].unread = true;
        return {};
    }

    FolderBranch m_branch;
    std::optional<MountBoundary> m_mount; // The root's, once it is read.
    std::size_t m_relative_from; // Where the root's part of a path ends.
    UnreadFolders m_unread;
    RemovalCheck m_removal;
    std::vector<Level> m_levels;
    std::vector<TreeEntry> m_entries;
};

} // namespace

Result<std::vector<TreeEntry>> list_tree(fs::path const& root, UnreadFolders unread, RemovalCheck removal)
{
    UniqueFd folder(::open(root.c_str(), folder_open_flags));
    if (!folder.valid())
        return fail(io_error(root, errno));
    return TreeLister(std::move(folder), root, unread, removal).list();
}

Status check_tree_holds(fs::path const& root, std::vector<TreeEntry> const& expected)
{
    auto const found = ORVANE_TRY(list_tree(root));
    // By the path's text: comparing deep paths part by part costs a tree of a thousand levels seconds.
    std::map<std::string_view, TreeEntry const*> by_path;
    for (auto const& entry : found)
        by_path.emplace(entry.relative, &entry);
    for (auto const& entry : expected) {
        if (entry.kind == TreeEntryKind::Special)
            continue;
        auto const there = by_path.find(entry.relative);
        if (there == by_path.end() || there->second->kind != entry.kind || there->second->size_bytes != entry.size_bytes
            || there->second->link_target != entry.link_target)
            return fail(CoreError::other(fmt::format("{} does not hold {} as it was written", root.string(),
                                                     entry.relative)));
    }
    return {};
}

} // namespace orvane::core
