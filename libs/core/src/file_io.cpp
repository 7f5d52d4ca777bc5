#include <orvane/core/file_io.hpp>

#include <orvane/core/file_lock.hpp>
#include <orvane/core/unique_fd.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::core {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

CoreError io_error(std::filesystem::path const& file)
{
    return CoreError::io(file, std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
}

} // namespace

Status create_folders(std::filesystem::path const& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return fail(CoreError::io(folder, error));
    return {};
}

Result<std::string> read_file_bytes(std::filesystem::path const& file, std::size_t max_bytes)
{
    errno = 0;
    File handle(std::fopen(file.c_str(), "rbe"));
    if (!handle)
        return fail(io_error(file));
    std::string bytes;
    char buffer[64 * 1024];
    std::size_t count = 0;
    while (bytes.size() < max_bytes && (count = std::fread(buffer, 1, sizeof buffer, handle.get())) > 0)
        bytes.append(buffer, std::min(count, max_bytes - bytes.size()));
    if (std::ferror(handle.get()))
        return fail(io_error(file));
    return bytes;
}

Status read_blocks(int fd, std::filesystem::path const& path, std::function<Status(std::string_view block)> const& take)
{
    // On the stack: checking thousands of small files must not cost an allocation each.
    std::array<char, 64 * 1024> buffer;
    for (;;) {
        auto const count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return fail(io_error(path));
        if (count == 0)
            return {};
        ORVANE_TRY(take(std::string_view(buffer.data(), static_cast<std::size_t>(count))));
    }
}

Result<RegularFile> open_regular_file(std::filesystem::path const& file)
{
    errno = 0;
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
        return fail(io_error(file));
    struct stat status { };
    if (::fstat(fd.get(), &status) != 0)
        return fail(io_error(file));
    if (!S_ISREG(status.st_mode))
        return fail(CoreError::invalid_input(fmt::format("{} is not a regular file", file.string())));
    return RegularFile { std::move(fd), static_cast<std::uint64_t>(status.st_size),
                         static_cast<std::filesystem::perms>(status.st_mode & 07777) };
}

Result<std::string> read_document_file(std::filesystem::path const& file, std::size_t max_bytes)
{
    auto const opened = ORVANE_TRY(open_regular_file(file));
    auto const too_large = [&] {
        return fail(CoreError::invalid_input(fmt::format("{} is larger than {} bytes", file.string(), max_bytes)));
    };
    if (opened.size > max_bytes)
        return too_large();
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(opened.size));
    ORVANE_TRY(read_blocks(opened.fd.get(), file, [&](std::string_view block) -> Status {
        // The file may have grown since it was measured.
        if (block.size() > max_bytes - bytes.size())
            return too_large();
        bytes.append(block);
        return {};
    }));
    return bytes;
}

void remove_ignoring_failure(std::filesystem::path const& file)
{
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

Result<UniqueFd> open_for_appending(std::filesystem::path const& file, ExistingBytes existing)
{
    errno = 0;
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                       0644));
    if (!fd.valid())
        return fail(io_error(file));
    struct stat status { };
    if (::fstat(fd.get(), &status) != 0)
        return fail(io_error(file));
    // Checked before anything is dropped: O_TRUNC at the open would have emptied whatever stood there.
    if (!S_ISREG(status.st_mode))
        return fail(CoreError::invalid_input(fmt::format("{} is not a regular file", file.string())));
    if (existing == ExistingBytes::Dropped && ::ftruncate(fd.get(), 0) != 0)
        return fail(io_error(file));
    return fd;
}

namespace {

// Only a program racing the launcher for the name of its own file gets past the first few.
constexpr int max_own_file_tries = 8;

} // namespace

