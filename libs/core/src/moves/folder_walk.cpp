#include <orvane/core/folder_walk.hpp>
#include <orvane/core/paths.hpp>

#include <sys/stat.h>

#include <compare>
#include <set>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

struct FolderId {
    dev_t device = 0;
    ino_t inode = 0;
    friend auto operator<=>(FolderId const&, FolderId const&) = default;
};

class Walk {
public:
    Walk(fs::path resolved_root, WalkVisitor const& visit) : m_resolved_root(std::move(resolved_root)), m_visit(visit)
    {
    }

    Status enter(fs::path const& folder, fs::path const& relative)
    {
        std::error_code error;
        fs::directory_iterator it(folder, error);
        if (error)
            return fail(CoreError::io(folder, error));
        for (; it != fs::directory_iterator(); it.increment(error)) {
            if (error)
                return fail(CoreError::io(folder, error));
            ORVANE_TRY(visit_entry(folder, it->path(), relative / it->path().filename()));
        }
        if (error)
            return fail(CoreError::io(folder, error));
        return {};
    }

    // Puts a folder on the chain of folders being walked; false when it already is on it (a link to an ancestor).
    bool push_ancestor(fs::path const& folder, FolderId& id)
    {
        struct stat info { };
        if (::stat(folder.c_str(), &info) != 0)
            return false;
        id = FolderId { info.st_dev, info.st_ino };
        return m_ancestors.insert(id).second;
    }

private:
    Status visit_entry(fs::path const& folder, fs::path const& path, fs::path const& relative)
    {
        std::error_code error;
        auto status = fs::symlink_status(path, error);
        if (error)
            return fail(CoreError::io(folder, error));
        bool const is_link = fs::is_symlink(status);
        if (is_link) {
            auto target = fs::canonical(path, error);
            if (error || !is_inside_dir(m_resolved_root, target))
                return {}; // Dangling, looping, or leading out of the tree.
            status = fs::status(target, error);
            if (error)
                return {};
        }
        if (fs::is_directory(status)) {
            FolderId id;
            if (!push_ancestor(path, id))
                return {}; // A link back to a folder the walk is inside: a cycle.
            auto walked = m_visit(WalkEntry { path, relative, WalkEntryKind::Folder });
            if (walked)
                walked = enter(path, relative);
            m_ancestors.erase(id);
            return walked;
        }
        if (fs::is_regular_file(status))
            return m_visit(WalkEntry { path, relative, WalkEntryKind::File });
        return {};
    }

    fs::path m_resolved_root;
    WalkVisitor const& m_visit;
    std::set<FolderId> m_ancestors; // The folders from the root down to the one being listed.
};

} // namespace

Status walk_folder(fs::path const& root, WalkVisitor const& visit)
{
    std::error_code error;
    auto resolved = fs::canonical(root, error);
    if (error)
        return fail(CoreError::io(root, error));
    Walk walk(resolved, visit);
    FolderId root_id;
    walk.push_ancestor(root, root_id);
    return walk.enter(root, fs::path());
}

} // namespace orvane::core
