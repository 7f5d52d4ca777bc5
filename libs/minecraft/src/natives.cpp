#include <orvane/minecraft/natives.hpp>

#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/minecraft/version_paths.hpp>

#include <fmt/format.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <memory>

namespace orvane::minecraft {

namespace {

namespace fs = std::filesystem;

std::error_code last_os_error()
{
    return { errno != 0 ? errno : EIO, std::generic_category() };
}

constexpr std::string_view signature_folder = "META-INF/";

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

std::string open_error_text(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

Result<Archive> open_archive(fs::path const& file)
{
    int code = 0;
    Archive archive(zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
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

Status copy_entry(zip_t* archive, zip_uint64_t index, fs::path const& dest)
{
    ORVANE_TRY(core::create_folders(dest.parent_path()));
    Entry entry(zip_fopen_index(archive, index, 0));
    if (!entry)
        return fail(core::CoreError::invalid_input(
            fmt::format("unreadable zip entry: {}", zip_strerror(archive))));
    errno = 0;
    std::ofstream out(dest, std::ios::binary | std::ios::trunc);
    if (!out)
        return fail(core::CoreError::io(dest, last_os_error()));
    std::array<char, 64 * 1024> buffer {};
    for (;;) {
        auto const read = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (read < 0)
            return fail(core::CoreError::invalid_input(
                fmt::format("unreadable zip entry: {}", zip_file_strerror(entry.get()))));
        if (read == 0)
            break;
        if (!out.write(buffer.data(), read))
            return fail(core::CoreError::io(dest, last_os_error()));
    }
    if (!out.flush())
        return fail(core::CoreError::io(dest, last_os_error()));
    return {};
}

Status extract_archive(fs::path const& file, NativeArtifact const& native, fs::path const& folder)
{
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return fail(core::CoreError::not_found(fmt::format("native archive {} was not downloaded", file.string())));
    auto const archive = ORVANE_TRY(open_archive(file));
    auto const count = zip_get_num_entries(archive.get(), 0);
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
        ORVANE_TRY(copy_entry(archive.get(), at, dest));
    }
    return {};
}

} // namespace

Status extract_natives(core::DataLayout const& layout, std::string_view version_id,
                       std::vector<NativeArtifact> const& natives)
{
    auto const folder = ORVANE_TRY(natives_dir(layout, version_id));
    ORVANE_TRY(core::create_folders(folder));
    auto const libraries = layout.libraries_dir();
    for (auto const& native : natives) {
        auto const file = ORVANE_TRY(core::safe_join(libraries, native.path));
        ORVANE_TRY(extract_archive(file, native, folder));
    }
    return {};
}

} // namespace orvane::minecraft
