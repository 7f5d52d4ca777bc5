/*
 * Keeps one small JSON file per move under way, so that a later start can settle what an
 * interrupted move left. record_move makes both paths relative to the data folder, picks a token
 * and has write_record lock, write, flush and rename the file into place; the source may be
 * renamed only after that. settle_move_records lists those files, locks each one that is free,
 * parses it and hands it to a callback. The lock lasts as long as the descriptor in HeldMoveRecord
 * and tells a running move from a dead one.
 */
#include "move_record.hpp"

#include "backup_names.hpp"
#include "backup_steps.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/file_lock.hpp>
#include <orvane/core/json_codec.hpp>
#include <orvane/core/log.hpp>
#include <orvane/core/uuid.hpp>
#include <orvane/core/warn_on_failure.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::json {

// These keys are the format on disk, and records outlive the process that wrote them: after
// renaming a key, older records would lack a required field and stay unsettled.
template <>
struct Codec<core::MoveRecord> : RecordCodec<core::MoveRecord> {
    static constexpr std::string_view name = "MoveRecord";
    static constexpr auto fields = std::tuple {
        required("token", &core::MoveRecord::token),
        required("parent", &core::MoveRecord::parent),
        required("name", &core::MoveRecord::name),
        required("backups", &core::MoveRecord::backups),
        required("wanted", &core::MoveRecord::wanted),
    };
};

} // namespace orvane::json

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

constexpr int max_token_attempts = 1'000; // Each misses one in sixteen million; a stuck folder stops here.
constexpr std::size_t max_record_bytes = 64 << 10; // A record is a few hundred bytes; a strange file stops here.
constexpr std::string_view record_suffix = ".move";
constexpr std::string_view unfinished_suffix = ".move.tmp"; // A record being written: ".<token>.move.tmp".

// Reads errno, so call it before anything else that may set it.
CoreError io_error(fs::path const& path)
{
    return CoreError::io(path, std::error_code(errno, std::generic_category()));
}

// `path` as a path from the data folder, which the record keeps.
Result<std::string> relative_to_data_folder(DataLayout const& layout, fs::path const& path)
{
    // Works on the text of the paths and follows no links. With the root /data,
    // /data/backups/servers gives backups/servers, while /data/../x gives ../x and is refused, as
    // is the root itself.
    auto const relative = path.lexically_normal().lexically_relative(layout.root.lexically_normal());
    if (relative.empty() || relative == "." || *relative.begin() == "..")
        return fail(CoreError::path_traversal(path.string()));
    return relative.generic_string();
}