Result<UniqueFd> open_own_file(std::filesystem::path const& file, ExistingBytes existing)
{
    constexpr int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    for (int attempt = 0; attempt < max_own_file_tries; ++attempt) {
        struct stat named { };
        errno = 0;
        if (::lstat(file.c_str(), &named) != 0) {
            if (errno != ENOENT)
                return fail(io_error(file));
            // O_EXCL: a name taken since the look is looked at again, never written through.
            UniqueFd fd(::open(file.c_str(), flags | O_CREAT | O_EXCL, 0644));
            if (fd.valid())
                return fd;
            if (errno != EEXIST)
                return fail(io_error(file));
            continue;
        }
        if (S_ISDIR(named.st_mode))
            return fail(CoreError::invalid_input(fmt::format("{} is a folder", file.string())));
        if (S_ISCHR(named.st_mode) || S_ISBLK(named.st_mode))
            return fail(CoreError::invalid_input(fmt::format("{} is not a regular file", file.string())));
        // A link, a FIFO, a socket or a second name of another file: nothing the launcher made.
        if (!is_own_file(named)) {
            if (::unlink(file.c_str()) != 0 && errno != ENOENT)
                return fail(io_error(file));
            continue;
        }
        UniqueFd fd(::open(file.c_str(), flags));
        if (!fd.valid()) {
            if (errno == ENOENT || errno == ELOOP || errno == ENXIO)
                continue; // Replaced since the look.
            return fail(io_error(file));
        }
        struct stat opened { };
        if (::fstat(fd.get(), &opened) != 0)
            return fail(io_error(file));
        if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino || !is_own_file(opened))
            continue;
        if (existing == ExistingBytes::Dropped && ::ftruncate(fd.get(), 0) != 0)
            return fail(io_error(file));
        return fd;
    }
    return fail(CoreError::other(fmt::format("{} keeps changing", file.string())));
}

Status write_file_bytes(std::filesystem::path const& file, std::string_view bytes)
{
    auto fd = ORVANE_TRY(open_for_appending(file, ExistingBytes::Dropped));
    ORVANE_TRY(FdWriter(fd.get(), file).write(bytes));
    if (::close(fd.release()) != 0)
        return fail(io_error(file));
    return {};
}

namespace {

// What a disk without Unix modes may show beyond a private file's mode: the owner's own bits and execute bits
// reveal nothing, but a read or write bit for group or others would lay it open.
constexpr mode_t bits_a_private_file_may_show = S_IRWXU | S_IXGRP | S_IXOTH;

// Each failed write names its own cause: a full disk reads "No space left on device", not a bare i/o error.
Status copy_blocks(int from_fd, std::filesystem::path const& from, int to_fd, std::filesystem::path const& to)
{
    FdWriter writer(to_fd, to);
    return read_blocks(from_fd, from, [&](std::string_view block) { return writer.write(block); });
}

} // namespace

Status set_file_mode(int fd, std::filesystem::path const& path, std::filesystem::perms mode, Privacy privacy)
{
    auto const bits = static_cast<mode_t>(mode);
    if (::fchmod(fd, bits) == 0)
        return {};
    auto const refusal = errno;
    if (refusal != EPERM && refusal != ENOSYS && refusal != EOPNOTSUPP)
        return fail(io_error(path));
    if (privacy != Privacy::Private)
        return {};
    struct stat shown { };
    if (::fstat(fd, &shown) != 0 || (shown.st_mode & 07777 & ~bits & ~bits_a_private_file_may_show) != 0)
        return fail(CoreError::io(path, std::error_code(refusal, std::generic_category())));
    return {};
}

Status copy_regular_file(std::filesystem::path const& from, std::filesystem::path const& to, FlushToDisk flush)
{
    auto const source = ORVANE_TRY(open_regular_file(from));
    errno = 0;
    UniqueFd target(
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(source.mode)));
    if (!target.valid())
        return fail(io_error(to));
    // O_CREAT's mode passes through the umask and leaves a replaced file's mode as it was.
    ORVANE_TRY(set_file_mode(target.get(), to, source.mode, Privacy::Ordinary));
    ORVANE_TRY(copy_blocks(source.fd.get(), from, target.get(), to));
    if (flush == FlushToDisk::Yes && ::fsync(target.get()) != 0)
        return fail(io_error(to));
    if (::close(target.release()) != 0)
        return fail(io_error(to));
    return {};
}

Status FdWriter::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        auto const written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return fail(io_error(m_path));
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

