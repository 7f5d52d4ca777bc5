#include <orvane/core/tree_removal.hpp>

#include <orvane/core/unique_fd.hpp>

#include <fmt/format.h>

#include <cerrno>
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
    listed.release();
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

class TreeRemoval {
public:
    explicit TreeRemoval(std::function<void()> const& entry_removed) : m_entry_removed(entry_removed) { }

    // Removes `name` in the open folder `parent`; `path` only names it in errors.
    Status remove(int parent, std::string const& name, fs::path const& path)
    {
        struct stat info { };
        if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT || errno == ENOTDIR ? Status {} : fail(io_error(path, errno));
        if (S_ISDIR(info.st_mode))
            ORVANE_TRY(empty_folder(parent, name, path));
        if (::unlinkat(parent, name.c_str(), S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) != 0) {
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

    Status empty_folder(int parent, std::string const& name, fs::path const& path)
    {
        // O_NOFOLLOW: a link put here since the look is not entered; its unlinkat below then takes it as a link.
        UniqueFd folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.valid()) {
            auto const error = errno;
            return error == ENOENT || error == ENOTDIR || error == ELOOP ? Status {} : fail(io_error(path, error));
        }
        for (auto const& child : ORVANE_TRY(list_names(folder.get(), path)))
            ORVANE_TRY(remove(folder.get(), child, path / child));
        return {};
    }

    std::function<void()> const& m_entry_removed;
    int m_retakes = 0;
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
    return TreeRemoval(entry_removed).remove(parent.get(), name.string(), named);
}

} // namespace orvane::core
