#include <orvane/core/folder_copy.hpp>

#include "folder_descriptors.hpp"
#include "sparse_file_copy.hpp"

#include <orvane/core/backup_move_errors.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/log.hpp>
#include <orvane/core/unique_fd.hpp>

#include <array>
#include <cerrno>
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

// A folder of the source and the folder of the copy that mirrors it, both open.
struct FolderPair {
    UniqueFd source;
    UniqueFd target;
};

class TreeCopy {
public:
    TreeCopy(fs::path const& source, fs::path const& target, FolderCopyOptions const& options)
        : m_source(source.native()), m_target(target.native()), m_options(options)
    {
    }

    // Copies what the source folder of `here` holds into its target folder; both lie at `relative`. The pair above
    // `here` may be closed while a deep folder is copied; `here` is open again when this returns successfully.
    Status copy_contents(FolderPair& here, WalkPath const& relative)
    {
        auto const names = ORVANE_TRY(list_names(here.source.get(), joined(m_source, relative)));
        for (auto const& name : names)
            ORVANE_TRY(copy_entry(here, name, joined(relative, name)));
        return {};
    }

    // The mode and times of the source folder `status` describes, given to the copy's folder `folder` once it is
    // filled (each entry made in it changed its time), then the folder's names forced to disk when asked.
    Status finish_folder(int folder, WalkPath const& path, struct stat const& status) const
    {
        ORVANE_TRY(set_file_mode(folder, fs::path(path), static_cast<fs::perms>(status.st_mode & 07777),
                                 Privacy::Ordinary));
        auto const times = times_of(status);
        ORVANE_TRY(check_times_set(::futimens(folder, times.data()), path));
        if (m_options.flush == FlushToDisk::Yes && ::fsync(folder) != 0)
            return fail(io_error(path, errno));
        return {};
    }

    std::vector<TreeEntry> take() { return std::move(m_entries); }

private:
    Status copy_entry(FolderPair& here, std::string const& name, WalkPath const& relative)
    {
        struct stat status { };
        if (::fstatat(here.source.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return fail(source_error(joined(m_source, relative), errno));
        if (S_ISDIR(status.st_mode))
            return copy_folder(here, name, relative);
        if (S_ISREG(status.st_mode))
            return copy_file(here, name, relative);
        if (S_ISLNK(status.st_mode))
            return copy_link(here, name, relative, status);
        // Reading one could block for ever, and what it is lives only while something holds it open.
        ORVANE_LOG_WARN("orvane::copy", "a pipe, socket or device was not copied",
                        { { "path", joined(m_source, relative) } });
        m_entries.push_back(tree_entry_of(relative, status));
        return {};
    }

    Status copy_folder(FolderPair& parent, std::string const& name, WalkPath const& relative)
    {
        auto const source_path = joined(m_source, relative);
        auto const target_path = joined(m_target, relative);
        UniqueFd source(::openat(parent.source.get(), name.c_str(), folder_open_flags));
        struct stat status { };
        if (!source.valid() || ::fstat(source.get(), &status) != 0)
            return fail(source_error(source_path, errno));
        m_entries.push_back(tree_entry_of(relative, status));
        // A name already there is not the copy's: it is neither entered nor replaced.
        if (::mkdirat(parent.target.get(), name.c_str(), filling_folder_mode) != 0)
            return fail(io_error(target_path, errno));
        UniqueFd target(::openat(parent.target.get(), name.c_str(), folder_open_flags));
        if (!target.valid())
            return fail(io_error(target_path, errno));
        FolderPair here { std::move(source), std::move(target) };
        ORVANE_TRY(m_window.descend(
            { { parent.source, here.source.get(), source_path }, { parent.target, here.target.get(), target_path } },
            [&] { return copy_contents(here, relative); }));
        return finish_folder(here.target.get(), target_path, status);
    }

    Status copy_file(FolderPair& here, std::string const& name, WalkPath const& relative)
    {
        fs::path const source_path = joined(m_source, relative);
        fs::path const target_path = joined(m_target, relative);
        // O_NONBLOCK: a FIFO put in the file's place since the look cannot hang the copy.
        UniqueFd source(
            ::openat(here.source.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat status { };
        if (!source.valid() || ::fstat(source.get(), &status) != 0)
            return fail(source_error(source_path, errno));
        if (!S_ISREG(status.st_mode))
            return fail(source_changed(source_path));
        UniqueFd target(::openat(here.target.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                 filling_file_mode));
        if (!target.valid())
            return fail(io_error(target_path, errno));
        auto entry = tree_entry_of(relative, status);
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

    Status copy_link(FolderPair& here, std::string const& name, WalkPath const& relative, struct stat const& status)
    {
        auto const source_path = joined(m_source, relative);
        fs::path const target_path = joined(m_target, relative);
        auto entry = tree_entry_of(relative, status);
        auto read = read_link_at(here.source.get(), name, source_path);
        if (!read)
            return fail(source_error(source_path, read.error().os_error().value()));
        entry.link_target = std::move(*read);
        if (::symlinkat(entry.link_target.c_str(), here.target.get(), name.c_str()) != 0) {
            std::error_code const error(errno, std::generic_category());
            // Named by the link in the source, which the player can see and change; the copy's is gone with it.
            if (refuses_links(error))
                return fail(CoreError::io(source_path, make_error_code(BackupMoveErrc::DiskHoldsNoLinks)));
            return fail(CoreError::io(target_path, error));
        }
        auto const times = times_of(status);
        ORVANE_TRY(check_times_set(::utimensat(here.target.get(), name.c_str(), times.data(), AT_SYMLINK_NOFOLLOW),
                                   target_path));
        m_entries.push_back(std::move(entry));
        return {};
    }

    WalkPath m_source;
    WalkPath m_target;
    FolderCopyOptions const& m_options;
    std::vector<TreeEntry> m_entries;
    FolderWindow m_window;
};

} // namespace

Result<std::vector<TreeEntry>> copy_tree_as_it_is(fs::path const& source, fs::path const& target,
                                                  FolderCopyOptions const& options)
{
    UniqueFd source_root(::open(source.c_str(), folder_open_flags));
    struct stat status { };
    if (!source_root.valid() || ::fstat(source_root.get(), &status) != 0)
        return fail(io_error(source, errno));
    ORVANE_TRY(create_folders(target));
    UniqueFd target_root(::open(target.c_str(), folder_open_flags));
    if (!target_root.valid())
        return fail(io_error(target, errno));
    TreeCopy copy(source, target, options);
    FolderPair root { std::move(source_root), std::move(target_root) };
    ORVANE_TRY(copy.copy_contents(root, WalkPath()));
    ORVANE_TRY(copy.finish_folder(root.target.get(), target.native(), status));
    return copy.take();
}

} // namespace orvane::core
