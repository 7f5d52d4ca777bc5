#include <orvane/core/folder_copy.hpp>

#include "folder_descriptors.hpp"
#include "sparse_file_copy.hpp"

#include <orvane/core/backup_move_errors.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/log.hpp>
#include <orvane/core/mount_table.hpp>
#include <orvane/core/unique_fd.hpp>

#include <array>
#include <cerrno>
#include <optional>
#include <string>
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

// The source is set aside for the copy: a name it listed that is gone, or is something else when it is opened or
// read, was changed by another program.
CoreError source_changed(fs::path const& path)
{
    return CoreError::io(path, make_error_code(BackupMoveErrc::SourceChanged));
}

// ELOOP: a link where a folder or a file was; EINVAL: no longer a link.
CoreError source_error(fs::path const& path, int error)
{
    if (error == ENOENT || error == ENOTDIR || error == ELOOP || error == EINVAL)
        return source_changed(path);
    return io_error(path, error);
}

// What the copy holds is owner-only until it is whole: its modes are given last.
constexpr mode_t filling_folder_mode = 0700;
constexpr mode_t filling_file_mode = 0600;

// A disk that keeps no Unix times, or lets only the owner it is mounted for change them (EPERM in the kernel's FAT
// and exFAT drivers, ENOSYS or EOPNOTSUPP through FUSE), holds the copy all the same: as with modes, what it shows
// stands.
Status check_times_set(int answer, fs::path const& path)
{
    if (answer == 0 || errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS)
        return {};
    return fail(io_error(path, errno));
}

std::array<timespec, 2> times_of(struct stat const& status) { return { status.st_atim, status.st_mtim }; }

class TreeCopy {
public:
    TreeCopy(UniqueFd source, fs::path const& source_path, UniqueFd target, fs::path const& target_path,
             FolderCopyOptions const& options)
        : m_source(std::move(source), source_path.native(), FolderBranch::max_held_folders / 2)
        , m_target(std::move(target), target_path.native(), FolderBranch::max_held_folders / 2)
        , m_relative_from(source_path.native().ends_with('/') ? source_path.native().size()
                                                               : source_path.native().size() + 1)
        , m_options(options)
    {
    }

    // Copies what the source's root, which `root_status` describes, holds into the target's root, each folder's
    // mode and times given once it is filled, the root's last. Each folder's names are read whole when it is entered
    // and walked from the list of its level.
    Result<std::vector<TreeEntry>> copy(struct stat const& root_status) &&
    {
        m_mount = ORVANE_TRY(MountBoundary::of(m_source.deepest(), m_source.path()));
        m_levels.push_back({ ORVANE_TRY(list_names(m_source.deepest(), m_source.path())), 0, root_status });
        while (!m_levels.empty()) {
            auto& level = m_levels.back();
            if (level.next < level.names.size()) {
                // Entering a folder adds its level last: the name lies in the list of levels.
                ORVANE_TRY(copy_entry(level.names[level.next++]));
                continue;
            }
            auto const status = level.status;
            m_levels.pop_back();
            ORVANE_TRY(finish_folder(m_target.deepest(), m_target.path(), status));
            if (m_levels.empty())
                break;
            ORVANE_TRY(m_source.leave());
            ORVANE_TRY(m_target.leave());
        }
        return std::move(m_entries);
    }

private:
    // The mode and times of the source folder `status` describes, given to the copy's folder `folder` once it is
    // filled (each entry made in it changed its time), then the folder's names forced to disk when asked.
    Status finish_folder(int folder, WalkPath const& path, struct stat const& status) const
    {
        // Its path made only for an error: a path takes its text apart level by level, which every folder of a
        // tree thousands of levels deep would pay for as much again.
        if (auto set = set_file_mode(folder, {}, static_cast<fs::perms>(status.st_mode & 07777), Privacy::Ordinary);
            !set)
            return fail(CoreError::io(path, set.error().os_error()));
        auto const times = times_of(status);
        ORVANE_TRY(check_times_set(::futimens(folder, times.data()), path));
        if (m_options.flush == FlushToDisk::Yes && ::fsync(folder) != 0)
            return fail(io_error(path, errno));
        return {};
    }

    // A folder being copied: its names, the next of them to copy, and what the source folder is (its mode and
    // times go to the copy once it is filled).
    struct Level {
        std::vector<std::string> names;
        std::size_t next = 0;
        struct stat status { };
    };

    // Where the entry `name` of the folders being walked lies: in the source, in the copy, and from the roots.
    WalkPath source_path(std::string const& name) const { return joined(m_source.path(), name); }
    WalkPath target_path(std::string const& name) const { return joined(m_target.path(), name); }
    WalkPath relative(std::string const& name) const { return source_path(name).substr(m_relative_from); }

