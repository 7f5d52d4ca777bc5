/*
 * Records an installation and finds it again later. The manifest in the folder is read through
 * read_manifest_document, which accepts it whole or not at all; the ownership test and the file
 * list both build on that. The uninstall entry is stored through the key store and tells where the
 * folder is. find_installation joins the two marks: the entry or the running program suggests a
 * folder, and read_manifest decides whether it counts.
 */
#include "engine/manifest.hpp"

#include "engine/key_store.hpp"
#include "engine/setup_files.hpp"
#include "engine/setup_paths.hpp"

#include <orvane/core/ascii_case.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <set>

namespace orvane::setup {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view installer_name = "orvane-setup";
constexpr std::size_t max_manifest_bytes = 64 << 10;

std::uint64_t seconds_now()
{
    auto const seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    // A clock set before 1970 gives 0; a plain cast would turn the negative count into a huge
    // number.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

bool holds_regular_file(fs::path const& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool is_u32(json::Value const* value)
{
    // The kind is tested before as_unsigned is called. 4294967295 passes, 4294967296 does not.
    return value != nullptr && value->is_number() && value->number_kind() == json::NumberKind::Unsigned
           && value->as_unsigned() <= std::numeric_limits<std::uint32_t>::max();
}

bool is_u64(json::Value const* value)
{
    return value != nullptr && value->is_number() && value->number_kind() == json::NumberKind::Unsigned;
}

bool is_text(json::Value const* value)
{
    return value != nullptr && value->is_string();
}

// The folder's manifest when it reads whole: an object without repeated keys, with every field of the right type.
std::optional<json::Value> read_manifest_document(fs::path const& folder)
{
    auto bytes = core::read_document_file(folder / manifest_file_name, max_manifest_bytes);
    if (!bytes)
        return std::nullopt;
    auto parsed = json::parse(*bytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    json::Value const& manifest = *parsed;
    // The views point into `parsed`, which stays unchanged while keys are being collected.
    std::set<std::string_view> keys;
    for (auto const& member : manifest.members()) {
        if (!keys.insert(member.key).second)
            return std::nullopt;
    }
    // "files" is not required here, so a manifest without a list still identifies the product;
    // installed_files makes its own check. The schema is tested for its type, not its value.
    if (!is_u32(manifest.find("schema")) || !is_text(manifest.find("product")) || !is_text(manifest.find("version"))
        || !is_text(manifest.find("installer")) || !is_u64(manifest.find("installedAt")))
        return std::nullopt;
    return std::move(*parsed);
}

// The manifest's verdict, or nothing when it cannot be read or lacks a field of the right type.
std::optional<bool> manifest_names_product(fs::path const& folder)
{
    auto const manifest = read_manifest_document(folder);
    if (!manifest)
        return std::nullopt;
    // The lookups need no null check, because read_manifest_document returns only manifests in
    // which both fields exist and are text.
    return manifest->find("installer")->as_string() == installer_name
           && manifest->find("product")->as_string() == product_name;
}

// An install writes a handful of files; a longer list is no list of ours.
constexpr std::size_t max_listed_files = 64;

// Only a plain name inside the folder: a list edited to name "../x" or "/etc/x" must not reach beyond it.
bool is_plain_file_name(std::string const& name)
{
    // A null character is refused because the system calls end a path there: a name with one in
    // the middle would reach a different file than the one listed.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
           && name.find('\0') == std::string::npos;
}

std::uint32_t estimated_size_kib(fs::path const& launcher)
{
    std::error_code error;
    auto const bytes = fs::file_size(launcher, error);
    if (error)
        return 0;
    // Rounds down, so 2,500 bytes count as 2, and caps the result at the 32-bit maximum instead of
    // wrapping. A launcher that cannot be measured counts as 0.
    auto const kib = bytes / 1024;
    return kib > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                          : static_cast<std::uint32_t>(kib);
}

} // namespace

std::string manifest_text(std::uint64_t installed_at, std::vector<std::string> const& files)
{
    // read_manifest_document demands the first five fields with these types. Renaming or dropping
    // one here would make a fresh manifest unreadable to this same code.
    json::Writer writer(json::Layout::Pretty);
    writer.begin_object();
    writer.key("schema");
    writer.number(std::uint64_t{ 1 });
    writer.key("product");
    writer.string(product_name);
    writer.key("version");
    writer.string(setup_version());
    writer.key("installer");
    writer.string(installer_name);
    writer.key("installedAt");
    writer.number(installed_at);
    writer.key("files");
    writer.begin_array();
    for (auto const& file : files)
        writer.string(file);
    writer.end_array();
    writer.end_object();
    return writer.take();
}

SetupStatus write_manifest(fs::path const& folder, std::vector<std::string> files)
{
    // The old manifest has to be read before the write below replaces it. With new names {a, b}
    // and earlier names {a, c} the result is {a, b, c}. An old manifest that gives no list adds
    // nothing.
    for (auto const& earlier : installed_files(folder).value_or(std::vector<std::string>()))
        if (std::find(files.begin(), files.end(), earlier) == files.end())
            files.push_back(earlier);
    return write_file_replacing(folder / manifest_file_name, manifest_text(seconds_now(), files), FileKind::Data);
}

std::optional<std::vector<std::string>> installed_files(fs::path const& folder)
{
    auto const manifest = read_manifest_document(folder);
    if (!manifest)
        return std::nullopt;
    auto const* listed = manifest->find("files");
    if (listed == nullptr || !listed->is_array() || listed->items().size() > max_listed_files)
        return std::nullopt;
    std::vector<std::string> files;
    for (auto const& item : listed->items()) {
        // One bad name rejects the whole list instead of being skipped, so a caller never gets a
        // partly trusted selection.
        if (!item.is_string() || !is_plain_file_name(item.as_string()))
            return std::nullopt;
        files.push_back(item.as_string());
    }
    return files;
}

bool read_manifest(fs::path const& folder)
{
    // A manifest that can be read settles the matter even when the answer is no; the folder-name
    // fallback below applies only when there is no verdict.
    if (auto const verdict = manifest_names_product(folder))
        return *verdict;
    // A trailing slash leaves filename() empty: "/opt/Orvane Launcher/" has the parent path
    // "/opt/Orvane Launcher", whose filename is the name wanted.
    std::string const name = folder.filename().empty() ? folder.parent_path().filename().string()
                                                       : folder.filename().string();
    return holds_regular_file(folder / uninstaller_file_name) && holds_regular_file(folder / launcher_file_name)
           && core::equals_ignoring_ascii_case(name, product_name);
}

SetupStatus register_uninstall_entry(fs::path const& folder, fs::path const& launcher, fs::path const& uninstaller)
{
    auto const entry = uninstall_entry_path();
    if (!entry)
        return tl::unexpected(std::string("could not open the uninstall entry: neither XDG_CONFIG_HOME nor HOME is set"));
    // The quotes keep a path with blanks together as one argument. They stay balanced for folders
    // chosen through install_to, since validate_install_dir refuses a double quote.
    std::string const quoted_uninstaller = fmt::format("\"{}\"", display_path(uninstaller));
    // write_key_values overwrites these names and keeps any others, so installing again updates
    // the entry in place.
    return write_key_values(*entry, {
        { "DisplayName", std::string(product_name) },
        { "DisplayVersion", std::string(setup_version()) },
        { "Publisher", std::string("Orvane") },
        { "InstallLocation", display_path(folder) },
        { "DisplayIcon", display_path(launcher) + ",0" },
        { "UninstallString", quoted_uninstaller + " --uninstall" },
        { "QuietUninstallString", quoted_uninstaller + " --uninstall --silent" },
        { "NoModify", std::uint32_t{ 1 } },
        { "NoRepair", std::uint32_t{ 1 } },
        { "EstimatedSize", estimated_size_kib(launcher) },
    });
}

std::optional<InstallLocation> read_install_location()
{
    auto const entry = uninstall_entry_path();
    if (!entry)
        return std::nullopt;
    auto folder = read_key_text(*entry, "InstallLocation");
    // An entry that outlived its launcher is treated as no installation.
    if (!folder || !holds_regular_file(fs::path(*folder) / launcher_file_name))
        return std::nullopt;
    return InstallLocation{ .folder = *folder,
                            .version = read_key_text(*entry, "DisplayVersion").value_or("unknown") };
}

std::optional<fs::path> find_installation()
{
    // The manifest alone marks the recorded folder as ours: an uninstall must still find an installation whose
    // launcher is gone or has become something else, and say what it could not remove.
    auto const entry = uninstall_entry_path();
    auto const recorded = entry ? read_key_text(*entry, "InstallLocation") : std::nullopt;
    // A recorded folder that no longer passes does not end the search; the running program's own
    // folder is tried next. That lets the uninstaller copy in an installation find it even without
    // an uninstall entry.
    if (recorded && read_manifest(*recorded))
        return fs::path(*recorded);
    auto const program = running_program_path();
    if (!program || !program->has_parent_path())
        return std::nullopt;
    fs::path const folder = program->parent_path();
    if (read_manifest(folder))
        return folder;
    return std::nullopt;
}

} // namespace orvane::setup