namespace {

constexpr int max_unique_attempts = 65'536; // Far beyond any real folder; a folder full of leftovers stops here.

tl::unexpected<ReplaceFailure> failed(ReplaceStep step, CoreError error)
{
    return tl::unexpected(ReplaceFailure { step, std::move(error) });
}

// The temporary file of one replacement: removed unless it was renamed into place.
struct TemporaryFile {
    UniqueFd fd;
    std::filesystem::path path;
    bool renamed = false;

    TemporaryFile(UniqueFd opened, std::filesystem::path name) : fd(std::move(opened)), path(std::move(name)) { }
    // The moved-from one must not remove the file: its descriptor may be closed already before the rename.
    TemporaryFile(TemporaryFile&& other) noexcept
        : fd(std::move(other.fd)), path(std::exchange(other.path, {})), renamed(other.renamed)
    {
    }
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    ~TemporaryFile()
    {
        fd.reset();
        if (!renamed && !path.empty())
            ::unlink(path.c_str());
    }
};

// The launcher's documents: "instance.json.x7Qa2b.tmp".
TemporaryPattern temporary_beside(std::filesystem::path const& file)
{
    return { file.string() + ".", ".tmp" };
}

// Each writer draws its own name, so no two share a temporary file and none touches another's or a leftover.
Result<TemporaryFile> create_temporary(TemporaryPattern const& pattern, mode_t mode)
{
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::mt19937 random(device());
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int attempt = 0; attempt < max_unique_attempts; ++attempt) {
        auto name = pattern.prefix.string();
        for (int i = 0; i < 6; ++i)
            name.push_back(alphabet[pick(random)]);
        name += pattern.suffix;
        errno = 0;
        UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd.valid())
            return TemporaryFile(std::move(fd), std::move(name));
        if (errno != EEXIST)
            return fail(io_error(name));
    }
    return fail(CoreError::other("too many temporary files exist"));
}

} // namespace

ReplaceStatus replace_file_atomically(std::filesystem::path const& file, std::filesystem::perms mode,
                                      Privacy privacy, FileFill const& fill)
{
    return replace_file_atomically(file, temporary_beside(file), mode, privacy, fill);
}

namespace {

enum class Publish : bool { Replace, NoReplace };

ReplaceStatus write_through_temporary(std::filesystem::path const& file, TemporaryPattern const& temporary,
                                      std::filesystem::perms mode, Privacy privacy, FileFill const& fill,
                                      Publish publish)
{
    auto created = create_temporary(temporary, static_cast<mode_t>(mode));
    if (!created)
        return failed(ReplaceStep::Create, std::move(created).error());
    auto& written = *created;
    // O_CREAT's mode passes through the umask and leaves an older file's mode as it was: programs must run, and
    // private files must stay private.
    if (auto moded = set_file_mode(written.fd.get(), written.path, mode, privacy); !moded)
        return failed(ReplaceStep::Write, std::move(moded).error());
    if (auto filled = fill(written.fd.get(), written.path); !filled)
        return failed(ReplaceStep::Write, std::move(filled).error());
    if (::fsync(written.fd.get()) != 0 || ::close(written.fd.release()) != 0)
        return failed(ReplaceStep::Sync, io_error(written.path));
    if (publish == Publish::NoReplace) {
        if (auto renamed = rename_no_replace(written.path, file); !renamed)
            return failed(ReplaceStep::Rename, renamed.error().kind() == ErrorKind::AlreadyExists
                              ? std::move(renamed).error()
                              : CoreError::io(file, renamed.error().os_error()));
    } else if (::rename(written.path.c_str(), file.c_str()) != 0) {
        return failed(ReplaceStep::Rename, io_error(file));
    }
    written.renamed = true;
    return {};
}

} // namespace

ReplaceStatus replace_file_atomically(std::filesystem::path const& file, TemporaryPattern const& temporary,
                                      std::filesystem::perms mode, Privacy privacy, FileFill const& fill)
{
    return write_through_temporary(file, temporary, mode, privacy, fill, Publish::Replace);
}

ReplaceStatus replace_file_atomically(std::filesystem::path const& file, std::filesystem::perms mode,
                                      Privacy privacy, std::string_view bytes)
{
    return replace_file_atomically(file, mode, privacy, [&](int fd, std::filesystem::path const& path) {
        return FdWriter(fd, path).write(bytes);
    });
}

