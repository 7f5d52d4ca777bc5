#include "move_record.hpp"

#include "backup_names.hpp"
#include "backup_steps.hpp"
#include "disk_sync.hpp"
#include "move_record_leftovers.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/file_lock.hpp>
#include <orvane/core/json_codec.hpp>
#include <orvane/core/log.hpp>
#include <orvane/core/uuid.hpp>
#include <orvane/core/warn_on_failure.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::json {

template <>
struct Codec<core::MoveRecord> : RecordCodec<core::MoveRecord> {
    static constexpr std::string_view name = "MoveRecord";
    static constexpr auto fields = std::tuple {
        required("token", &core::MoveRecord::token),
        required("parent", &core::MoveRecord::parent),
        required("name", &core::MoveRecord::name),
        required("backups", &core::MoveRecord::backups),
        required("wanted", &core::MoveRecord::wanted),
        optional("copyDevice", &core::MoveRecord::copy_device).omitted_when_absent(),
        optional("copyInode", &core::MoveRecord::copy_inode).omitted_when_absent(),
        optional("probeDevice", &core::MoveRecord::probe_device).omitted_when_absent(),
        optional("probeInode", &core::MoveRecord::probe_inode).omitted_when_absent(),
        optional("backupProbeDevice", &core::MoveRecord::backup_probe_device).omitted_when_absent(),
        optional("backupProbeInode", &core::MoveRecord::backup_probe_inode).omitted_when_absent(),
    };
};

} // namespace orvane::json

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

constexpr int max_token_attempts = 1'000; // Each misses one in sixteen million; a stuck folder stops here.
constexpr std::size_t max_record_bytes = 64 << 10; // A record is a few hundred bytes; a strange file stops here.

CoreError io_error(fs::path const& path)
{
    return CoreError::io(path, std::error_code(errno, std::generic_category()));
}

// `path` as a path from the data folder, which the record keeps.
Result<std::string> relative_to_data_folder(DataLayout const& layout, fs::path const& path)
{
    auto const relative = path.lexically_normal().lexically_relative(layout.root.lexically_normal());
    if (relative.empty() || relative == "." || *relative.begin() == "..")
        return fail(CoreError::path_traversal(path.string()));
    return relative.generic_string();
}

std::string record_text(MoveRecord const& record)
{
    return json::to_json(record);
}

// Whether a running process holds the open file's lock; Yes when this one took it.
Result<FileLocked> try_to_hold(int fd, fs::path const& file)
{
    return lock_file_within(fd, file, FileLockMode::Exclusive, std::chrono::milliseconds(0));
}

