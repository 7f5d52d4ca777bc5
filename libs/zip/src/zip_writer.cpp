#include <orvane/zip/zip_writer.hpp>

#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/file_lock.hpp>
#include <orvane/core/unique_fd.hpp>

#include <fmt/format.h>
#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::zip {

namespace fs = std::filesystem;

namespace {

// 1980-01-01 00:00:00 in MS-DOS form.
constexpr zip_uint16_t dos_time = 0;
constexpr zip_uint16_t dos_date = (0U << 9U) | (1U << 5U) | 1U;
// zlib's own default; libzip would otherwise pick its slowest level.
constexpr zip_uint32_t deflate_level = 6;

// Each try after the first follows a writer that removed the file just as it was opened, or something else removed
// from the name; a path that keeps changing under us is given up on rather than chased.
constexpr int holder_attempts = 3;

// What libzip leaves of an archive without entries: only the end of its central directory, holding no entry.
constexpr std::array<char, 22> empty_archive { 'P', 'K', 5, 6 };

std::error_code os_error(int code)
{
    return { code != 0 ? code : EIO, std::generic_category() };
}

core::CoreError written_elsewhere(fs::path const& path)
{
    return core::CoreError::other(fmt::format("{} is already being written", path.string()));
}

// The temporary file, opened once and held exclusively across processes while this writer exists. A killed
// writer's file is taken over and emptied; anything else at the name (a link, a second name of a file, a FIFO) is
// removed as a name, never what it leads to, and a file of our own made.
Result<core::UniqueFd> hold_temporary(fs::path const& path)
{
    for (int attempt = 0; attempt < holder_attempts; ++attempt) {
        auto opened = ORVANE_TRY(core::open_written_lock_file(path));
        if (!opened)
            continue;
        auto fd = std::move(*opened);
        // Refused rather than waited for: the other writer may take as long as its folder does to pack.
        if (ORVANE_TRY(core::lock_file_within(fd.get(), path, core::FileLockMode::Exclusive, {}))
            == core::FileLocked::No)
            return fail(written_elsewhere(path));
        struct stat status {};
        if (::fstat(fd.get(), &status) != 0)
            return fail(core::CoreError::io(path, os_error(errno)));
        if (!core::is_own_file(status)) {
            ORVANE_TRY(core::remove_held_name(status, path));
            continue;
        }
        // The writer that held it before may have removed the file meanwhile: only the file still at the path counts.
        if (!core::still_named(status, path))
            continue;
        if (::ftruncate(fd.get(), 0) != 0)
            return fail(core::CoreError::io(path, os_error(errno)));
        return fd;
    }
    return fail(written_elsewhere(path));
}

// libzip's output: the held temporary file, written in place through its descriptor instead of through a file of
// libzip's own that would be renamed over the held one.
struct ArchiveFile {
    int fd = -1;
    zip_error_t error {};

    zip_int64_t refuse(int zip_code)
    {
        zip_error_set(&error, zip_code, errno);
        return -1;
    }

    zip_int64_t write(void const* data, zip_uint64_t length)
    {
        auto const* bytes = static_cast<char const*>(data);
        zip_uint64_t done = 0;
        while (done < length) {
            auto const wrote = ::write(fd, bytes + done, length - done);
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                return refuse(ZIP_ER_WRITE);
            done += static_cast<zip_uint64_t>(wrote);
        }
        return static_cast<zip_int64_t>(length);
    }

    zip_int64_t seek(void* data, zip_uint64_t length)
    {
        auto const* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &error);
        if (args == nullptr)
            return -1;
        return ::lseek(fd, args->offset, args->whence) < 0 ? refuse(ZIP_ER_SEEK) : 0;
    }

    zip_int64_t empty()
    {
        if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
            return refuse(ZIP_ER_WRITE);
        return 0;
    }

    zip_int64_t commit()
    {
        return ::fsync(fd) == 0 ? 0 : refuse(ZIP_ER_WRITE);
    }

    static zip_int64_t callback(void* self_data, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        auto* self = static_cast<ArchiveFile*>(self_data);
        switch (command) {
        // The archive is always new: nothing is read from the file.
        case ZIP_SOURCE_STAT: zip_error_set(&self->error, ZIP_ER_READ, ENOENT); return -1;
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_READ:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_SEEK:
        case ZIP_SOURCE_TELL: return 0;
        case ZIP_SOURCE_BEGIN_WRITE:
        case ZIP_SOURCE_ROLLBACK_WRITE: return self->empty();
        case ZIP_SOURCE_WRITE: return self->write(data, length);
        case ZIP_SOURCE_SEEK_WRITE: return self->seek(data, length);
        case ZIP_SOURCE_TELL_WRITE: {
            auto const at = ::lseek(self->fd, 0, SEEK_CUR);
            return at < 0 ? self->refuse(ZIP_ER_TELL) : static_cast<zip_int64_t>(at);
        }
        case ZIP_SOURCE_COMMIT_WRITE: return self->commit();
        // libzip removes an archive left without entries; an empty archive is written instead.
        case ZIP_SOURCE_REMOVE:
            if (self->empty() != 0 || self->write(empty_archive.data(), empty_archive.size()) < 0)
                return -1;
            return self->commit();
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&self->error, data, length);
        case ZIP_SOURCE_FREE: return 0; // Owned by the writer's state.
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
                ZIP_SOURCE_REMOVE, -1);
        default: zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0); return -1;
        }
    }
};

