/*
 * Unpacks the native archives of one version into that version's natives folder. extract_natives
 * puts down a marker file, runs extract_archive on each archive in list order, and removes the
 * marker only after the last one succeeds. A failure returns early and leaves the marker standing,
 * along with whatever was already unpacked.
 */
#include <orvane/minecraft/natives.hpp>

#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/minecraft/version_paths.hpp>
#include <orvane/zip/zip_reader.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace orvane::minecraft {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view signature_folder = "META-INF/";

// Exclusions are case-sensitive name prefixes, so "foo/" leaves out everything below that folder.
// Folder entries need no unpacking of their own.
bool skipped(zip::ZipEntry const& entry, NativeArtifact const& native)
{
    if (entry.is_folder() || entry.name.starts_with(signature_folder))
        return true;
    return std::any_of(native.exclude.begin(), native.exclude.end(),
                       [&](std::string const& prefix) { return entry.name.starts_with(prefix); });
}

// Each entry is renamed into place whole, so a cut-off unpack never leaves a short library under the name the
// game loads.
Status extract_archive(fs::path const& file, NativeArtifact const& native, fs::path const& folder,
                       core::UnpackLimits const& limits, core::UnpackBudget& budget)
{
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return fail(core::CoreError::not_found(fmt::format("native archive {} was not downloaded", file.string())));
    auto archive = ORVANE_TRY(
        zip::ZipReader::open(file, fmt::format("{} is not a readable archive", file.string()), zip::ZipCheck::Strict));
    // This limit holds for each archive separately, while the size budget is shared by all of
    // them.
    if (archive.entry_count() > limits.max_entries)
        return fail(core::CoreError::invalid_input(fmt::format("{} has too many entries", file.string())));
    for (auto const& entry : ORVANE_TRY(archive.entries())) {
        if (skipped(entry, native))
            continue;
        // The allowance is asked for again at each entry because the count below changes the
        // budget. With Replace, a later archive wins when two hold the same name, and a repeated
        // run can overwrite earlier files.
        auto const copied = ORVANE_TRY(
            archive.unpack_entry(entry.index, folder, entry.name, budget.allowance(), zip::ExistingFile::Replace));
        ORVANE_TRY(budget.count(entry.name, copied));
    }
    return {};
}

} // namespace

Status extract_natives(core::DataLayout const& layout, std::string_view version_id,
                       std::vector<NativeArtifact> const& natives, core::UnpackLimits const& limits)
{
    auto const folder = ORVANE_TRY(natives_dir(layout, version_id));
    auto const marker = ORVANE_TRY(natives_incomplete_marker(layout, version_id));
    // The marker lies beside this folder, inside the version's folder, which must exist before the
    // marker can be written.
    ORVANE_TRY(core::create_folders(folder));
    // Stands until every archive is unpacked: a run cut off in between leaves the version not installed.
    ORVANE_TRY(core::replace_file(marker, ""));
    auto const libraries = layout.libraries_dir();
    core::UnpackBudget budget(limits, "the natives archives expand beyond the size limit");
    for (auto const& native : natives) {
        auto const file = ORVANE_TRY(core::safe_join(libraries, native.path));
        ORVANE_TRY(extract_archive(file, native, folder, limits, budget));
    }
    std::error_code error;
    // remove returns false without an error when the marker is already gone, which is fine; only a
    // real error fails the call.
    if (!fs::remove(marker, error) && error)
        return fail(core::CoreError::io(marker, error));
    return {};
}

} // namespace orvane::minecraft
