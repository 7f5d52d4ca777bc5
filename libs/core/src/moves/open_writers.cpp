#include "open_writers.hpp"

#include "folder_descriptors.hpp"

#include <orvane/core/backup_move_errors.hpp>
#include <orvane/core/unique_fd.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <set>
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

constexpr std::size_t max_fdinfo_bytes = 4096; // Its flags come on the second of a few short lines.

bool is_number(std::string_view name)
{
    return !name.empty()
        && std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Whether the descriptor `name`, described in the folder `fdinfo` of a process, was opened for writing; false when
// it cannot be told (it was closed meanwhile).
bool opened_for_writing(int fdinfo, std::string const& name)
{
    UniqueFd const info(::openat(fdinfo, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!info.valid())
        return false;
    std::string text(max_fdinfo_bytes, '\0');
    auto const read = ::read(info.get(), text.data(), text.size());
    if (read <= 0)
        return false;
    text.resize(static_cast<std::size_t>(read));
    constexpr std::string_view label = "flags:";
    auto const at = text.find(label);
    if (at == std::string::npos)
        return false;
    auto const start = text.find_first_not_of(" \t", at + label.size());
    if (start == std::string::npos)
        return false;
    unsigned int flags = 0;
    auto const parsed = std::from_chars(text.data() + start, text.data() + text.size(), flags, 8);
    if (parsed.ec != std::errc())
        return false;
    auto const access = flags & O_ACCMODE;
    return access == O_WRONLY || access == O_RDWR;
}

// The regular files on `device` that the process whose /proc folder is `process` holds open for writing.
void add_files_written(int process, dev_t device, std::set<FileIdentity>& written)
{
    UniqueFd const fds(::openat(process, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    UniqueFd const fdinfo(::openat(process, "fdinfo", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fds.valid() || !fdinfo.valid())
        return; // Another user's, or it ended.
    auto const names = list_names(fds.get(), "fd");
    if (!names)
        return;
    for (auto const& name : *names) {
        struct stat status { };
        // Through the kernel's link to what the descriptor holds, whatever its name now.
        if (::fstatat(fds.get(), name.c_str(), &status, 0) != 0 || !S_ISREG(status.st_mode)
            || status.st_dev != device)
            continue;
        if (opened_for_writing(fdinfo.get(), name))
            written.emplace(static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino));
    }
}

std::set<FileIdentity> files_written_on(dev_t device)
{
    std::set<FileIdentity> written;
    UniqueFd const proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!proc.valid())
        return written;
    auto const names = list_names(proc.get(), "/proc");
    if (!names)
        return written;
    for (auto const& name : *names) {
        if (!is_number(name))
            continue;
        UniqueFd const process(::openat(proc.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (process.valid())
            add_files_written(process.get(), device, written);
    }
    return written;
}

} // namespace

Result<std::set<FileIdentity>> files_open_for_writing(fs::path const& root)
{
    struct stat status { };
    if (::lstat(root.c_str(), &status) != 0)
        return fail(CoreError::io(root, std::error_code(errno, std::generic_category())));
    return files_written_on(status.st_dev);
}

Status refuse_if_any_written(std::set<FileIdentity> const& written, std::vector<TreeEntry> const& listed,
                             fs::path const& named)
{
    if (written.empty())
        return {};
    for (auto const& entry : listed) {
        if (entry.kind == TreeEntryKind::File && written.contains({ entry.device, entry.inode }))
            return fail(CoreError::io(named, make_error_code(BackupMoveErrc::SourceChanged)));
    }
    return {};
}

} // namespace orvane::core
