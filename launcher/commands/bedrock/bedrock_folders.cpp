/*
 * Gathers Bedrock world and pack folders by walking fixed folder names below the data roots.
 * scan_bedrock_installs picks the roots, scan_user_installs goes through the user folders of one
 * product, and scan_bedrock_folder turns a single com.mojang folder into records. They all append
 * to one vector, which is sorted at the end. Places that are absent or cannot be read add nothing,
 * so no error travels upward. The check on files chosen for import uses the same plain-file test
 * as the scan.
 */
#include "commands/bedrock/bedrock_commands.hpp"

#include <orvane/core/ascii_case.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/utf8.hpp>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <system_error>

namespace orvane::launcher {

namespace fs = std::filesystem;

namespace {

// Far longer than any world name; a huge or endless file stops here.
constexpr std::size_t max_level_name_bytes = 4096;

// `folder` is the name on disk below com.mojang; `name` is the text that goes into the record.
struct PackFolder {
    std::string_view folder;
    std::string_view name;
};

constexpr std::array<PackFolder, 6> pack_folders { {
    { "resource_packs", "Resource packs" },
    { "behavior_packs", "Behavior packs" },
    { "development_resource_packs", "Development resource packs" },
    { "development_behavior_packs", "Development behavior packs" },
    { "skin_packs", "Skin packs" },
    { "development_skin_packs", "Development skin packs" },
} };

// Judged without following links, so a link never leads the scan out of the Bedrock folders.
bool is_real_directory(fs::path const& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::directory;
}

// Only a plain file: a pipe or device named levelname.txt would block the read for ever.
bool is_plain_file(fs::path const& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::regular;
}

// Tests each part as it is appended, because symlink_status on the whole path would still follow a
// link in the middle of it. With { product, "Users" } it checks base/product, then
// base/product/Users. The base itself is not tested.
std::optional<fs::path> existing_subdir(fs::path base, std::initializer_list<std::string_view> parts)
{
    for (auto const part : parts) {
        base /= part;
        if (!is_real_directory(base))
            return std::nullopt;
    }
    return base;
}

// The folder's entries; nothing for a folder or entry that cannot be read.
std::vector<fs::path> entries_of(fs::path const& folder)
{
    std::vector<fs::path> entries;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    // A failed open or increment ends the listing, and the entries gathered until then are kept.
    for (; !error && it != fs::directory_iterator(); it.increment(error))
        entries.push_back(it->path());
    return entries;
}

// Takes the title from levelname.txt and falls back to the folder's own name when that file is
// absent, unreadable or blank.
std::string level_name(fs::path const& world)
{
    auto const file = world / "levelname.txt";
    if (is_plain_file(file)) {
        if (auto bytes = core::read_file_bytes(file, max_level_name_bytes)) {
            auto const text = core::utf8_lossy(*bytes);
            std::string_view name = text;
            constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
            // The marks go before the trim, so white space behind a mark is removed as well: mark,
            // space, "Home" gives "Home". The loop covers a file that begins with several marks.
            while (name.starts_with(byte_order_mark))
                name.remove_prefix(byte_order_mark.size());
            name = core::trim_unicode_whitespace(name);
            if (!name.empty())
                return std::string(name);
        }
    }
    return core::utf8_lossy(world.filename().string());
}

void scan_bedrock_folder(fs::path const& mojang, std::string_view source, std::vector<BedrockFolder>& found)
{
    if (auto worlds = existing_subdir(mojang, { "minecraftWorlds" })) {
        for (auto const& world : entries_of(*worlds)) {
            // level.dat is what makes an entry a world; other entries are passed over.
            if (is_plain_file(world / "level.dat"))
                found.push_back({ level_name(world), world.string(), std::string(source), "world" });
        }
    }
    // One record for each kind of pack folder that exists, not for each pack inside it, so a
    // com.mojang folder adds at most six.
    for (auto const& pack : pack_folders) {
        if (auto folder = existing_subdir(mojang, { pack.folder }))
            found.push_back({ std::string(pack.name), folder->string(), std::string(source), "pack" });
    }
}

void scan_user_installs(fs::path const& app_data, std::string_view product, std::string_view source,
                        std::vector<BedrockFolder>& found)
{
    auto const users = existing_subdir(app_data, { product, "Users" });
    if (!users)
        return;
    for (auto const& user : entries_of(*users)) {
        // A linked user folder would lead the scan elsewhere, as a linked com.mojang would.
        if (!is_real_directory(user))
            continue;
        if (auto mojang = existing_subdir(user, { "games", "com.mojang" }))
            scan_bedrock_folder(*mojang, source, found);
    }
}

} // namespace

std::vector<BedrockFolder> scan_bedrock_installs(BedrockEnvironment const& environment)
{
    std::vector<BedrockFolder> found;
    if (environment.app_data) {
        scan_user_installs(*environment.app_data, "Minecraft Bedrock", "Minecraft for Windows", found);
        scan_user_installs(*environment.app_data, "Minecraft Bedrock Preview", "Minecraft Preview", found);
    }
    if (environment.local_app_data) {
        if (auto mojang = existing_subdir(*environment.local_app_data,
                                          { "Packages", "Microsoft.MinecraftUWP_8wekyb3d8bbwe", "LocalState",
                                            "games", "com.mojang" }))
            scan_bedrock_folder(*mojang, "Legacy Windows storage", found);
    }
    // Directory order is unspecified, so the path settles ties between worlds with the same title.
    // Names compare by byte value: "Zoo" comes before "alpha".
    std::ranges::stable_sort(found, [](BedrockFolder const& a, BedrockFolder const& b) {
        if (a.source != b.source)
            return a.source < b.source;
        if (a.name != b.name)
            return a.name < b.name;
        return fs::path(a.path) < fs::path(b.path);
    });
    return found;
}

bool is_bedrock_content_file(fs::path const& path)
{
    auto const dotted = path.extension().string();
    if (dotted.empty())
        return false; // ".mcworld" alone is a name without an extension.
    // The empty check above keeps substr(1) in range. "Home.MCWORLD" gives ".MCWORLD", then
    // "mcworld"; "Home.mcworld.zip" gives "zip" and is refused. The file system is asked only once
    // the extension fits.
    auto const extension = core::ascii_lowercase(std::string_view(dotted).substr(1));
    return (extension == "mcworld" || extension == "mcpack" || extension == "mcaddon") && is_plain_file(path);
}

} // namespace orvane::launcher