Status stamp_entry(zip_t* archive, zip_int64_t index, std::string const& name)
{
    auto const at = static_cast<zip_uint64_t>(index);
    if (zip_file_set_dostime(archive, at, dos_time, dos_date, 0) != 0
        || zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, deflate_level) != 0)
        return fail(core::CoreError::other(
            fmt::format("could not add {} to the archive: {}", name, zip_strerror(archive))));
    return {};
}

} // namespace

struct ZipWriter::State {
    fs::path dest;
    fs::path temporary;
    core::UniqueFd held; // The temporary file, held until the writer goes, after the final rename.
    ArchiveFile output;
    zip_t* archive = nullptr; // Empty once written.
    bool published = false;
    std::function<void(fs::path const& temporary)> on_renaming; // May be empty; see set_on_renaming.
    // The first failure a source met while finish() read it; libzip only knows that a read failed.
    std::optional<core::CoreError> source_failure;

    State() { zip_error_init(&output.error); }
    State(State const&) = delete;
    State& operator=(State const&) = delete;

    ~State()
    {
        if (archive != nullptr)
            zip_discard(archive);
        zip_error_fini(&output.error);
        // Still held: another writer's file cannot stand under the name unless someone else put it there.
        if (!published && core::still_named(held.get(), temporary))
            ::unlink(temporary.c_str());
    }

    Status add_source(std::string const& name, zip_source_t* source)
    {
        if (source == nullptr)
            return fail(core::CoreError::other(
                fmt::format("could not add {} to the archive: {}", name, zip_strerror(archive))));
        auto const index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            return fail(core::CoreError::other(
                fmt::format("could not add {} to the archive: {}", name, zip_strerror(archive))));
        }
        return stamp_entry(archive, index, name);
    }
};

namespace {

// A file opened only when libzip reads it, never through a link, and read no further than its limit.
struct UnlinkedFile {
    std::optional<core::CoreError>* failure;
    fs::path path;
    std::uint64_t limit;
    std::string over_limit;
    core::UniqueFd fd;
    std::uint64_t read_bytes = 0;
    zip_error_t error {};

    zip_int64_t refuse(core::CoreError refusal, int zip_code, int system_code)
    {
        if (!failure->has_value())
            *failure = std::move(refusal);
        zip_error_set(&error, zip_code, system_code);
        return -1;
    }

    zip_int64_t open()
    {
        errno = 0;
        core::UniqueFd opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (!opened.valid()) {
            int const code = errno;
            if (code == ELOOP)
                return refuse(core::CoreError::invalid_input(
                                  fmt::format("backup cannot follow the linked path {}", path.string())),
                              ZIP_ER_OPEN, code);
            return refuse(core::CoreError::io(path, os_error(code)), ZIP_ER_OPEN, code);
        }
        struct stat info {};
        if (::fstat(opened.get(), &info) != 0) {
            int const code = errno;
            return refuse(core::CoreError::io(path, os_error(code)), ZIP_ER_OPEN, code);
        }
        if (!S_ISREG(info.st_mode))
            return refuse(core::CoreError::invalid_input(fmt::format("{} is not a backup file", path.string())),
                          ZIP_ER_OPEN, 0);
        fd = std::move(opened);
        read_bytes = 0;
        return 0;
    }

