#include <orvane/core/folder_copy.hpp>

#include "folder_descriptors.hpp"

#include <orvane/core/backup_move_errors.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/log.hpp>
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

// A folder of the source and the folder of the copy that mirrors it, both open.
struct FolderPair {
    UniqueFd source;
    UniqueFd target;
};

class TreeCopy {
public:
    TreeCopy(fs::path source, fs::path target, FolderCopyOptions const& options)
        : m_source(std::move(source)), m_target(std::move(target)), m_options(options)
    {
    }

    // Copies what the source folder of `here` holds into its target folder; both lie at `relative`. The pair above
    // `here` may be closed while a deep folder is copied; `here` is open again when this returns successfully.
    Status copy_contents(FolderPair& here, fs::path const& relative)
    {
        auto const names = ORVANE_TRY(list_names(here.source.get(), m_source / relative));
        for (auto const& name : names)
            ORVANE_TRY(copy_entry(here, name, relative / name));
        return {};
    }

    // The mode and times of the source folder `status` describes, given to the copy's folder `folder` once it is
    // filled (each entry made in it changed its time), then the folder's names forced to disk when asked.
    Status finish_folder(int folder, fs::path const& path, struct stat const& status) const
    {
        ORVANE_TRY(set_file_mode(folder, path, static_cast<fs::perms>(status.st_mode & 07777), Privacy::Ordinary));
        auto const times = times_of(status);
        ORVANE_TRY(check_times_set(::futimens(folder, times.data()), path));
        if (m_options.flush == FlushToDisk::Yes && ::fsync(folder) != 0)
            return fail(io_error(path, errno));
        return {};
    }

    std::vector<TreeEntry> take() { return std::move(m_entries); }

private:
    // Two descriptors a level (the source's folder and the copy's) down one branch. Deeper, the pair above a folder
    // is closed while it is copied and reopened through ".." after, so a tree of any depth leaves the process's
    // descriptors (often 1,024) to the rest of it.
    static constexpr int max_held_levels = 32;

    Status copy_entry(FolderPair& here, std::string const& name, fs::path const& relative)
    {
        struct stat status { };
        if (::fstatat(here.source.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return fail(source_error(m_source / relative, errno));
        if (S_ISDIR(status.st_mode))
            return copy_folder(here, name, relative);
        if (S_ISREG(status.st_mode))
            return copy_file(here, name, relative);
        if (S_ISLNK(status.st_mode))
            return copy_link(here, name, relative, status);
        // Reading one could block for ever, and what it is lives only while something holds it open.
        ORVANE_LOG_WARN("orvane::copy", "a pipe, socket or device was not copied",
                        { { "path", (m_source / relative).string() } });
        m_entries.push_back(tree_entry_of(relative, status));
        return {};
    }

    Status copy_folder(FolderPair& parent, std::string const& name, fs::path const& relative)
    {
        auto const source_path = m_source / relative;
        auto const target_path = m_target / relative;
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

        std::optional<std::pair<FolderIdentity, FolderIdentity>> released;
        if (m_held >= max_held_levels) {
            released.emplace(ORVANE_TRY(identify_folder(parent.source.get(), source_path.parent_path())),
                             ORVANE_TRY(identify_folder(parent.target.get(), target_path.parent_path())));
            parent.source.reset();
            parent.target.reset();
        }
        ++m_held;
        auto const copied = copy_contents(here, relative);
        --m_held;
        ORVANE_TRY(copied);
        if (released) {
            parent.source = ORVANE_TRY(reopen_parent(here.source.get(), released->first, source_path));
            parent.target = ORVANE_TRY(reopen_parent(here.target.get(), released->second, target_path));
        }
        return finish_folder(here.target.get(), target_path, status);
    }

    Status copy_file(FolderPair& here, std::string const& name, fs::path const& relative)
    {
        auto const source_path = m_source / relative;
        auto const target_path = m_target / relative;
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
        entry.size_bytes = 0;
        FdWriter writer(target.get(), target_path);
        ORVANE_TRY(read_blocks(source.get(), source_path, [&](std::string_view block) {
            entry.size_bytes += block.size();
            return writer.write(block);
        }));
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

    Status copy_link(FolderPair& here, std::string const& name, fs::path const& relative, struct stat const& status)
    {
        auto const source_path = m_source / relative;
        auto const target_path = m_target / relative;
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

    fs::path m_source;
    fs::path m_target;
    FolderCopyOptions const& m_options;
    std::vector<TreeEntry> m_entries;
    int m_held = 0;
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
    ORVANE_TRY(copy.copy_contents(root, fs::path()));
    ORVANE_TRY(copy.finish_folder(root.target.get(), target, status));
    return copy.take();
}

} // namespace orvane::core
