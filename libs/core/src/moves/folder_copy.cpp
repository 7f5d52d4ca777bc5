#include <orvane/core/folder_copy.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/folder_walk.hpp>
#include <orvane/core/paths.hpp>

#include "folder_descriptors.hpp"
#include "sparse_file_copy.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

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

// A link already standing at a target name would carry the copy's writes to wherever it points: remove it first.
Status remove_link_at(int folder, std::string const& name, fs::path const& path)
{
    struct stat status { };
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)
        && ::unlinkat(folder, name.c_str(), 0) != 0)
        return fail(io_error(path, errno));
    return {};
}

// The source folders the copy stands in, each reached through its folder's descriptor. A folder the walk reaches
// through a link is the top of a branch of its own: its ".." is not the folder that holds the link, which is kept
// open in the branch before it.
class SourceBranches {
public:
    SourceBranches(UniqueFd root, fs::path const& path) { add_branch(std::move(root), path.native()); }

    [[nodiscard]] int deepest() const { return m_branches.back().branch.deepest(); }

    // Enters the folder `name` of the deepest folder, through a link too: the walk follows only links that lead
    // inside the tree. Io naming `path`, the folder's, when it cannot be opened.
    Status enter(std::string const& name, fs::path const& path)
    {
        UniqueFd folder(::openat(deepest(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.valid())
            return fail(io_error(path, errno));
        struct stat status { };
        if (::fstatat(deepest(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return fail(io_error(path, errno));
        if (S_ISLNK(status.st_mode)) {
            add_branch(std::move(folder), path.native());
            return {};
        }
        ORVANE_TRY(m_branches.back().branch.enter(std::move(folder), name));
        ++m_branches.back().depth;
        return {};
    }

    Status leave()
    {
        auto& last = m_branches.back();
        if (last.depth == 0) {
            m_branches.pop_back();
            return {};
        }
        --last.depth;
        return last.branch.leave();
    }

private:
    // A branch through a link keeps its top and its deepest open; the root's keeps what a walk of two trees may.
    void add_branch(UniqueFd top, WalkPath path)
    {
        auto const max_open = m_branches.empty() ? FolderBranch::max_held_folders / 2 : 2;
        m_branches.push_back({ FolderBranch(std::move(top), std::move(path), max_open), 0 });
    }

    struct Branch {
        FolderBranch branch;
        std::size_t depth = 0; // The folders entered below its top.
    };
    std::vector<Branch> m_branches;
};

// The walk's entries, reached again on both sides through the folders' descriptors: a tree deeper than a path may
// name (PATH_MAX) is copied whole. The walk visits a folder before what it holds, so the folder an entry lies in has
// been entered already; the copy leaves folders until it stands in it.
class FolderCopy {
public:
    FolderCopy(UniqueFd source, fs::path const& source_path, UniqueFd target, fs::path target_path,
               FolderCopyOptions const& options)
        : m_source(std::move(source), source_path)
        , m_target(std::move(target), target_path.native(), FolderBranch::max_held_folders / 2)
        , m_target_path(std::move(target_path))
        , m_options(options)
    {
    }

    Status copy(WalkEntry const& entry)
    {
        auto const& relative = entry.relative.native();
        auto const slash = relative.rfind('/');
        auto const in = slash == std::string::npos ? std::string_view() : std::string_view(relative).substr(0, slash);
        ORVANE_TRY(leave_to(in));
        auto const name = slash == std::string::npos ? relative : relative.substr(slash + 1);
        if (entry.kind == WalkEntryKind::Folder)
            return copy_folder(entry, name);
        return copy_file(entry, name);
    }

    // Leaves every folder entered, then flushes the target's own when asked.
    Status finish()
    {
        ORVANE_TRY(leave_to({}));
        return flush_deepest();
    }

private:
    // A folder's names reach the disk only with the folder itself: each is flushed as it is left, so the deepest go
    // first.
    Status flush_deepest() const
    {
        if (m_options.flush == FlushToDisk::Yes && ::fsync(m_target.deepest()) != 0)
            return fail(io_error(m_target.path(), errno));
        return {};
    }

    Status leave_to(std::string_view folder)
    {
        while (m_at != folder) {
            if (m_at.empty()) // The walk visits a folder before its entries: this is never reached.
                return fail(io_error(m_target_path / folder, ENOENT));
            ORVANE_TRY(flush_deepest());
            ORVANE_TRY(m_source.leave());
            ORVANE_TRY(m_target.leave());
            auto const slash = m_at.rfind('/');
            m_at.resize(slash == std::string::npos ? 0 : slash);
        }
        return {};
    }

    Status copy_folder(WalkEntry const& entry, std::string const& name)
    {
        auto const target_path = m_target_path / entry.relative;
        ORVANE_TRY(remove_link_at(m_target.deepest(), name, target_path));
        if (::mkdirat(m_target.deepest(), name.c_str(), 0777) != 0 && errno != EEXIST)
            return fail(io_error(target_path, errno));
        UniqueFd target(::openat(m_target.deepest(), name.c_str(), folder_open_flags));
        if (!target.valid())
            return fail(io_error(target_path, errno));
        ORVANE_TRY(m_source.enter(name, entry.path));
        ORVANE_TRY(m_target.enter(std::move(target), name));
        m_at = entry.relative.native();
        return {};
    }

    Status copy_file(WalkEntry const& entry, std::string const& name)
    {
        // Not O_NOFOLLOW: a link the walk lists as a file leads inside the tree, and is copied as what it leads to.
        // O_NONBLOCK: a FIFO put in the file's place since the walk listed it cannot hang the copy.
        UniqueFd source(::openat(m_source.deepest(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat status { };
        if (!source.valid() || ::fstat(source.get(), &status) != 0)
            return fail(io_error(entry.path, errno));
        if (!S_ISREG(status.st_mode))
            return fail(CoreError::invalid_input(fmt::format("{} is not a regular file", entry.path.string())));
        auto const target_path = m_target_path / entry.relative;
        ORVANE_TRY(remove_link_at(m_target.deepest(), name, target_path));
        auto const mode = static_cast<mode_t>(status.st_mode & 07777);
        UniqueFd target(
            ::openat(m_target.deepest(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!target.valid())
            return fail(io_error(target_path, errno));
        // O_CREAT's mode passes through the umask and leaves a replaced file's mode as it was.
        ORVANE_TRY(set_file_mode(target.get(), target_path, static_cast<fs::perms>(mode), Privacy::Ordinary));
        ORVANE_TRY(copy_keeping_holes(source.get(), entry.path, target.get(), target_path));
        if (m_options.flush == FlushToDisk::Yes && ::fsync(target.get()) != 0)
            return fail(io_error(target_path, errno));
        if (::close(target.release()) != 0)
            return fail(io_error(target_path, errno));
        if (m_options.file_copied)
            m_options.file_copied();
        return {};
    }

    SourceBranches m_source;
    FolderBranch m_target;
    fs::path m_target_path;
    FolderCopyOptions const& m_options;
    std::string m_at; // The folder the copy stands in, from the roots; empty at the roots.
};

} // namespace

Status copy_dir_recursive(fs::path const& source, fs::path const& target, FolderCopyOptions const& options)
{
    std::error_code error;
    auto const resolved_source = fs::canonical(source, error);
    if (error)
        return fail(CoreError::io(source, error));
    auto const resolved_target = fs::weakly_canonical(target, error);
    if (error)
        return fail(CoreError::io(target, error));
    if (is_inside_dir(resolved_source, resolved_target))
        return fail(CoreError::invalid_input(
            fmt::format("cannot copy {} into itself", source.string())));

    ORVANE_TRY(create_folders(target));
    UniqueFd source_root(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!source_root.valid())
        return fail(io_error(source, errno));
    UniqueFd target_root(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!target_root.valid())
        return fail(io_error(target, errno));
    FolderCopy copy(std::move(source_root), source, std::move(target_root), target, options);
    ORVANE_TRY(walk_folder(source, [&copy](WalkEntry const& entry) { return copy.copy(entry); }));
    return copy.finish();
}

} // namespace orvane::core