    zip_int64_t read(void* data, zip_uint64_t length)
    {
        // One byte past the limit is enough to know the file outgrew it.
        auto const room = limit - std::min(limit, read_bytes) + 1;
        auto const wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, room));
        ssize_t got = 0;
        do {
            got = ::read(fd.get(), data, wanted);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            int const code = errno;
            return refuse(core::CoreError::io(path, os_error(code)), ZIP_ER_READ, code);
        }
        read_bytes += static_cast<std::uint64_t>(got);
        if (read_bytes > limit)
            return refuse(core::CoreError::invalid_input(over_limit), ZIP_ER_READ, 0);
        return got;
    }

    zip_int64_t stat(void* data, zip_uint64_t length)
    {
        auto* out = static_cast<zip_stat_t*>(data);
        if (length < sizeof(zip_stat_t))
            return refuse(core::CoreError::other("zip stat buffer too small"), ZIP_ER_INVAL, 0);
        zip_stat_init(out);
        struct stat info {};
        // The size decides whether the entry needs zip64; the open checks the kind again.
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            out->size = static_cast<zip_uint64_t>(info.st_size);
            out->valid |= ZIP_STAT_SIZE;
        }
        return sizeof(zip_stat_t);
    }

    static zip_int64_t callback(void* self_data, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        auto* self = static_cast<UnlinkedFile*>(self_data);
        switch (command) {
        case ZIP_SOURCE_OPEN: return self->open();
        case ZIP_SOURCE_READ: return self->read(data, length);
        case ZIP_SOURCE_CLOSE: self->fd.reset(); return 0;
        case ZIP_SOURCE_STAT: return self->stat(data, length);
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&self->error, data, length);
        case ZIP_SOURCE_FREE:
            zip_error_fini(&self->error);
            delete self;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default: zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0); return -1;
        }
    }
};

} // namespace

ZipWriter::ZipWriter(std::unique_ptr<State> state) : m_state(std::move(state)) { }
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

fs::path ZipWriter::temporary_path(fs::path const& dest)
{
    auto temporary = dest;
    return temporary.replace_extension("zip.part");
}

Result<ZipWriter> ZipWriter::create(fs::path const& dest)
{
    auto state = std::make_unique<State>();
    state->dest = dest;
    state->temporary = temporary_path(dest);
    state->held = ORVANE_TRY(hold_temporary(state->temporary));
    state->output.fd = state->held.get();
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* output = zip_source_function_create(&ArchiveFile::callback, &state->output, &error);
    if (output != nullptr) {
        state->archive = zip_open_from_source(output, ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (state->archive == nullptr)
            zip_source_free(output);
    }
    if (state->archive == nullptr) {
        auto failure = core::CoreError::io(state->temporary, os_error(zip_error_code_system(&error)));
        zip_error_fini(&error);
        return fail(std::move(failure));
    }
    zip_error_fini(&error);
    return ZipWriter(std::move(state));
}

Status ZipWriter::add_folder(std::string const& name)
{
    // libzip writes the folder entry as the name with a final "/".
    auto const index = zip_dir_add(m_state->archive, name.c_str(), ZIP_FL_ENC_UTF_8);
    if (index < 0 || zip_file_set_dostime(m_state->archive, static_cast<zip_uint64_t>(index), dos_time, dos_date, 0) != 0)
        return fail(core::CoreError::other(
            fmt::format("could not add {}/ to the archive: {}", name, zip_strerror(m_state->archive))));
    return {};
}

Status ZipWriter::add_buffer(std::string const& name, std::string_view data)
{
    return m_state->add_source(name, zip_source_buffer(m_state->archive, data.data(), data.size(), 0));
}

Status ZipWriter::add_file(std::string const& name, fs::path const& file)
{
    return m_state->add_source(name, zip_source_file(m_state->archive, file.c_str(), 0, -1));
}

Status ZipWriter::add_unlinked_file(std::string const& name, fs::path const& file, std::uint64_t limit,
                                    std::string over_limit)
{
    auto* source_state = new UnlinkedFile { .failure = &m_state->source_failure,
                                            .path = file,
                                            .limit = limit,
                                            .over_limit = std::move(over_limit),
                                            .fd = {} };
    zip_error_init(&source_state->error);
    zip_source_t* source = zip_source_function(m_state->archive, &UnlinkedFile::callback, source_state);
    if (source == nullptr) {
        zip_error_fini(&source_state->error);
        delete source_state;
    }
    return m_state->add_source(name, source);
}

void ZipWriter::set_on_renaming(std::function<void(fs::path const& temporary)> hook)
{
    m_state->on_renaming = std::move(hook);
}

Status ZipWriter::finish(std::string_view what)
{
    if (zip_close(m_state->archive) != 0) {
        if (m_state->source_failure)
            return fail(std::move(*m_state->source_failure));
        return fail(core::CoreError::other(fmt::format("{}: {}", what, zip_strerror(m_state->archive))));
    }
    m_state->archive = nullptr;
    struct stat held {};
    if (::fstat(m_state->held.get(), &held) != 0)
        return fail(core::CoreError::io(m_state->temporary, os_error(errno)));
    if (m_state->on_renaming)
        m_state->on_renaming(m_state->temporary);
    // Only the file written here stays in place.
    if (auto renamed = core::rename_held_file(held, m_state->temporary, m_state->dest); !renamed)
        return fail(std::move(renamed).error().error);
    m_state->published = true;
    return {};
}

} // namespace orvane::zip
