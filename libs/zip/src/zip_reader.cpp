#include <orvane/zip/zip_reader.hpp>

#include "archive_extent.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/core/unique_fd.hpp>

#include <fmt/format.h>
#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

namespace orvane::zip {

namespace fs = std::filesystem;
using core::CoreError;

namespace {

struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using OpenEntry = std::unique_ptr<zip_file_t, EntryCloser>;

std::error_code os_error()
{
    return { errno != 0 ? errno : EIO, std::generic_category() };
}

// Why libzip refused the archive. An archive cut short, or missing a zip64 field, is named as such: libzip's code
// for it names no cause, or a wrong one ("No such file"). Otherwise libzip's words, with the system's error that
// libzip left in errno (`system_error`), not whatever errno holds by the time the text is made.
std::string refusal_text(core::RegularFile const& file, int code, int system_error)
{
    if (auto fault = detail::records_fault(file.fd.get(), file.size))
        return std::move(*fault);
    zip_error_t error;
    zip_error_init(&error);
    zip_error_set(&error, code, system_error);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

CoreError unreadable_entry(char const* why)
{
    return CoreError::invalid_input(fmt::format("unreadable zip entry: {}", why));
}

std::uint64_t declared_size(zip_stat_t const& stat)
{
    return (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0;
}

// An entry opened for reading, with what the central directory declares for it.
struct OpenedEntry {
    OpenEntry file;
    std::string name;
    std::uint64_t declared_size = 0;
};

// Copies the entry, stopping one byte past `limit`. Nothing past the entry's declared size is passed on: the sizes
// are what callers weigh against the disk and their limits before unpacking, so an entry that holds more is
// refused as soon as it passes its size, not once it has filled the disk.
Result<std::uint64_t> copy_open_entry(OpenedEntry const& entry, std::uint64_t limit, core::ByteWriter& out)
{
    auto const bound = std::min(limit, entry.declared_size);
    std::array<char, 64 * 1024> buffer {};
    std::uint64_t copied = 0;
    while (copied <= bound) {
        // One byte past the bound is enough to know the entry is larger.
        auto const room = bound - copied;
        auto const wanted = room >= buffer.size() ? buffer.size() : room + 1;
        auto const read = zip_fread(entry.file.get(), buffer.data(), wanted);
        if (read < 0)
            return fail(unreadable_entry(zip_file_strerror(entry.file.get())));
        if (read == 0)
            break;
        auto const total = copied + static_cast<std::uint64_t>(read);
        if (total > entry.declared_size)
            return fail(CoreError::invalid_input(fmt::format(
                "the zip entry {} holds more than the {} bytes it declares", entry.name, entry.declared_size)));
        ORVANE_TRY(out.write(std::string_view(buffer.data(), static_cast<std::size_t>(read))));
        copied = total;
    }
    return copied;
}

class StringWriter final : public core::ByteWriter {
public:
    explicit StringWriter(std::string& text) : m_text(text) { }
    [[nodiscard]] Status write(std::string_view bytes) override
    {
        m_text.append(bytes);
        return {};
    }

private:
    std::string& m_text;
};

int open_flags(ExistingFile existing)
{
    int const flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    return existing == ExistingFile::Truncate ? flags | O_TRUNC : flags | O_EXCL;
}

// Unpacks over `dest` through a temporary of its own: two programs may unpack the same file at once. An entry over
// `limit` is not unpacked and its size is returned, as for the other modes.
Result<std::uint64_t> unpack_replacing(OpenedEntry const& entry, fs::path const& dest, std::uint64_t limit)
{
    Result<std::uint64_t> copied = 0;
    auto const fill = [&](int fd, fs::path const& temporary) -> Status {
        core::FdWriter writer(fd, temporary);
        copied = copy_open_entry(entry, limit, writer);
        if (copied && *copied <= limit)
            return {};
        return fail(copied ? CoreError::cancelled() : copied.error());
    };
    auto replaced = core::replace_file_atomically(dest, core::document_mode, core::Privacy::Ordinary, fill);
    if (replaced || !copied || *copied > limit)
        return copied;
    return fail(std::move(replaced).error().error);
}

} // namespace

bool ZipEntry::is_folder() const
{
    return name.ends_with('/') || name.ends_with('\\');
}

// Opened for reading only: discarded at the end, never written back.
struct ZipReader::Archive {
    zip_t* handle = nullptr;

    explicit Archive(zip_t* opened) : handle(opened) { }
    Archive(Archive const&) = delete;
    Archive& operator=(Archive const&) = delete;
    ~Archive() { zip_discard(handle); }

    Result<OpenedEntry> open_entry(std::uint64_t index) const
    {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(handle, index, ZIP_FL_ENC_GUESS, &stat) != 0 || stat.name == nullptr)
            return fail(unreadable_entry(zip_strerror(handle)));
        OpenEntry file(zip_fopen_index(handle, index, 0));
        if (!file)
            return fail(unreadable_entry(zip_strerror(handle)));
        return OpenedEntry { .file = std::move(file), .name = stat.name, .declared_size = declared_size(stat) };
    }
};

ZipReader::ZipReader(std::unique_ptr<Archive> archive) : m_archive(std::move(archive)) { }
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

Result<ZipReader> ZipReader::open(fs::path const& path, std::string_view not_zip, ZipCheck check)
{
    // Opened here rather than by libzip: a FIFO or a device chosen in its place must not hang the reader.
    auto file = ORVANE_TRY(core::open_regular_file(path));
    int code = 0;
    errno = 0;
    zip_t* archive = zip_fdopen(file.fd.get(), check == ZipCheck::Strict ? ZIP_CHECKCONS : 0, &code);
    if (archive == nullptr) {
        auto const system_error = errno;
        return fail(CoreError::invalid_input(fmt::format("{}: {}", not_zip, refusal_text(file, code, system_error))));
    }
    (void)file.fd.release(); // libzip closes it with the archive.
    return ZipReader(std::make_unique<Archive>(archive));
}

std::uint64_t ZipReader::entry_count() const
{
    return static_cast<std::uint64_t>(std::max<zip_int64_t>(zip_get_num_entries(m_archive->handle, 0), 0));
}

Result<std::vector<ZipEntry>> ZipReader::entries() const
{
    auto const count = entry_count();
    std::vector<ZipEntry> listed;
    listed.reserve(count);
    for (std::uint64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(m_archive->handle, index, ZIP_FL_ENC_GUESS, &stat) != 0 || stat.name == nullptr)
            return fail(unreadable_entry(zip_strerror(m_archive->handle)));
        listed.push_back({ .index = index,
                           .name = stat.name,
                           .declared_size = declared_size(stat) });
    }
    return listed;
}

std::optional<std::uint64_t> ZipReader::find(std::string_view name) const
{
    auto const index = zip_name_locate(m_archive->handle, std::string(name).c_str(), ZIP_FL_ENC_RAW);
    if (index < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(index);
}

Result<std::uint64_t> ZipReader::copy_entry(std::uint64_t index, std::uint64_t limit, core::ByteWriter& out)
{
    auto const entry = ORVANE_TRY(m_archive->open_entry(index));
    return copy_open_entry(entry, limit, out);
}

Result<std::string> ZipReader::read_entry(std::uint64_t index, std::uint64_t limit)
{
    std::string text;
    StringWriter writer(text);
    ORVANE_TRY(copy_entry(index, limit, writer));
    return text;
}

Result<std::uint64_t> ZipReader::unpack_entry(std::uint64_t index, fs::path const& folder, std::string_view name,
                                              std::uint64_t limit, ExistingFile existing)
{
    // Entry names come from outside: safe_join keeps "../" and absolute names inside the folder.
    auto const dest = ORVANE_TRY(core::safe_join(folder, name));
    auto const entry = ORVANE_TRY(m_archive->open_entry(index));
    ORVANE_TRY(core::create_folders(dest.parent_path()));
    if (existing == ExistingFile::Replace)
        return unpack_replacing(entry, dest, limit);
    errno = 0;
    core::UniqueFd out(::open(dest.c_str(), open_flags(existing), 0644));
    if (!out.valid())
        return fail(CoreError::io(dest, os_error()));
    auto const discard = [&](Result<std::uint64_t> outcome) {
        out.reset();
        core::remove_ignoring_failure(dest);
        return outcome;
    };
    core::FdWriter writer(out.get(), dest);
    auto const copied = copy_open_entry(entry, limit, writer);
    if (!copied || *copied > limit)
        return discard(copied);
    errno = 0;
    if (::close(out.release()) != 0)
        return discard(fail(CoreError::io(dest, os_error())));
    return copied;
}

} // namespace orvane::zip
