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
#include <cerrno>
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

// libzip writes the archive to "{path}.XXXXXX" and renames it over the path when it closes.
constexpr std::size_t libzip_temporary_suffix = 6;
// Each try after the first follows a writer that renamed the file away just as it was opened; a path that keeps
// changing under us is given up on rather than chased.
constexpr int holder_attempts = 3;

std::error_code os_error(int code)
{
    return { code != 0 ? code : EIO, std::generic_category() };
}

core::CoreError written_elsewhere(fs::path const& path)
{
    return core::CoreError::other(fmt::format("{} is already being written", path.string()));
}

// The file at `path`, which this writer holds exclusively across processes while it exists. Whoever holds it owns
// the libzip temporaries beside it, so what another holder left there can be cleared. Never through a link.
Result<core::UniqueFd> hold_path(fs::path const& path)
{
    for (int attempt = 0; attempt < holder_attempts; ++attempt) {
        auto fd = ORVANE_TRY(core::open_lock_file(path));
        // Refused rather than waited for: the other writer may take as long as its folder does to pack.
        if (ORVANE_TRY(core::lock_file_within(fd.get(), path, core::FileLockMode::Exclusive, {}))
            == core::FileLocked::No)
            return fail(written_elsewhere(path));
        // The writer that held it before may have renamed the file away meanwhile: only the file still at the
        // path counts.
        if (core::still_named(fd.get(), path))
            return fd;
    }
    return fail(written_elsewhere(path));
}

bool is_libzip_temporary(std::string_view name, std::string_view archive_name)
{
    if (name.size() != archive_name.size() + 1 + libzip_temporary_suffix || !name.starts_with(archive_name)
        || name[archive_name.size()] != '.')
        return false;
    auto const suffix = name.substr(archive_name.size() + 1);
    return std::all_of(suffix.begin(), suffix.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

// What a writer of `path` that was killed before it finished left beside it. Called while holding the path.
void remove_stale_temporaries(fs::path const& path)
{
    auto const folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    auto const archive_name = path.filename().string();
    std::vector<fs::path> stale;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        if (it->is_regular_file(kind) && !it->is_symlink(kind)
            && is_libzip_temporary(it->path().filename().string(), archive_name))
            stale.push_back(it->path());
    }
    for (auto const& file : stale)
        core::remove_ignoring_failure(file);
}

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
    fs::path path;
    core::UniqueFd held; // The archive's path, held until the writer goes, after the caller's final rename.
    zip_t* archive = nullptr; // Empty once finished.
    // The first failure a source met while finish() read it; libzip only knows that a read failed.
    std::optional<core::CoreError> source_failure;

    ~State()
    {
        if (archive == nullptr)
            return;
        zip_discard(archive);
        // Unfinished: the empty file that was held goes too, unless another writer's file stands there by now.
        if (core::still_named(held.get(), path))
            ::unlink(path.c_str());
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

Result<ZipWriter> ZipWriter::create(fs::path const& path)
{
    auto held = ORVANE_TRY(hold_path(path));
    remove_stale_temporaries(path);
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        auto const errno_code = zip_error_code_system(&error);
        zip_error_fini(&error);
        return fail(core::CoreError::io(path, os_error(errno_code)));
    }
    auto state = std::make_unique<State>();
    state->path = path;
    state->held = std::move(held);
    state->archive = archive;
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

Status ZipWriter::finish(std::string_view what)
{
    if (zip_close(m_state->archive) != 0) {
        if (m_state->source_failure)
            return fail(std::move(*m_state->source_failure));
        return fail(core::CoreError::other(fmt::format("{}: {}", what, zip_strerror(m_state->archive))));
    }
    m_state->archive = nullptr;
    return {};
}

} // namespace orvane::zip
