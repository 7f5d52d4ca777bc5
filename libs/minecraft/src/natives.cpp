#include <orvane/minecraft/natives.hpp>
#include <orvane/minecraft/zip_reading.hpp>

#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/unique_fd.hpp>
#include <orvane/minecraft/version_paths.hpp>

#include <fmt/format.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace orvane::minecraft {

namespace {

namespace fs = std::filesystem;

std::error_code last_os_error()
{
    return { errno != 0 ? errno : EIO, std::generic_category() };
}

constexpr std::string_view signature_folder = "META-INF/";

std::string open_error_text(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

Result<ZipArchive> open_archive(fs::path const& file)
{
    int code = 0;
    ZipArchive archive(zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!archive)
        return fail(core::CoreError::invalid_input(
            fmt::format("{} is not a readable archive: {}", file.string(), open_error_text(code))));
    return archive;
}

bool skipped(std::string_view name, NativeArtifact const& native)
{
    if (name.ends_with('/') || name.ends_with('\\') || name.starts_with(signature_folder))
        return true;
    return std::any_of(native.exclude.begin(), native.exclude.end(),
                       [name](std::string const& prefix) { return name.starts_with(prefix); });
}

void remove_ignoring_failure(fs::path const& file)
{
    std::error_code ignored;
    fs::remove(file, ignored);
}

// What the archives of one version have unpacked so far, against the limits.
struct Totals {
    std::uint64_t written = 0;
};

// Writes the entry to a temporary sibling and renames it into place, so a cut-off unpack never leaves a short
// library under the name the game loads. The temporary of an earlier cut-off run is replaced.
Status copy_entry(zip_t* archive, zip_uint64_t index, std::string_view name, fs::path const& dest,
                  NativesLimits const& limits, Totals& totals)
{
    ORVANE_TRY(core::create_folders(dest.parent_path()));
    ZipEntry entry(zip_fopen_index(archive, index, 0));
    if (!entry)
        return fail(core::CoreError::invalid_input(
            fmt::format("unreadable zip entry: {}", zip_strerror(archive))));
    auto temporary = dest;
    temporary += ".unpacking";
    remove_ignoring_failure(temporary);
    errno = 0;
    core::UniqueFd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out.valid())
        return fail(core::CoreError::io(temporary, last_os_error()));
    auto failed = [&](core::CoreError error) {
        out.reset();
        remove_ignoring_failure(temporary);
        return fail(std::move(error));
    };
    core::FdWriter writer(out.get(), temporary);
    std::array<char, 64 * 1024> buffer {};
    std::uint64_t copied = 0;
    for (;;) {
        auto const read = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (read < 0)
            return failed(core::CoreError::invalid_input(
                fmt::format("unreadable zip entry: {}", zip_file_strerror(entry.get()))));
        if (read == 0)
            break;
        // Counted as read, not as the archive declares: a hostile entry may declare any size.
        copied += static_cast<std::uint64_t>(read);
        totals.written += static_cast<std::uint64_t>(read);
        if (copied > limits.max_entry_bytes)
            return failed(core::CoreError::invalid_input(fmt::format("{} is larger than the per-file limit", name)));
        if (totals.written > limits.max_total_bytes)
            return failed(core::CoreError::invalid_input("the natives archives expand beyond the size limit"));
        if (auto written = writer.write(std::string_view(buffer.data(), static_cast<std::size_t>(read))); !written)
            return failed(std::move(written).error());
    }
    if (::close(out.release()) != 0)
        return failed(core::CoreError::io(temporary, last_os_error()));
    std::error_code error;
    fs::rename(temporary, dest, error);
    if (error) {
        remove_ignoring_failure(temporary);
        return fail(core::CoreError::io(dest, error));
    }
    return {};
}

Status extract_archive(fs::path const& file, NativeArtifact const& native, fs::path const& folder,
                       NativesLimits const& limits, Totals& totals)
{
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return fail(core::CoreError::not_found(fmt::format("native archive {} was not downloaded", file.string())));
    auto const archive = ORVANE_TRY(open_archive(file));
    auto const count = zip_get_num_entries(archive.get(), 0);
    if (count < 0 || static_cast<std::uint64_t>(count) > limits.max_entries)
        return fail(core::CoreError::invalid_input(fmt::format("{} has too many entries", file.string())));
    for (zip_int64_t index = 0; index < count; ++index) {
        auto const at = static_cast<zip_uint64_t>(index);
        char const* raw_name = zip_get_name(archive.get(), at, ZIP_FL_ENC_GUESS);
        if (raw_name == nullptr)
            return fail(core::CoreError::invalid_input(fmt::format("{} contains an entry with an unreadable name: {}",
                                                                   file.string(), zip_strerror(archive.get()))));
        std::string_view const name(raw_name);
        if (skipped(name, native))
            continue;
        // Entry names come from the download: safe_join keeps "../" and absolute names inside the folder.
        auto const dest = ORVANE_TRY(core::safe_join(folder, name));
        ORVANE_TRY(copy_entry(archive.get(), at, name, dest, limits, totals));
    }
    return {};
}

} // namespace

Status extract_natives(core::DataLayout const& layout, std::string_view version_id,
                       std::vector<NativeArtifact> const& natives, NativesLimits limits)
{
    auto const folder = ORVANE_TRY(natives_dir(layout, version_id));
    auto const marker = ORVANE_TRY(natives_incomplete_marker(layout, version_id));
    ORVANE_TRY(core::create_folders(folder));
    // Stands until every archive is unpacked: a run cut off in between leaves the version not installed.
    ORVANE_TRY(core::write_file_bytes(marker, ""));
    auto const libraries = layout.libraries_dir();
    Totals totals;
    for (auto const& native : natives) {
        auto const file = ORVANE_TRY(core::safe_join(libraries, native.path));
        ORVANE_TRY(extract_archive(file, native, folder, limits, totals));
    }
    std::error_code error;
    if (!fs::remove(marker, error) && error)
        return fail(core::CoreError::io(marker, error));
    return {};
}

} // namespace orvane::minecraft
