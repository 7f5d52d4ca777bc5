#include <orvane/core/tree_listing.hpp>

#include "folder_descriptors.hpp"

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
    TreeLister(fs::path const& root, UnreadFolders unread) : m_root(root.native()), m_unread(unread) { }

    // Lists what the open folder `here` at `relative` holds; its own entry, when it has one, is `index`. `here` stays
    // open.
    Status list_contents(UniqueFd& here, WalkPath const& relative, std::optional<std::size_t> index)
    {
        auto const path = joined(m_root, relative);
        auto const names = ORVANE_TRY(list_names(here.get(), path));
        for (auto const& name : names) {
            struct stat status { };
            if (::fstatat(here.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
                // Readable but not searchable: nothing in it can be looked at.
                if (errno == EACCES)
                    return index ? leave_unread(*index, path) : fail(io_error(path, errno));
                return fail(io_error(joined(path, name), errno));
            }
            ORVANE_TRY(list_entry(here, name, joined(relative, name), status));
        }
        return {};
    }

    std::vector<TreeEntry> take() { return std::move(m_entries); }

private:
    Status list_entry(UniqueFd& parent, std::string const& name, WalkPath const& relative, struct stat const& status)
    {
        auto const path = joined(m_root, relative);
        auto entry = tree_entry_of(relative, status);
        if (entry.kind == TreeEntryKind::Link)
            entry.link_target = ORVANE_TRY(read_link_at(parent.get(), name, path));
        auto const kind = entry.kind;
        m_entries.push_back(std::move(entry));
        if (kind != TreeEntryKind::Folder)
            return {};
        auto const index = m_entries.size() - 1;
        // O_NOFOLLOW: a folder swapped for a link since fstatat fails here rather than lead elsewhere.
        UniqueFd folder(::openat(parent.get(), name.c_str(), folder_open_flags));
        if (!folder.valid())
            return errno == EACCES ? leave_unread(index, path) : fail(io_error(path, errno));
        return m_window.descend({ { parent, folder.get(), path } },
                                [&] { return list_contents(folder, relative, index); });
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

    WalkPath m_root;
    UnreadFolders m_unread;
    std::vector<TreeEntry> m_entries;
    FolderWindow m_window;
};

} // namespace

Result<std::vector<TreeEntry>> list_tree(fs::path const& root, UnreadFolders unread)
{
    UniqueFd folder(::open(root.c_str(), folder_open_flags));
    if (!folder.valid())
        return fail(io_error(root, errno));
    TreeLister lister(root, unread);
    ORVANE_TRY(lister.list_contents(folder, WalkPath(), std::nullopt));
    return lister.take();
}

Status check_tree_holds(fs::path const& root, std::vector<TreeEntry> const& expected)
{
    auto const found = ORVANE_TRY(list_tree(root));
    // By the path's text: comparing deep paths part by part costs a tree of a thousand levels seconds.
    std::map<std::string_view, TreeEntry const*> by_path;
    for (auto const& entry : found)
        by_path.emplace(entry.relative.native(), &entry);
    for (auto const& entry : expected) {
        if (entry.kind == TreeEntryKind::Special)
            continue;
        auto const there = by_path.find(entry.relative.native());
        if (there == by_path.end() || there->second->kind != entry.kind || there->second->size_bytes != entry.size_bytes
            || there->second->link_target != entry.link_target)
            return fail(CoreError::other(fmt::format("{} does not hold {} as it was written", root.string(),
                                                     entry.relative.string())));
    }
    return {};
}

} // namespace orvane::core
