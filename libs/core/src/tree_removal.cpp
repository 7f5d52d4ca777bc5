#include <orvane/core/tree_removal.hpp>

#include "folder_descriptors.hpp"

#include <orvane/core/unique_fd.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

CoreError io_error(WalkPath const& path, int error)
{
    return CoreError::io(path, std::error_code(error, std::generic_category()));
}

class TreeRemoval {
public:
    explicit TreeRemoval(std::function<void()> const& entry_removed) : m_entry_removed(entry_removed) { }

    // Removes `name` in the folder open as `parent`; `path` only names it in errors. `parent` may be closed while a
    // deep folder is emptied; it is the same folder again when this returns successfully.
    Status remove(UniqueFd& parent, std::string const& name, WalkPath const& path)
    {
        struct stat info { };
        if (::fstatat(parent.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT || errno == ENOTDIR ? Status {} : fail(io_error(path, errno));
        if (S_ISDIR(info.st_mode))
            ORVANE_TRY(empty_folder(parent, name, path));
        if (::unlinkat(parent.get(), name.c_str(), S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) != 0) {
            auto const error = errno;
            if (error == ENOENT)
                return {};
            // The name was given to something else meanwhile (a link in the folder's place, or a folder in a
            // file's): what stands there now is removed as what it is, through the parent again.
            if ((error != ENOTDIR && error != EISDIR) || ++m_retakes > max_retakes)
                return fail(io_error(path, error));
            return remove(parent, name, path);
        }
        if (m_entry_removed)
            m_entry_removed();
        return {};
    }

private:
    // Another program swapping one name back and forth stops the removal here rather than keep it turning.
    static constexpr int max_retakes = 16;

    Status empty_folder(UniqueFd& parent, std::string const& name, WalkPath const& path)
    {
        // O_NOFOLLOW: a link put here since the look is not entered; its unlinkat then takes it as a link.
        UniqueFd folder(::openat(parent.get(), name.c_str(), folder_open_flags));
        if (!folder.valid()) {
            auto const error = errno;
            return error == ENOENT || error == ENOTDIR || error == ELOOP ? Status {} : fail(io_error(path, error));
        }
        auto const names = ORVANE_TRY(list_names(folder.get(), path));
        if (!names.empty())
            allow_removal_in(folder.get());
        return m_window.descend({ { parent, folder.get(), path } }, [&]() -> Status {
            for (auto const& child : names)
                ORVANE_TRY(remove(folder, child, joined(path, child)));
            return {};
        });
    }

    // A folder the player made read-only (a resource pack folder, a world kept from edits) is one whose entries
    // cannot go: its owner gets back the write and search permission a removal needs, on the descriptor of the
    // folder opened inside the tree, so nothing reached through a link and nothing above the tree changes. Where
    // that is refused (another user's folder), the removal of its first entry names the cause.
    static void allow_removal_in(int folder)
    {
        constexpr mode_t removal_needs = S_IWUSR | S_IXUSR;
        struct stat status { };
        if (::fstat(folder, &status) == 0 && (status.st_mode & removal_needs) != removal_needs)
            (void)::fchmod(folder, (status.st_mode & 07777) | removal_needs);
    }

    std::function<void()> const& m_entry_removed;
    int m_retakes = 0;
    FolderWindow m_window;
};

} // namespace

Status remove_tree(fs::path const& path, std::function<void()> const& entry_removed)
{
    // "saves/" names the folder saves.
    auto const named = path.filename().empty() ? path.parent_path() : path;
    auto const name = named.filename();
    if (name.empty() || name == "." || name == "..")
        return fail(CoreError::invalid_input(fmt::format("{} does not name an entry to remove", path.string())));
    auto const parent_path = named.parent_path().empty() ? fs::path(".") : named.parent_path();
    UniqueFd parent(::open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid())
        return errno == ENOENT || errno == ENOTDIR ? Status {} : fail(io_error(named.native(), errno));
    return TreeRemoval(entry_removed).remove(parent, name.string(), named.native());
}

} // namespace orvane::core
