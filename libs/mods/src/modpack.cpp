/*
 * Reads modpack archives of two formats into one Modpack, judges the paths and sources they name,
 * unpacks the bundled files into an instance, and packs an instance into a new archive.
 * open_modpack_archive tells the format by the manifest inside and returns the prefixes that
 * extract_overrides needs; that function opens the archive again. Paths pass
 * reject_instance_metadata when a pack is read, unpacked or written. Opening a pack does not judge
 * its download sources, so validate_pack_mod has to run before files are fetched.
 */
#include <orvane/mods/modpack.hpp>

#include <orvane/core/ascii_case.hpp>
#include <orvane/core/digest.hpp>
#include <orvane/core/disk_space.hpp>
#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/log.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/net/url.hpp>
#include <orvane/zip/zip_reader.hpp>
#include <orvane/zip/zip_writer.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <set>

namespace orvane::mods {

namespace fs = std::filesystem;
using core::CoreError;

namespace {

// Bytes of the whole path; reject_instance_metadata also holds each part to the shorter limit for
// file names.
constexpr std::size_t max_pack_path_bytes = 1024;
// 4 MiB, that is 4 * 1024 * 1024.
constexpr std::uint64_t max_manifest_bytes = 4194304;
// The catalogue's file host, the two code hosts and the first one's file hosts; nothing else serves pack files.
constexpr std::array<std::string_view, 7> allowed_pack_hosts {
    "cdn.modrinth.com",          "github.com",
    "gitlab.com",                "codeload.github.com",
    "raw.githubusercontent.com", "objects.githubusercontent.com",
    "release-assets.githubusercontent.com",
};
// A first folder with one of these names means that the archive starts at the instance's level, so
// find_archive_root must not take it for a wrapper.
constexpr std::array<std::string_view, 7> instance_layout_folders { "mods",   "resourcepacks",  "shaderpacks", "datapacks",
                                                                    "config", "defaultconfigs", "saves" };

// Empty parts are kept, and validate_pack_path relies on that: "a//b" gives "a", "", "b", and "a/"
// gives "a", "". The parts are views into `path`.
std::vector<std::string_view> split_parts(std::string_view path)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto const slash = path.find('/', start);
        if (slash == std::string_view::npos) {
            parts.push_back(path.substr(start));
            return parts;
        }
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
}

std::string_view first_part(std::string_view path)
{
    return path.substr(0, path.find('/'));
}

// Narrower than check_catalogue_id: '-' and '_' are refused, so a slug such as "fabric-api" does
// not count as an id. An absent id does not either.
bool is_catalogue_id(std::optional<std::string> const& id)
{
    return id && !id->empty() && id->size() <= 64
        && std::ranges::all_of(*id, [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

// A pack archive with no more entries than the limit allows.
Result<zip::ZipReader> open_pack(fs::path const& path, std::string_view not_zip, core::UnpackLimits const& limits)
{
    auto archive = ORVANE_TRY(zip::ZipReader::open(path, not_zip));
    if (archive.entry_count() > limits.max_entries)
        return fail(CoreError::invalid_input("this archive has too many entries to be a modpack"));
    return archive;
}

// The entry's text up to the manifest limit (a longer one is cut there and then fails to parse), or none.
Result<std::optional<std::string>> read_entry_text(zip::ZipReader& archive, std::string_view name)
{
    // A missing entry is an answer and not an error: open_modpack_archive then tries the other
    // format.
    auto const index = archive.find(name);
    if (!index)
        return std::optional<std::string> {};
    auto text = archive.read_entry(*index, max_manifest_bytes - 1);
    if (!text)
        return fail(CoreError::invalid_input(fmt::format("unreadable {}: {}", name, text.error().text())));
    if (!core::is_valid_utf8(*text))
        return fail(CoreError::invalid_input(fmt::format("unreadable {}: not UTF-8 text", name)));
    return std::optional<std::string>(std::move(*text));
}

// The names of the file entries in archive order.
Result<std::vector<std::string>> file_names(fs::path const& path)
{
    auto archive = ORVANE_TRY(zip::ZipReader::open(path, "not a zip archive"));
    std::vector<std::string> names;
    for (auto& entry : ORVANE_TRY(archive.entries())) {
        // In a zip, a name ending in '/' stands for a folder.
        if (!entry.name.ends_with('/'))
            names.push_back(std::move(entry.name));
    }
    return names;
}

// The sizes come from the archive, and a plain sum could wrap round to a small number and slip
// under the limit. Here the largest value plus 1 stays the largest value.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b)
{
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// One file of the archive that belongs to the instance: its position, its path inside the instance (checked) and
// the size the archive declares for it.
struct OverrideEntry {
    std::uint64_t index = 0;
    std::string name;
    std::uint64_t declared_bytes = 0;
};

// With the prefix "overrides/", "overrides/config/a.txt" is listed as "config/a.txt". If
// "client-overrides/config/a.txt" exists as well, both are listed and the client's comes later, so
// it is unpacked last and its content stays.
Result<std::vector<OverrideEntry>> overrides_to_extract(std::vector<zip::ZipEntry> const& listed,
                                                        PackArchive const& pack)
{
    // Client-only files (shader and resource-pack settings, client mods' configs) go over the common ones.
    std::vector<std::string_view> prefixes { pack.overrides_prefix };
    // An empty client prefix must not join the list, where an empty prefix stands for the whole
    // archive.
    if (!pack.client_overrides_prefix.empty())
        prefixes.emplace_back(pack.client_overrides_prefix);
    std::vector<OverrideEntry> entries;
    // One pass over the entries per prefix, in order.
    for (auto const prefix : prefixes) {
        for (auto const& entry : listed) {
            if (entry.is_folder())
                continue;
            std::string_view name(entry.name);
            auto const fetched = [&](PackFile const& file) { return file.path == name; };
            if (!prefix.empty()) {
                // The entry equal to the prefix would leave an empty name.
                if (!name.starts_with(prefix) || name == prefix)
                    continue;
                name.remove_prefix(prefix.size());
            } else if (name == modpack_manifest_entry || std::ranges::any_of(pack.pack.files, fetched)) {
                // With an empty prefix everything in the archive belongs to the instance except
                // the manifest and the paths that pack.files already names.
                continue;
            }
            // Judged after the prefix is gone, on the path inside the instance. One refused name
            // fails the pack while nothing is written yet.
            ORVANE_TRY(reject_instance_metadata(name));
            entries.push_back({ entry.index, std::string(name), entry.declared_size });
        }
    }
    return entries;
}

} // namespace

// Judges the text only, without looking at the disk: the path must be relative, use '/' and have
// no part that is empty, "." or "..". "C:/x" fails at ':' and "config/../x" at its second part.
bool validate_pack_path(std::string_view path)
{
    if (path.empty() || path.size() > max_pack_path_bytes || path.front() == '/' || path.front() == '\\')
        return false;
    // The length 3 is spelled out because the text ends in a NUL; built from the literal alone,
    // the view would stop before it and NUL would not be looked for.
    if (path.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos)
        return false;
    return std::ranges::none_of(split_parts(path), [](std::string_view part) {
        return part.empty() || part == "." || part == ".." || core::has_control_character(part);
    });
}

// Goes further than validate_pack_path, since each part must also be a valid file name:
// "config/aux.txt" is refused for its second part.
Status reject_instance_metadata(std::string_view path)
{
    if (!validate_pack_path(path))
        return fail(CoreError::path_traversal(std::string(path)));
    for (auto const part : split_parts(path))
        ORVANE_TRY(validate_content_file_name(part));
    // The file and anything that could pass for one of its temporary siblings ("instance.json.x7Qa2b.tmp").
    constexpr std::string_view metadata = "instance.json";
    // Only the first part is compared, so "INSTANCE.JSON" and "instance.json/x" are refused, while
    // "instance.jsonc" and "config/instance.json" pass. The equal-size test has to come before the
    // index, which would lie past the end of a name of exactly that length.
    auto const first = first_part(path);
    bool const named_after_metadata = first.size() >= metadata.size()
        && core::equals_ignoring_ascii_case(first.substr(0, metadata.size()), metadata)
        && (first.size() == metadata.size() || first[metadata.size()] == '.');
    if (named_after_metadata)
        return fail(CoreError::invalid_input("a modpack cannot replace launcher instance metadata"));
    return {};
}

// Besides the version it covers the paths to download and those to bundle, and stops at the first
// refusal. It runs after reading an own manifest and before writing one.
Status validate_pack_version(Modpack const& pack)
{
    if (core::is_blank(pack.mc_version))
        return fail(CoreError::invalid_input("the pack does not name a Minecraft version"));
    for (auto const& file : pack.files)
        ORVANE_TRY(reject_instance_metadata(file.path));
    for (auto const& path : pack.overrides)
        ORVANE_TRY(reject_instance_metadata(path));
    return {};
}

// The host must equal a list entry as a whole, so a subdomain or a longer name that merely begins
// like one is refused. A user part is refused because it can make an address look as if it led to
// an allowed host.
bool is_allowed_pack_source(std::string_view url)
{
    auto const parsed = net::parse_url(url);
    if (!parsed || parsed->scheme != "https" || !parsed->user.empty() || !parsed->password.empty())
        return false;
    // For https, no port and an explicit 443 mean the same.
    if (parsed->port && *parsed->port != 443)
        return false;
    return std::ranges::find(allowed_pack_hosts, parsed->host) != allowed_pack_hosts.end();
}

// `path` only names the file in the message. SHA-1 has 160 bits, hence 40 hex digits; only the
// form is judged, nothing is compared with it here.
Status validate_pack_file(std::string_view path, std::string_view url, std::optional<std::string> const& sha1)
{
    if (!is_allowed_pack_source(url))
        return fail(CoreError::invalid_input(fmt::format("{} uses a download source that is not allowed", path)));
    if (!sha1 || sha1->size() != 40 || !core::is_hex_text(*sha1))
        return fail(CoreError::invalid_input(fmt::format("{} must declare a valid SHA-1 checksum", path)));
    return {};
}

// A file with a url needs an allowed source and a checksum, and its ids are not looked at. One
// without a url needs both ids instead.
Status validate_pack_mod(Modpack const& pack)
{
    for (auto const& file : pack.files) {
        if (file.url) {
            ORVANE_TRY(validate_pack_file(file.path, *file.url, file.sha1));
        } else if (!is_catalogue_id(file.project_id) || !is_catalogue_id(file.version_id)) {
            return fail(CoreError::invalid_input(
                fmt::format("{} needs valid Modrinth project and version identifiers", file.path)));
        }
    }
    return {};
}

// Nothing is split: the first folder alone tells the kind, and its case counts. "mods/a.jar" gives
// Mod, "config/a.json" none.
std::optional<ContentKind> split_pack_path(std::string_view path)
{
    auto const first = first_part(path);
    for (auto const kind : all_content_kinds) {
        if (first == content_folder_name(kind))
            return kind;
    }
    return std::nullopt;
}

Result<Modpack> parse_modpack_manifest(std::string_view text)
{
    auto pack = ORVANE_TRY(json::read_json<Modpack>(text));
    // Both are set here whatever the text says, so a manifest cannot pass for another format or
    // source.
    pack.format = 1;
    pack.source = "orvane";
    return pack;
}

std::string write_modpack_manifest(Modpack const& pack)
{
    return json::to_json(pack, json::Layout::Pretty);
}

// Turns the index into the same Modpack that an own manifest gives. Game and loader versions both
// come from the `dependencies` map. The `overrides` list stays empty: in this format the bundled
// files are told by their folder in the archive.
Result<Modpack> parse_mrpack_index(std::string_view text)
{
    auto parsed = json::from_json<MrpackIndex>(text);
    if (!parsed)
        return fail(CoreError::invalid_input(fmt::format("invalid mrpack index: {}", parsed.error().text())));
    auto const& index = *parsed;
    if (index.format_version != 1)
        return fail(CoreError::unsupported(fmt::format("mrpack format version {}", index.format_version)));
    if (!index.game.empty() && index.game != "minecraft")
        return fail(CoreError::unsupported(fmt::format("pack game: {}", index.game)));
    auto const minecraft = index.dependencies.find("minecraft");
    if (minecraft == index.dependencies.end())
        return fail(CoreError::invalid_input("the pack does not declare a Minecraft version"));

    Modpack pack;
    pack.format = 1;
    pack.name = index.name.empty() ? index.version_id : index.name;
    pack.summary = index.summary;
    pack.mc_version = minecraft->second;
    pack.source = "mrpack";
    pack.loader = "vanilla";
    // Tried in this order and the first hit ends the search, so a pack that declares both
    // "fabric-loader" and "forge" counts as fabric. Without a hit the loader stays "vanilla" and
    // no loader version is set.
    constexpr std::array<std::pair<std::string_view, std::string_view>, 4> loaders {
        { { "fabric-loader", "fabric" }, { "quilt-loader", "quilt" }, { "neoforge", "neoforge" }, { "forge", "forge" } }
    };
    for (auto const& [key, loader] : loaders) {
        if (auto const found = index.dependencies.find(key); found != index.dependencies.end()) {
            pack.loader = std::string(loader);
            pack.loader_version = found->second;
            break;
        }
    }
    for (auto const& file : index.files) {
        ORVANE_TRY(reject_instance_metadata(file.path));
        PackFile entry { .path = file.path };
        if (auto const sha1 = file.hashes.find("sha1"); sha1 != file.hashes.end())
            entry.sha1 = sha1->second;
        if (auto const sha512 = file.hashes.find("sha512"); sha512 != file.hashes.end())
            entry.sha512 = sha512->second;
        // Only the first address is kept. A file without one has neither url nor ids, and
        // validate_pack_mod will refuse it.
        if (!file.downloads.empty())
            entry.url = file.downloads.front();
        entry.size = file.file_size;
        pack.files.push_back(std::move(entry));
    }
    return pack;
}

// The own manifest is tried first and wins when both are present. Its bundled files lie at the
// archive's root, hence the empty prefix; the other format keeps them in two folders, of which the
// client one goes on top.
Result<PackArchive> open_modpack_archive(fs::path const& path, core::UnpackLimits const& limits)
{
    auto archive = ORVANE_TRY(open_pack(path, "this file is not a zip archive", limits));
    if (auto own = ORVANE_TRY(read_entry_text(archive, modpack_manifest_entry))) {
        auto pack = ORVANE_TRY(parse_modpack_manifest(*own));
        ORVANE_TRY(validate_pack_version(pack));
        return PackArchive { std::move(pack), "" };
    }
    if (auto index = ORVANE_TRY(read_entry_text(archive, mrpack_index_entry)))
        return PackArchive { ORVANE_TRY(parse_mrpack_index(*index)), "overrides/", "client-overrides/" };
    return fail(CoreError::invalid_input("not a modpack: no orvane-modpack.json or modrinth.index.json inside"));
}

// True when the archive holds at least one file; folder entries alone do not count.
Result<bool> scan_pack_entries(fs::path const& path)
{
    return !ORVANE_TRY(file_names(path)).empty();
}

// Finds the one folder that wraps the whole archive and returns it with its '/', ready to serve as
// a prefix. "pack/mods/a.jar" and "pack/config/b.txt" give "pack/". A file at the top, a second
// top folder, a first folder such as "mods" or an archive without files gives none.
Result<std::optional<std::string>> find_archive_root(fs::path const& path)
{
    auto const names = ORVANE_TRY(file_names(path));
    std::optional<std::string_view> candidate;
    for (std::string_view const name : names) {
        auto const first = first_part(name);
        bool const instance_folder = std::ranges::any_of(
            instance_layout_folders, [&](std::string_view folder) { return core::equals_ignoring_ascii_case(first, folder); });
        if (name.find('/') == std::string_view::npos || instance_folder || (candidate && *candidate != first))
            return std::optional<std::string> {};
        candidate = first;
    }
    if (!candidate)
        return std::optional<std::string> {};
    return std::optional<std::string>(std::string(*candidate) + "/");
}

// Returns the number of entries unpacked, not bytes; a file under both prefixes counts twice. An
// error midway leaves what was already written in instance_dir, so cleaning up is the caller's
// task.
Result<std::uint64_t> extract_overrides(fs::path const& archive_path, PackArchive const& pack, fs::path const& instance_dir,
                                        core::UnpackLimits const& limits)
{
    auto archive = ORVANE_TRY(open_pack(archive_path, "not a zip archive", limits));
    auto const listed = ORVANE_TRY(archive.entries());
    auto const entries = ORVANE_TRY(overrides_to_extract(listed, pack));
    // What the archive says it holds is weighed before anything is written: a pack past the limits, or larger
    // than the disk can take, is refused whole. The copy below still caps each file, since the sizes may lie.
    std::uint64_t declared = 0;
    for (auto const& entry : entries) {
        if (entry.declared_bytes > limits.max_entry_bytes)
            return fail(core::entry_too_large(entry.name));
        declared = saturating_add(declared, entry.declared_bytes);
    }
    if (declared > limits.max_total_bytes)
        return fail(CoreError::invalid_input("the pack expands beyond the size limit"));
    // A file present under both prefixes is in the sum twice, so the space asked for can exceed
    // what the result takes, but does not fall short of the declared sizes.
    ORVANE_TRY(core::require_free_space(instance_dir, declared));

    // The allowance is asked for anew before each entry and the bytes really copied are counted
    // after it, so the budget follows what is written and not what the archive declares.
    core::UnpackBudget budget(limits, "the pack expands beyond the size limit");
    for (auto const& entry : entries) {
        // Never through a link an earlier entry could not have made, but a pack may name a file twice.
        auto const copied = ORVANE_TRY(archive.unpack_entry(entry.index, instance_dir, entry.name, budget.allowance(),
                                                            zip::ExistingFile::Truncate));
        ORVANE_TRY(budget.count(entry.name, copied));
    }
    return entries.size();
}

// Walks the tree with a stack of its own, so deep nesting does not deepen the call stack. Paths
// are appended, and those already in `overrides` count towards the limit. Reaching the limit ends
// the walk without an error, so the list may be partial.
void collect_override_paths(fs::path const& folder, fs::path const& base, std::vector<std::string>& overrides)
{
    std::error_code error;
    // symlink_status does not follow links, so a `folder` that is missing or is itself a link
    // yields nothing.
    if (!fs::is_directory(fs::symlink_status(folder, error)))
        return;
    std::vector<fs::path> stack { folder };
    while (!stack.empty() && overrides.size() < max_collected_overrides) {
        auto const current = std::move(stack.back());
        stack.pop_back();
        std::error_code listing;
        fs::directory_iterator it(current, listing);
        // increment takes an error code where ++ would throw. An error ends the listing of this
        // folder only; the others on the stack are still walked.
        for (; !listing && it != fs::directory_iterator(); it.increment(listing)) {
            std::error_code entry_error;
            // Never through a link: a linked folder or file may lead anywhere, or back up the tree.
            auto const status = it->symlink_status(entry_error);
            if (entry_error)
                continue;
            if (fs::is_directory(status)) {
                stack.push_back(it->path());
                continue;
            }
            if (!fs::is_regular_file(status))
                continue;
            // Relative to `base`, not to `folder`: with base "inst", "inst/config/a.txt" becomes
            // "config/a.txt". This is worked out from the text alone, and a result starting with
            // ".." lies outside `base` and is dropped.
            auto const relative = it->path().lexically_relative(base);
            if (relative.empty() || *relative.begin() == "..")
                continue;
            auto text = core::utf8_lossy(relative.generic_string());
            std::ranges::replace(text, '\\', '/');
            if (text.empty())
                continue;
            // Tested per file as well, since the loop condition is only looked at between folders
            // and one folder can hold more than is left.
            if (overrides.size() >= max_collected_overrides)
                return;
            overrides.push_back(std::move(text));
        }
        if (listing)
            ORVANE_LOG_WARN("orvane::modpack", fmt::format("skipping {}: {}", current.string(), listing.message()));
    }
}

// Returns the manifest's size plus the sizes of the packed files on disk, not the size of the
// archive. A listed file that is absent from the instance is left out without an error, though the
// manifest still names it.
Result<std::uint64_t> write_modpack_archive(fs::path const& dest, Modpack const& pack, fs::path const& instance_dir,
                                            core::UnpackLimits const& limits)
{
    // Comes before the archive is created, so a refused pack leaves nothing at `dest`.
    ORVANE_TRY(validate_pack_version(pack));
    if (dest.has_parent_path())
        ORVANE_TRY(core::create_folders(dest.parent_path()));
    std::error_code error;
    // Resolved once, with its links followed, so that is_inside_dir below compares two canonical
    // paths.
    auto const root = fs::canonical(instance_dir, error);
    if (error)
        return fail(CoreError::io(instance_dir, error));

    auto writer = ORVANE_TRY(zip::ZipWriter::create(dest));
    auto const manifest = write_modpack_manifest(pack);
    ORVANE_TRY(writer.add_buffer(std::string(modpack_manifest_entry), manifest));
    std::uint64_t bytes = manifest.size();

    std::vector<std::string_view> paths(pack.overrides.begin(), pack.overrides.end());
    for (auto const& file : pack.files)
        paths.emplace_back(file.path);
    // A path listed both as an override and as a file is packed once. The set and `paths` hold
    // views into `pack`.
    std::set<std::string_view> added;
    for (auto const path : paths) {
        if (!added.insert(path).second)
            continue;
        // A path that cannot be joined ends the export with an error, whereas the tests after it
        // only pass over the file.
        auto const source = ORVANE_TRY(core::safe_join(instance_dir, path));
        // Only a plain file that really lies in the instance: a link, or a file reached through a linked
        // folder, could pack something of the player's from elsewhere.
        auto const status = fs::symlink_status(source, error);
        if (error || !fs::is_regular_file(status))
            continue;
        // The status above speaks for the last component only; canonical also resolves linked
        // folders on the way to it.
        auto const resolved = fs::canonical(source, error);
        if (error || !core::is_inside_dir(root, resolved))
            continue;
        auto const size = fs::file_size(source, error);
        if (error)
            continue;
        std::string name(path);
        std::ranges::replace(name, '\\', '/');
        // The same per-file limit applies when a pack is unpacked, so a file too large for that
        // already fails the export.
        ORVANE_TRY(writer.add_unlinked_file(name, source, limits.max_entry_bytes, core::entry_too_large(path).text()));
        bytes += size;
    }
    // A zip keeps its directory at the end, so the archive is complete only after this step.
    ORVANE_TRY(writer.finish("could not finish the pack"));
    return bytes;
}

} // namespace orvane::mods
