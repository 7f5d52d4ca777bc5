#include <orvane/core/tree_removal.hpp>

#include <orvane/core/unique_fd.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

CoreError io_error(fs::path const& path, int error)
{
    return CoreError::io(path, std::error_code(error, std::generic_category()));
}

// The names in the open folder `folder`, listed whole first: removing while reading may skip names.
Result<std::vector<std::string>> list_names(int folder, fs::path const& path)
{
    // fdopendir takes the descriptor it is given; the caller keeps its own.
    UniqueFd listed(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!listed.valid())
        return fail(io_error(path, errno));
    DIR* const stream = ::fdopendir(listed.get());
    if (stream == nullptr)
        return fail(io_error(path, errno));
    (void)listed.release(); // The stream owns it now.
    std::vector<std::string> names;
    errno = 0;
    while (auto const* entry = ::readdir(stream)) {
        std::string name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(std::move(name));
        errno = 0;
    }
    auto const error = errno;
    ::closedir(stream);
    if (error != 0)
        return fail(io_error(path, error));
    return names;
}

// Where a folder was found: its parent is checked to be that folder again when it is reopened through "..".
struct FolderIdentity {
    dev_t device;
    ino_t inode;
};

class TreeRemoval {
public:
    explicit TreeRemoval(std::function<void()> const& entry_removed) : m_entry_removed(entry_removed) { }

    // Removes `name` in the folder open as `parent`; `path` only names it in errors. `parent` may be closed while a
    // deep folder is emptied; it is the same folder again when this returns successfully.
    Status remove(UniqueFd& parent, std::string const& name, fs::path const& path)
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
    // The folders held open down one branch. Deeper, a folder's parent is closed while it is emptied and reopened
    // through ".." after, so a tree of any depth leaves the process's descriptors (often 1,024) to the rest of it.
    static constexpr int max_held_folders = 64;

    Status empty_folder(UniqueFd& parent, std::string const& name, fs::path const& path)
    {
        // O_NOFOLLOW: a link put here since the look is not entered; its unlinkat then takes it as a link.
        UniqueFd folder(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.valid()) {
            auto const error = errno;
            return error == ENOENT || error == ENOTDIR || error == ELOOP ? Status {} : fail(io_error(path, error));
        }
        auto const names = ORVANE_TRY(list_names(folder.get(), path));
        std::optional<FolderIdentity> released;
        if (m_held >= max_held_folders) {
            struct stat above { };
            if (::fstat(parent.get(), &above) != 0)
                return fail(io_error(path.parent_path(), errno));
            released = FolderIdentity { above.st_dev, above.st_ino };
            parent.reset();
        }
        ++m_held;
        auto const emptied = [&]() -> Status {
            for (auto const& child : names)
                ORVANE_TRY(remove(folder, child, path / child));
            return {};
        }();
        --m_held;
        ORVANE_TRY(emptied);
        if (released)
            parent = ORVANE_TRY(reopen_parent(folder.get(), *released, path));
        return {};
    }

    // The folder that held `folder` when it was entered. A folder moved elsewhere meanwhile is no longer in it, and
    // what its new place holds is not the tree's: Io "No such file or directory" with its path then.
    static Result<UniqueFd> reopen_parent(int folder, FolderIdentity const& identity, fs::path const& path)
    {
        UniqueFd above(::openat(folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat info { };
        if (!above.valid() || ::fstat(above.get(), &info) != 0)
            return fail(io_error(path.parent_path(), errno));
        if (info.st_dev != identity.device || info.st_ino != identity.inode)
            return fail(io_error(path, ENOENT));
        return above;
    }

    std::function<void()> const& m_entry_removed;
    int m_retakes = 0;
    int m_held = 0;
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
        return errno == ENOENT || errno == ENOTDIR ? Status {} : fail(io_error(named, errno));
    return TreeRemoval(entry_removed).remove(parent, name.string(), named);
}

} // namespace orvane::core
