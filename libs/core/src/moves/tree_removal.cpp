#include <orvane/core/tree_removal.hpp>

#include "folder_descriptors.hpp"

#include <orvane/core/mount_table.hpp>
#include <orvane/core/unique_fd.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <optional>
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
    // Starts at the open folder `parent` (at `parent_path`, which only names entries in errors).
    TreeRemoval(UniqueFd parent, WalkPath parent_path, std::function<void()> const& entry_removed)
        : m_branch(std::move(parent), std::move(parent_path)), m_entry_removed(entry_removed)
    {
    }

    // Removes the entry `name` of the starting folder, a folder's entries before it. A folder is emptied through
    // its own descriptor, its names read whole when it is entered and walked from the list of its level.
    Status remove(std::string const& name) &&
    {
        m_mount = ORVANE_TRY(MountBoundary::of(m_branch.deepest(), m_branch.path()));
        m_levels.push_back({ { name }, 0 });
        while (!m_levels.empty()) {
            auto& level = m_levels.back();
            if (level.next == level.names.size()) {
                m_levels.pop_back();
                if (m_levels.empty())
                    break;
                // Back in the folder that holds the emptied one, whose name is the one its level is at.
                ORVANE_TRY(m_branch.leave());
                ORVANE_TRY(remove_name(m_levels.back(), true));
                continue;
            }
            ORVANE_TRY(remove_entry(level));
        }
        return {};
    }

private:
    // Another program swapping one name back and forth stops the removal here rather than keep it turning.
    static constexpr int max_retakes = 16;

    // A folder being emptied: its names, and the one being removed (past the end once all are gone).
    struct Level {
        std::vector<std::string> names;
        std::size_t next = 0;
    };

    // Removes the entry of the deepest folder that `level` is at, or enters it when it is a folder that holds
    // anything: its level, added last, comes back to its name once it is empty.
    Status remove_entry(Level& level)
    {
        auto const& name = level.names[level.next];
        struct stat info { };
        if (::fstatat(m_branch.deepest(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT && errno != ENOTDIR)
                return fail(io_error(joined(m_branch.path(), name), errno));
            ++level.next;
            return {};
        }
        if (!S_ISDIR(info.st_mode))
            return remove_name(level, false);
        // O_NOFOLLOW: a link put here since the look is not entered; its unlinkat then takes it as a link.
        UniqueFd folder(::openat(m_branch.deepest(), name.c_str(), folder_open_flags));
        if (!folder.valid()) {
            auto const error = errno;
            if (error == ENOENT || error == ENOTDIR || error == ELOOP)
                return remove_name(level, true);
            return fail(io_error(joined(m_branch.path(), name), error));
        }
        // Another file system mounted here keeps what it holds: others use it where it comes from.
        ORVANE_TRY(m_mount->check_inside(folder.get(), joined(m_branch.path(), name)));
        auto names = ORVANE_TRY(list_names(folder.get(), joined(m_branch.path(), name)));
        if (names.empty())
            return remove_name(level, true);
        allow_removal_in(folder.get());
        ORVANE_TRY(m_branch.enter(std::move(folder), name));
        m_levels.push_back({ std::move(names), 0 });
        return {};
    }

    // Unlinks the name `level` is at from the deepest folder, a folder's when `folder`, and moves on to the next.
    Status remove_name(Level& level, bool folder)
    {
        auto const& name = level.names[level.next];
        if (::unlinkat(m_branch.deepest(), name.c_str(), folder ? AT_REMOVEDIR : 0) != 0) {
            auto const error = errno;
            // The name was given to something else meanwhile (a link in the folder's place, or a folder in a
            // file's): what stands there now is removed as what it is, looked at again.
            if ((error == ENOTDIR || error == EISDIR) && ++m_retakes <= max_retakes)
                return {};
            if (error != ENOENT)
                return fail(io_error(joined(m_branch.path(), name), error));
        } else if (m_entry_removed) {
            m_entry_removed();
        }
        ++level.next;
        return {};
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

    FolderBranch m_branch;
    std::optional<MountBoundary> m_mount; // The starting folder's, once it is read.
    std::function<void()> const& m_entry_removed;
    std::vector<Level> m_levels;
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
    auto const parent_path = named.parent_path();
    UniqueFd parent(::open(parent_path.empty() ? "." : parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid())
        return errno == ENOENT || errno == ENOTDIR ? Status {} : fail(io_error(named.native(), errno));
    ORVANE_TRY(refuse_mounts_below(named));
    return TreeRemoval(std::move(parent), parent_path.native(), entry_removed).remove(name.string());
}

} // namespace orvane::core