// The records' folder, never through a link at its own name: what is read or removed there would be another
// folder's. The data folder and its `db` are followed, as the database follows them.
Result<UniqueFd> open_records_folder(DataLayout const& layout)
{
    auto const folder = layout.move_records_dir();
    UniqueFd above(::open(folder.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!above.valid())
        return fail(io_error(folder.parent_path()));
    UniqueFd opened(
        ::openat(above.get(), folder.filename().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.valid())
        return fail(io_error(folder));
    return opened;
}

std::vector<std::string> names_in(int folder)
{
    std::vector<std::string> names;
    UniqueFd listed(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* stream = listed.valid() ? ::fdopendir(listed.get()) : nullptr;
    if (stream == nullptr)
        return names;
    (void)listed.release(); // The stream owns it now.
    while (auto const* item = ::readdir(stream))
        if (std::string_view const name(item->d_name); name != "." && name != "..")
            names.emplace_back(name);
    ::closedir(stream);
    return names;
}

void warn_unreadable(fs::path const& file, std::string const& why)
{
    ORVANE_LOG_WARN(backups_log_target, "a move record cannot be read; what it names is left",
                    { { "path", file.string() }, { "error", why } });
}

// The record at `file` opened as a regular file and nothing else, never through a link and without waiting on a
// FIFO; what else stands there is named in the log.
std::optional<UniqueFd> open_record_file(int folder, fs::path const& file)
{
    UniqueFd fd(::openat(folder, file.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status { };
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0) {
        if (errno != ENOENT) // Gone meanwhile: its move finished.
            warn_unreadable(file, io_error(file).message());
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        warn_unreadable(file, "not a regular file");
        return std::nullopt;
    }
    return fd;
}

Result<MoveRecord> read_record(int fd, fs::path const& file)
{
    std::string text;
    ORVANE_TRY(read_blocks(fd, file, [&](std::string_view block) -> Status {
        if (text.size() + block.size() > max_record_bytes)
            return fail(CoreError::invalid_input(
                fmt::format("{} is larger than {} bytes", file.string(), max_record_bytes)));
        text.append(block);
        return {};
    }));
    return json::read_json<MoveRecord>(text);
}

// A record's file, locked by this process before any start can see it under a name: `unfinished` is the name it
// has where the disk makes no unnamed file.
struct LockedRecordFile {
    UniqueFd fd;
    std::optional<fs::path> unfinished;
};

// How a record's file is made before it has its name.
enum class RecordFile : std::uint8_t {
    Unnamed, // Linked to its name once written, where the disk makes unnamed files.
    Unfinished, // Under its unfinished name, renamed once written: where a second name is refused.
};

// Nothing when `token` is taken, or a start took the unfinished name first: the caller draws another token.
Result<std::optional<LockedRecordFile>> open_locked_record(int folder, fs::path const& folder_path,
                                                           std::string_view token, RecordFile how,
                                                           BackupMoveSeams const& seams)
{
    UniqueFd fd(how == RecordFile::Unnamed ? ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0644) : -1);
    if (fd.valid()) {
        call_seam(seams.record_opened);
        if (ORVANE_TRY(try_to_hold(fd.get(), folder_path)) == FileLocked::No)
            return fail(CoreError::io(folder_path, std::make_error_code(std::errc::resource_unavailable_try_again)));
        return std::optional(LockedRecordFile { std::move(fd), std::nullopt });
    }
    if (how == RecordFile::Unnamed && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return fail(io_error(folder_path));
    // A start removes an unfinished record only once it holds its lock, and then this move no longer can.
    auto const unfinished = folder_path / fmt::format(".{}{}", token, unfinished_record_suffix);
    fd = UniqueFd(::openat(folder, unfinished.filename().c_str(),
                           O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644));
    if (!fd.valid()) {
        if (errno == EEXIST)
            return std::nullopt;
        return fail(io_error(unfinished));
    }
    call_seam(seams.record_opened);
    if (ORVANE_TRY(try_to_hold(fd.get(), unfinished)) == FileLocked::No || !still_named(fd.get(), unfinished))
        return std::nullopt;
    return std::optional(LockedRecordFile { std::move(fd), unfinished });
}

// Gives the written record its name, never over another's: AlreadyExists with `file` when the token is taken.
Status name_record(LockedRecordFile const& locked, int folder, fs::path const& file)
{
    if (locked.unfinished)
        return rename_no_replace(*locked.unfinished, file);
    auto const name = file.filename();
    auto const through_proc = fmt::format("/proc/self/fd/{}", locked.fd.get());
    if (::linkat(AT_FDCWD, through_proc.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return {};
    // Without /proc the descriptor itself is linked, which the kernel allows privileged processes only.
    if (errno == ENOENT && ::linkat(locked.fd.get(), "", folder, name.c_str(), AT_EMPTY_PATH) == 0)
        return {};
    if (errno == EEXIST)
        return fail(CoreError::already_exists(file.string()));
    return fail(io_error(file));
}

// One try at a record under its token, its file made `how`: nothing when the token is taken.
Result<std::optional<HeldMoveRecord>> write_record_as(int folder, fs::path const& folder_path, MoveRecord const& record,
                                                      RecordFile how, BackupMoveSeams const& seams)
{
    auto const file = folder_path / fmt::format("{}{}", record.token, move_record_suffix);
    auto locked = ORVANE_TRY(open_locked_record(folder, folder_path, record.token, how, seams));
    if (!locked)
        return std::nullopt;
    auto const written_path = locked->unfinished.value_or(file);
    auto const written = [&]() -> Status {
        ORVANE_TRY(FdWriter(locked->fd.get(), written_path).write(record_text(record)));
        if (::fsync(locked->fd.get()) != 0)
            return fail(io_error(written_path));
        return name_record(*locked, folder, file);
    }();
    if (!written) {
        if (locked->unfinished)
            remove_ignoring_failure(*locked->unfinished);
        if (written.error().kind() == ErrorKind::AlreadyExists)
            return std::nullopt;
        return fail(std::move(written).error());
    }
    struct stat held { };
    if (::fstat(locked->fd.get(), &held) != 0)
        return fail(io_error(file));
    if (::fsync(folder) != 0) {
        auto const failure = io_error(folder_path);
        (void)remove_held_name(held, file);
        return fail(failure);
    }
    if (seams.folder_flushed)
        seams.folder_flushed(folder_path);
    return std::optional(HeldMoveRecord(std::move(locked->fd), held, file, record));
}

// One try at a record under its token: nothing when the token is taken. An unnamed file that may not be given a
// name (a sandbox refusing hard links) went with its descriptor, so the record is written under a name instead.
Result<std::optional<HeldMoveRecord>> write_record(int folder, fs::path const& folder_path, MoveRecord const& record,
                                                   BackupMoveSeams const& seams)
{
    auto written = write_record_as(folder, folder_path, record, RecordFile::Unnamed, seams);
    if (!written && refuses_links(written.error().os_error()))
        return write_record_as(folder, folder_path, record, RecordFile::Unfinished, seams);
    return written;
}

} // namespace

std::optional<struct stat> hold_if_free(int fd, fs::path const& file)
{
    struct stat held { };
    auto const locked = try_to_hold(fd, file);
    if (!locked || *locked == FileLocked::No || ::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)
        || !still_named(held, file))
        return std::nullopt;
    return held;
}

Status HeldMoveRecord::record_copy(MadeEntry const& copy)
{
    auto record = m_record;
    record.copy_device = copy.device;
    record.copy_inode = copy.inode;
    return rewrite(std::move(record));
}

Status HeldMoveRecord::record_probe(ProbeSite site, std::optional<MadeEntry> const& probe)
{
    auto record = m_record;
    auto& device = site == ProbeSite::Source ? record.probe_device : record.backup_probe_device;
    auto& inode = site == ProbeSite::Source ? record.probe_inode : record.backup_probe_inode;
    device = probe ? std::optional<std::uint64_t>(probe->device) : std::nullopt;
    inode = probe ? std::optional<std::uint64_t>(probe->inode) : std::nullopt;
    return rewrite(std::move(record));
}

Status HeldMoveRecord::rewrite(MoveRecord record)
{
    auto const text = record_text(record);
    UniqueFd holding;
    auto const replaced = replace_file_atomically(
        m_file, document_mode, Privacy::Ordinary, [&](int fd, fs::path const& temporary) -> Status {
            ORVANE_TRY(FdWriter(fd, temporary).write(text));
            // Locked before it takes the record's name, and held through a descriptor of its own once the
            // replacement closed its one.
            if (ORVANE_TRY(try_to_hold(fd, temporary)) == FileLocked::No)
                return fail(CoreError::io(temporary, std::make_error_code(std::errc::resource_unavailable_try_again)));
            holding = UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
            if (!holding.valid())
                return fail(io_error(temporary));
            return {};
        });
    if (!replaced)
        return fail(replaced.error().error);
    struct stat held { };
    if (::fstat(holding.get(), &held) != 0)
        return fail(io_error(m_file));
    ORVANE_TRY(flush_own_folder_to_disk(m_file.parent_path()));
    m_fd = std::move(holding);
    m_held = held;
    m_record = std::move(record);
    return {};
}

void HeldMoveRecord::finish()
{
    auto const removed = [&]() -> Status {
        ORVANE_TRY(remove_held_name(m_held, m_file));
        return flush_own_folder_to_disk(m_file.parent_path());
    }();
    warn_on_failure(removed, backups_log_target, "a finished move's record was not removed");
    m_fd.reset();
}

Result<HeldMoveRecord> record_move(DataLayout const& layout, fs::path const& source, fs::path const& wanted,
                                   BackupMoveSeams const& seams)
{
    auto const parent = ORVANE_TRY(relative_to_data_folder(layout, source.parent_path()));
    auto const backups = ORVANE_TRY(relative_to_data_folder(layout, wanted.parent_path()));
    auto const folder = layout.move_records_dir();
    ORVANE_TRY(create_flushed_own_folders(layout, folder, seams.folder_flushed));
    auto const records = ORVANE_TRY(open_records_folder(layout));
    for (int attempt = 0; attempt < max_token_attempts; ++attempt) {
        MoveRecord const record { random_uuid_v4().substr(0, move_token_length), parent, source.filename().string(),
                                  backups, wanted.filename().string() };
        // A name that is no single component is refused before any rename; a token whose names stand already (by
        // chance, or another data folder's) is not taken: the start would settle what this move did not make.
        auto const paths = ORVANE_TRY(move_paths(layout, record));
        if (exists_as_name(paths.deleting) || exists_as_name(paths.removing) || exists_as_name(paths.copying)
            || exists_as_name(paths.probing) || exists_as_name(paths.backup_probing))
            continue;
        if (auto written = ORVANE_TRY(write_record(records.get(), folder, record, seams)))
            return std::move(*written);
    }
    return fail(CoreError::other(fmt::format("no free name for a move record in {}", folder.string())));
}

void settle_move_records(DataLayout const& layout, std::function<bool(HeldMoveRecord& held)> const& settle)
{
    auto const folder = layout.move_records_dir();
    auto const records = open_records_folder(layout);
    if (!records) {
        if (records.error().os_error() != std::errc::no_such_file_or_directory)
            warn_on_failure(records, backups_log_target, "the move records' folder cannot be read; no move is settled");
        return;
    }
    for (auto const& name : names_in(records->get())) {
        auto const file = folder / name;
        if (remove_if_leftover(records->get(), folder, name))
            continue;
        if (!name.ends_with(move_record_suffix))
            continue;
        auto fd = open_record_file(records->get(), file);
        if (!fd)
            continue;
        auto const held = hold_if_free(fd->get(), file);
        if (!held)
            continue; // A running move holds it, or it went meanwhile.
        auto record = read_record(fd->get(), file);
        if (!record) {
            warn_unreadable(file, record.error().message());
            continue;
        }
        HeldMoveRecord holding(std::move(*fd), *held, file, std::move(*record));
        if (settle(holding))
            holding.finish();
    }
}

} // namespace orvane::core