    Status copy_entry(std::string const& name)
    {
        struct stat status { };
        if (::fstatat(m_source.deepest(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return fail(source_error(source_path(name), errno));
        if (S_ISDIR(status.st_mode))
            return copy_folder(name);
        if (S_ISREG(status.st_mode))
            return copy_file(name);
        if (S_ISLNK(status.st_mode))
            return copy_link(name, status);
        // Reading one could block for ever, and what it is lives only while something holds it open.
        ORVANE_LOG_WARN("orvane::copy", "a pipe, socket or device was not copied", { { "path", source_path(name) } });
        m_entries.push_back(tree_entry_of(relative(name), status));
        return {};
    }

    // Makes the copy of the folder `name` and enters both.
    Status copy_folder(std::string const& name)
    {
        UniqueFd source(::openat(m_source.deepest(), name.c_str(), folder_open_flags));
        struct stat status { };
        if (!source.valid() || ::fstat(source.get(), &status) != 0)
            return fail(source_error(source_path(name), errno));
        // What another file system holds is not the tree's: the copy refuses rather than carry it or leave it out.
        ORVANE_TRY(m_mount->check_inside(source.get(), source_path(name)));
        m_entries.push_back(tree_entry_of(relative(name), status));
        // A name already there is not the copy's: it is neither entered nor replaced.
        if (::mkdirat(m_target.deepest(), name.c_str(), filling_folder_mode) != 0)
            return fail(io_error(target_path(name), errno));
        UniqueFd target(::openat(m_target.deepest(), name.c_str(), folder_open_flags));
        if (!target.valid())
            return fail(io_error(target_path(name), errno));
        auto names = ORVANE_TRY(list_names(source.get(), source_path(name)));
        ORVANE_TRY(m_source.enter(std::move(source), name));
        ORVANE_TRY(m_target.enter(std::move(target), name));
        m_levels.push_back({ std::move(names), 0, status });
        return {};
    }

    Status copy_file(std::string const& name)
    {
        fs::path const source_path = this->source_path(name);
        fs::path const target_path = this->target_path(name);
        // O_NONBLOCK: a FIFO put in the file's place since the look cannot hang the copy.
        UniqueFd source(
            ::openat(m_source.deepest(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat status { };
        if (!source.valid() || ::fstat(source.get(), &status) != 0)
            return fail(source_error(source_path, errno));
        if (!S_ISREG(status.st_mode))
            return fail(source_changed(source_path));
        UniqueFd target(::openat(m_target.deepest(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                 filling_file_mode));
        if (!target.valid())
            return fail(io_error(target_path, errno));
        auto entry = tree_entry_of(relative(name), status);
        // What was read, should the file have grown or shrunk meanwhile: what the copy is checked against later.
        entry.size_bytes = ORVANE_TRY(copy_keeping_holes(source.get(), source_path, target.get(), target_path));
        // After the bytes: a write by anyone without the right to keep them clears the set-user and set-group bits.
        ORVANE_TRY(set_file_mode(target.get(), target_path, static_cast<fs::perms>(entry.mode), Privacy::Ordinary));
        auto const times = times_of(status);
        ORVANE_TRY(check_times_set(::futimens(target.get(), times.data()), target_path));
        if (m_options.flush == FlushToDisk::Yes && ::fsync(target.get()) != 0)
            return fail(io_error(target_path, errno));
        if (::close(target.release()) != 0)
            return fail(io_error(target_path, errno));
        m_entries.push_back(std::move(entry));
        if (m_options.file_copied)
            m_options.file_copied();
        return {};
    }

    Status copy_link(std::string const& name, struct stat const& status)
    {
        auto const source_path = this->source_path(name);
        fs::path const target_path = this->target_path(name);
        auto entry = tree_entry_of(relative(name), status);
        auto read = read_link_at(m_source.deepest(), name, source_path);
        if (!read)
            return fail(source_error(source_path, read.error().os_error().value()));
        entry.link_target = std::move(*read);
        if (::symlinkat(entry.link_target.c_str(), m_target.deepest(), name.c_str()) != 0) {
            std::error_code const error(errno, std::generic_category());
            // Named by the link in the source, which the player can see and change; the copy's is gone with it.
            if (refuses_links(error))
                return fail(CoreError::io(source_path, make_error_code(BackupMoveErrc::DiskHoldsNoLinks)));
            return fail(CoreError::io(target_path, error));
        }
        auto const times = times_of(status);
        ORVANE_TRY(check_times_set(::utimensat(m_target.deepest(), name.c_str(), times.data(), AT_SYMLINK_NOFOLLOW),
                                   target_path));
        m_entries.push_back(std::move(entry));
        return {};
    }

    FolderBranch m_source;
    FolderBranch m_target;
    std::optional<MountBoundary> m_mount; // The source root's, once it is read.
    std::size_t m_relative_from; // Where the source root's part of a path ends.
    FolderCopyOptions const& m_options;
    std::vector<Level> m_levels;
    std::vector<TreeEntry> m_entries;
};

} // namespace

Result<std::vector<TreeEntry>> copy_tree_as_it_is(fs::path const& source, fs::path const& target,
                                                  FolderCopyOptions const& options)
{
    ORVANE_TRY(refuse_mounts_below(source));
    UniqueFd source_root(::open(source.c_str(), folder_open_flags));
    struct stat status { };
    if (!source_root.valid() || ::fstat(source_root.get(), &status) != 0)
        return fail(io_error(source, errno));
    ORVANE_TRY(create_folders(target));
    UniqueFd target_root(::open(target.c_str(), folder_open_flags));
    if (!target_root.valid())
        return fail(io_error(target, errno));
    return TreeCopy(std::move(source_root), source, std::move(target_root), target, options).copy(status);
}

} // namespace orvane::core