bool is_one_component(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

bool is_token(std::string_view token)
{
    return token.size() == move_token_length
        && std::all_of(token.begin(), token.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

Result<fs::path> folder_of_record(DataLayout const& layout, std::string_view relative)
{
    // When settling, this text comes from a file, so the bounds that relative_to_data_folder kept
    // at writing are checked again.
    auto joined = ORVANE_TRY(safe_join(layout.root, relative));
    if (!is_below_dir(layout.root, joined))
        return fail(CoreError::path_traversal(std::string(relative)));
    return joined;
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

// The open file `fd` of `file`, locked by this process and still at its name; nothing when another holds it.
std::optional<struct stat> hold_if_free(int fd, fs::path const& file)
{
    // The file may be removed or replaced between the open and the lock, so it is compared with
    // what stands at its name only once locked. The lock belongs to fd, which the caller must keep
    // open while relying on the answer.
    struct stat held { };
    auto const locked = try_to_hold(fd, file);
    if (!locked || *locked == FileLocked::No || ::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)
        || !still_named(held, file))
        return std::nullopt;
    return held;
}

UniqueFd open_for_lock(fs::path const& file)
{
    // O_NOFOLLOW makes a link at the name fail, and O_NONBLOCK keeps a FIFO from hanging the open
    // before hold_if_free can turn it away.
    return UniqueFd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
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

// One try at a record under `token`: nothing when the token is taken.
Result<std::optional<HeldMoveRecord>> write_record(fs::path const& folder, MoveRecord const& record)
{
    // Token 3fa9c1 is written as .3fa9c1.move.tmp and becomes 3fa9c1.move once whole, so settling
    // does not parse half a record.
    auto const unfinished = folder / fmt::format(".{}{}", record.token, unfinished_suffix);
    auto const file = folder / fmt::format("{}{}", record.token, record_suffix);
    // O_EXCL lets the creation itself claim the token: a second process with the same one gets
    // EEXIST and tries another.
    UniqueFd fd(::open(unfinished.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644));
    if (!fd.valid()) {
        if (errno == EEXIST)
            return std::nullopt;
        return fail(io_error(unfinished));
    }
    auto const written = [&]() -> Status {
        // Locked before the first byte, since a start in another process removes an unfinished
        // file that nobody holds. If that start got the lock first, this move ends with an error.
        if (ORVANE_TRY(try_to_hold(fd.get(), unfinished)) == FileLocked::No)
            return fail(CoreError::io(unfinished, std::make_error_code(std::errc::resource_unavailable_try_again)));
        ORVANE_TRY(FdWriter(fd.get(), unfinished).write(record_text(record)));
        // Flushed before the rename, so that a power cut cannot leave the final name without its
        // contents.
        if (::fsync(fd.get()) != 0)
            return fail(io_error(unfinished));
        return {};
    }();
    if (!written) {
        remove_ignoring_failure(unfinished);
        return fail(std::move(written).error());
    }
    struct stat held { };
    if (::fstat(fd.get(), &held) != 0)
        return fail(io_error(unfinished));
    // The lock is on the open file, not on its name, so it survives the rename. A record already
    // standing there is kept, and the caller tries the next token.
    if (auto renamed = rename_no_replace(unfinished, file); !renamed) {
        remove_ignoring_failure(unfinished);
        if (renamed.error().kind() == ErrorKind::AlreadyExists)
            return std::nullopt;
        return fail(std::move(renamed).error());
    }
    // The new name is on disk only once the folder is flushed too; otherwise a power cut could
    // leave a renamed source and no record of it.
    if (auto flushed = flush_own_folder_to_disk(folder); !flushed) {
        (void)remove_held_name(held, file);
        return fail(std::move(flushed).error());
    }
    return std::optional(HeldMoveRecord(std::move(fd), held, file, record));
}

// A record a killed move was still writing: it had renamed nothing yet.
void remove_unfinished_record(fs::path const& file)
{
    auto const fd = open_for_lock(file);
    if (!fd.valid())
        return;
    if (auto const held = hold_if_free(fd.get(), file))
        warn_on_failure(remove_held_name(*held, file), backups_log_target, "an unfinished move record was not removed");
}

} // namespace

Result<MovePaths> move_paths(DataLayout const& layout, MoveRecord const& record)
{
    if (!is_token(record.token) || !is_one_component(record.name) || !is_one_component(record.wanted))
        return fail(CoreError::invalid_input(fmt::format("the move record {} names no move", record.token)));
    auto const parent = ORVANE_TRY(folder_of_record(layout, record.parent));
    auto const backups = ORVANE_TRY(folder_of_record(layout, record.backups));
    return MovePaths {
        .source = parent / record.name,
        .deleting = parent / set_aside_file_name({ record.name, SetAsideStage::Deleting, record.token }),
        .removing = parent / set_aside_file_name({ record.name, SetAsideStage::Removing, record.token }),
        .copying = backups / copying_file_name(record.wanted, record.token),
        .wanted = backups / record.wanted,
    };
}

void HeldMoveRecord::finish()
{
    auto const removed = [&]() -> Status {
        // The name goes while the lock is still held, so no other start can pick the record up in
        // between. The lock is released below even when the removal failed.
        ORVANE_TRY(remove_held_name(m_held, m_file));
        return flush_own_folder_to_disk(m_file.parent_path());
    }();
    warn_on_failure(removed, backups_log_target, "a finished move's record was not removed");
    m_fd.reset();
}

Result<HeldMoveRecord> record_move(DataLayout const& layout, fs::path const& source, fs::path const& wanted,
                                   FolderFlushed const& flushed)
{
    // Both paths are checked before the records' folder is made, so one outside the data folder is
    // refused before this function changes the disk.
    auto const parent = ORVANE_TRY(relative_to_data_folder(layout, source.parent_path()));
    auto const backups = ORVANE_TRY(relative_to_data_folder(layout, wanted.parent_path()));
    auto const folder = layout.move_records_dir();
    ORVANE_TRY(create_flushed_own_folders(layout, folder, flushed));
    for (int attempt = 0; attempt < max_token_attempts; ++attempt) {
        // A UUID starts with eight hex digits, so a six-character token holds no dash and passes
        // is_token. A source ending in a slash has an empty filename, which move_paths refuses.
        MoveRecord const record { random_uuid_v4().substr(0, move_token_length), parent, source.filename().string(),
                                  backups, wanted.filename().string() };
        // A name that is no single component is refused before any rename; a token whose names stand already (by
        // chance, or another data folder's) is not taken: the start would settle what this move did not make.
        auto const paths = ORVANE_TRY(move_paths(layout, record));
        if (exists_as_name(paths.deleting) || exists_as_name(paths.removing) || exists_as_name(paths.copying))
            continue;
        if (auto written = ORVANE_TRY(write_record(folder, record)))
            return std::move(*written);
    }
    return fail(CoreError::other(fmt::format("no free name for a move record in {}", folder.string())));
}

void settle_move_records(DataLayout const& layout, std::function<bool(HeldMoveRecord& held)> const& settle)
{
    auto const folder = layout.move_records_dir();
    std::vector<fs::path> files;
    std::error_code error;
    // The names are gathered first because settling removes files here, and whether a listing in
    // progress shows such changes is unspecified. A missing folder sets error and leaves nothing
    // to do.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        files.push_back(it->path());
    for (auto const& file : files) {
        auto const name = file.filename().string();
        if (name.starts_with('.') && name.ends_with(unfinished_suffix)) {
            remove_unfinished_record(file);
            continue;
        }
        if (!name.ends_with(record_suffix))
            continue;
        auto fd = open_for_lock(file);
        if (!fd.valid())
            continue;
        auto const held = hold_if_free(fd.get(), file);
        if (!held)
            continue; // A running move holds it, or it went meanwhile.
        auto record = read_record(fd.get(), file);
        if (!record) {
            warn_on_failure(record, backups_log_target, "a move record cannot be read; what it names is left");
            continue;
        }
        // The descriptor moves into holding, so the lock covers both settle and finish and is
        // released at the end of this round. When settle answers false, the file stays for a later
        // start.
        HeldMoveRecord holding(std::move(fd), *held, file, std::move(*record));
        if (settle(holding))
            holding.finish();
    }
}

} // namespace orvane::core
