/*
 * Keeps the version documents and asset indexes under the data folder: reads and saves them, lists
 * the installed version folders and creates the launcher profiles file. Paths made from an id come
 * from the version_paths functions, which refuse ids that are not a single path component. The two
 * public asset index readers share read_asset_index and differ only in whether the published SHA-1
 * must match.
 */
#include <orvane/minecraft/version_documents.hpp>

#include <orvane/core/digest.hpp>
#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/folder_walk.hpp>
#include <orvane/minecraft/version_paths.hpp>

#include <fmt/format.h>

namespace orvane::minecraft {

namespace fs = std::filesystem;

// A parse failure is wrapped so that the message names the file; a read failure is passed on
// unchanged.
Result<VersionJson> read_version_json(fs::path const& file)
{
    auto const bytes = ORVANE_TRY(core::read_document_file(file));
    auto document = parse_version_json(bytes);
    if (!document)
        return fail(core::CoreError::invalid_input(
            fmt::format("{} is not a valid version document: {}", file.string(), document.error().text())));
    return std::move(*document);
}

Result<fs::path> save_version_document(core::DataLayout const& layout, std::string_view version_id,
                                       VersionJson const& document)
{
    auto const target = ORVANE_TRY(version_json_path(layout, version_id));
    // For a new version its folder does not exist yet, and the write below needs it.
    ORVANE_TRY(core::create_folders(target.parent_path()));
    ORVANE_TRY(core::replace_file_if_changed(target, write_version_json(document)));
    return target;
}

std::set<std::string> list_version_folders(core::DataLayout const& layout)
{
    std::set<std::string> names;
    std::error_code ec;
    // An error ends the loop instead of throwing: a missing versions folder gives an empty set,
    // and a failure partway gives the names found until then.
    for (fs::directory_iterator it(layout.versions_dir(), ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, so an entry whose type cannot be read is skipped without ending the
        // listing.
        std::error_code kind_error;
        if (it->is_directory(kind_error))
            names.insert(it->path().filename().string());
    }
    return names;
}

std::uint64_t count_files_recursive(fs::path const& folder)
{
    std::uint64_t count = 0;
    auto const walked = core::walk_folder(folder, [&count](core::WalkEntry const& entry) -> Status {
        if (entry.kind == core::WalkEntryKind::File)
            ++count;
        return {};
    });
    // A walk that fails gives 0, not the part counted so far, so 0 does not prove that the folder
    // is empty.
    return walked ? count : 0;
}

Status ensure_launcher_profiles(core::DataLayout const& layout)
{
    auto const file = layout.versions_dir().parent_path() / "launcher_profiles.json";
    // Whatever stands at the name is the player's or an installer's, a link too: it is kept, never written through.
    auto created = core::create_file(file, "{\n  \"profiles\": {},\n  \"settings\": {},\n  \"version\": 3\n}");
    // An existing file counts as success, which makes repeated calls harmless; other errors reach
    // the caller.
    if (!created && created.error().kind() == core::ErrorKind::AlreadyExists)
        return {};
    return created;
}

namespace {

enum class IndexCheck { None, PublishedSha1 };

Result<std::optional<AssetIndex>> read_asset_index(core::DataLayout const& layout, AssetIndexRef const& ref,
                                                   IndexCheck check)
{
    // With no published digest there is nothing to compare with, so a checked read gives no index,
    // even if the file exists.
    if (check == IndexCheck::PublishedSha1 && !ref.sha1)
        return std::optional<AssetIndex> {};
    auto const file = ORVANE_TRY(asset_index_path(layout, ref.id));
    std::error_code ec;
    // A missing index is an empty result, not an error, so callers can tell it from one that
    // cannot be parsed.
    if (!fs::exists(file, ec))
        return std::optional<AssetIndex> {};
    auto const bytes = ORVANE_TRY(core::read_document_file(file));
    if (check == IndexCheck::PublishedSha1) {
        auto digest = ORVANE_TRY(core::DigestStream::start(core::DigestKind::Sha1));
        // The digest covers the same bytes that are parsed below, so the file cannot change
        // between check and use.
        ORVANE_TRY(digest.add(bytes));
        // A file that does not match is treated like a missing one, not as a failure.
        if (!digest.verify(file, *ref.sha1))
            return std::optional<AssetIndex> {};
    }
    auto index = parse_asset_index(bytes);
    if (!index)
        return fail(core::CoreError::invalid_input(
            fmt::format("the asset index {} is unreadable: {}", ref.id, index.error().text())));
    return std::optional<AssetIndex>(std::move(*index));
}

} // namespace

Result<std::optional<AssetIndex>> read_installed_asset_index(core::DataLayout const& layout, AssetIndexRef const& ref)
{
    return read_asset_index(layout, ref, IndexCheck::None);
}

Result<std::optional<AssetIndex>> read_verified_asset_index(core::DataLayout const& layout, AssetIndexRef const& ref)
{
    return read_asset_index(layout, ref, IndexCheck::PublishedSha1);
}

std::string version_type_or_release(std::optional<std::string> const& type)
{
    return type.value_or("release");
}

} // namespace orvane::minecraft