Status replace_file(std::filesystem::path const& file, std::string_view bytes)
{
    return replace_file_atomically(file, document_mode, Privacy::Ordinary, bytes)
        .map_error([](ReplaceFailure failure) { return std::move(failure.error); });
}

Status replace_file_if_changed(std::filesystem::path const& file, std::string_view bytes)
{
    if (auto const current = read_document_file(file, bytes.size() + 1); current && *current == bytes)
        return {};
    return replace_file(file, bytes);
}

Status create_file(std::filesystem::path const& file, std::string_view bytes)
{
    auto const write = [&](int fd, std::filesystem::path const& temporary) { return FdWriter(fd, temporary).write(bytes); };
    return write_through_temporary(file, temporary_beside(file), document_mode, Privacy::Ordinary, write,
                                   Publish::NoReplace)
        .map_error([](ReplaceFailure failure) { return std::move(failure.error); });
}

} // namespace orvane::core

namespace orvane::core {

namespace {

// Renames `from` once nothing stands at `to`; 0 or the errno of the failure. rename() fails by itself onto a
// non-empty folder, and a folder onto a file, so only what is made at `to` between the look and the rename could be
// replaced: an empty folder, or a file when `from` is one.
int rename_where_nothing_stands(std::filesystem::path const& from, std::filesystem::path const& to)
{
    struct stat info { };
    if (::lstat(to.c_str(), &info) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    if (::rename(from.c_str(), to.c_str()) == 0)
        return 0;
    return errno == ENOTEMPTY || errno == ENOTDIR || errno == EISDIR ? EEXIST : errno;
}

// rename_no_replace where the file system refuses RENAME_NOREPLACE; 0 or the errno of the failure.
int rename_without_the_flag(std::filesystem::path const& from, std::filesystem::path const& to)
{
    struct stat info { };
    if (::lstat(from.c_str(), &info) != 0)
        return errno;
    // A folder takes no second name.
    if (S_ISDIR(info.st_mode))
        return rename_where_nothing_stands(from, to);
    // link() never replaces: a name taken meanwhile fails it with EEXIST.
    if (::link(from.c_str(), to.c_str()) != 0) {
        // exFAT and FAT give a file no second name either.
        if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK)
            return rename_where_nothing_stands(from, to);
        return errno;
    }
    if (::unlink(from.c_str()) != 0) {
        auto const error = errno;
        ::unlink(to.c_str());
        return error;
    }
    return 0;
}

} // namespace

bool refuses_links(std::error_code error) noexcept
{
    return error == std::errc::operation_not_permitted || error == std::errc::operation_not_supported
        || error == std::errc::function_not_supported;
}

Status rename_no_replace(std::filesystem::path const& from, std::filesystem::path const& to)
{
    auto error = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    // NFS, many FUSE file systems and older kernels refuse the flag itself.
    if (error == EINVAL || error == ENOSYS)
        error = rename_without_the_flag(from, to);
    if (error == 0)
        return {};
    if (error == EEXIST)
        return fail(CoreError::already_exists(to.string()));
    return fail(CoreError::io(from, std::error_code(error, std::generic_category())));
}

Status copy_file_no_replace(std::filesystem::path const& from, std::filesystem::path const& to)
{
    auto const opened = ORVANE_TRY(open_regular_file(from));
    auto const copy = [&](int fd, std::filesystem::path const& temporary) {
        return copy_blocks(opened.fd.get(), from, fd, temporary);
    };
    return write_through_temporary(to, temporary_beside(to), opened.mode, Privacy::Ordinary, copy,
                                   Publish::NoReplace)
        .map_error([](ReplaceFailure failure) { return std::move(failure.error); });
}

Status move_file_no_replace(std::filesystem::path const& from, std::filesystem::path const& to)
{
    auto renamed = rename_no_replace(from, to);
    if (renamed || renamed.error().os_error() != std::errc::cross_device_link)
        return renamed;
    // Another disk (a folder the player linked there): the copy lands whole under `to`, then the source goes.
    ORVANE_TRY(copy_file_no_replace(from, to));
    if (::unlink(from.c_str()) != 0)
        return fail(io_error(from));
    return {};
}

} // namespace orvane::core
