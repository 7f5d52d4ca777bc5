/*
 * Maps the content kinds to their names, folders and project types, and judges file names before
 * they are used inside an instance. One table feeds the parser and the lookups, and through
 * content_folder_name also the path builders and the search by kind and file. The path builders
 * join their parts without judging them, so a name from outside has to pass
 * validate_content_file_name first. Everything works on its arguments alone; no file is touched.
 */
#include <orvane/mods/content.hpp>

#include <orvane/core/ascii_case.hpp>
#include <orvane/core/error.hpp>
#include <orvane/core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace orvane::mods {

namespace {

using core::CoreError;

// In bytes, not characters. With the 9 bytes of ".disabled" a name reaches 209, below the 255 that
// common file systems allow.
constexpr std::size_t max_file_name_bytes = 200;
constexpr std::string_view disabled_suffix = ".disabled";

struct KindInfo {
    ContentKind kind;
    std::string_view name;
    std::string_view folder;
    ProjectType project_type;
    std::string_view description;
};

// info() uses the enumerator's value as the index, so the rows must stand in the order of
// ContentKind. A row out of place would give a kind the folder of another.
constexpr std::array<KindInfo, 4> kinds { {
    { ContentKind::Mod, "mod", "mods", ProjectType::Mod, "a .jar mod" },
    { ContentKind::ResourcePack, "resourcepack", "resourcepacks", ProjectType::ResourcePack, "a .zip resource pack" },
    { ContentKind::Shader, "shader", "shaderpacks", ProjectType::Shader, "a .zip shader pack" },
    { ContentKind::Datapack, "datapack", "datapacks", ProjectType::Datapack, "a .zip or .jar datapack" },
} };

// `kind` has to be one of the table's enumerators; the index is not checked.
KindInfo const& info(ContentKind kind)
{
    return kinds[static_cast<std::size_t>(kind)];
}

// Windows reserves these device names with an extension too, so only the part before the first dot
// counts: "CON.jar" and "com1.old.zip" are reserved, "console.jar" is not. Without a dot, substr
// gets npos and takes the whole name.
bool is_reserved_on_windows(std::string_view name)
{
    auto const stem = core::ascii_lowercase(name.substr(0, name.find('.')));
    if (stem.size() == 3)
        return stem == "con" || stem == "prn" || stem == "aux" || stem == "nul";
    if (stem.size() == 4) {
        auto const prefix = std::string_view(stem).substr(0, 3);
        return (prefix == "com" || prefix == "lpt") && stem[3] >= '0' && stem[3] <= '9';
    }
    return false;
}

} // namespace

// Takes the name or the folder, so "shader" and "shaderpacks" give the same kind. Case counts:
// "Mod" is refused.
Result<ContentKind> parse_content_kind(std::string_view text)
{
    for (auto const& kind : kinds) {
        if (text == kind.name || text == kind.folder)
            return kind.kind;
    }
    return fail(CoreError::invalid_input(fmt::format("unknown content kind: {}", text)));
}

std::string_view content_folder_name(ContentKind kind)
{
    return info(kind).folder;
}

ProjectType content_project_type(ContentKind kind)
{
    return info(kind).project_type;
}

std::string_view content_kind_description(ContentKind kind)
{
    return info(kind).description;
}

bool has_content_ending(ContentKind kind, std::string_view file_name)
{
    // Guards the substr below: for a shorter name the unsigned subtraction would wrap round and
    // substr would throw.
    if (file_name.size() < 4)
        return false;
    auto const ending = core::ascii_lowercase(file_name.substr(file_name.size() - 4));
    switch (kind) {
    case ContentKind::Mod:
        return ending == ".jar";
    case ContentKind::ResourcePack:
    case ContentKind::Shader:
        return ending == ".zip";
    case ContentKind::Datapack:
        return ending == ".zip" || ending == ".jar";
    }
    return false;
}

// Judges one path component and never repairs it. The Windows rules apply on every platform, so
// the answer for a name does not depend on the system.
Status validate_content_file_name(std::string_view name)
{
    if (core::is_blank(name))
        return fail(CoreError::invalid_input("the downloaded file has no name"));
    if (name.size() > max_file_name_bytes)
        return fail(CoreError::invalid_input(fmt::format("file name is too long: {}", name)));
    if (name == "." || name == "..")
        return fail(CoreError::path_traversal(std::string(name)));
    // A separator would make more than one component of the name, and on Windows ':' marks a drive
    // or an alternate stream.
    if (name.find_first_of("/\\:") != std::string_view::npos)
        return fail(CoreError::path_traversal(std::string(name)));
    if (core::has_control_character(name))
        return fail(CoreError::invalid_input(fmt::format("file name contains control characters: {}", name)));
    // Named only by the refusal: the name itself would show reordered.
    if (core::has_bidi_control(name))
        return fail(CoreError::invalid_input("file name contains bidirectional override characters"));
    // Windows drops such endings, so "a.jar." would land on "a.jar", a different name from the one
    // recorded.
    if (name.back() == '.' || name.back() == ' ')
        return fail(CoreError::invalid_input(fmt::format("file name ends with a dot or space: {}", name)));
    if (is_reserved_on_windows(name))
        return fail(CoreError::invalid_input(fmt::format("file name is reserved on Windows: {}", name)));
    return {};
}

// An absolute right-hand side of operator/ replaces everything before it, hence the need for a
// validated file_name.
std::filesystem::path content_file_path(db::InstanceRow const& instance, ContentKind kind, std::string_view file_name)
{
    return std::filesystem::path(instance.dir) / content_folder_name(kind) / file_name;
}

// The suffix follows the whole name: "a.jar" becomes "a.jar.disabled", which has_content_ending no
// longer accepts.
std::filesystem::path disabled_file_path(db::InstanceRow const& instance, ContentKind kind,
                                         std::string_view file_name)
{
    return std::filesystem::path(instance.dir) / content_folder_name(kind)
        / fmt::format("{}{}", file_name, disabled_suffix);
}

// Rows without a project id never match, not even an empty project_id. The first match is returned
// as a copy.
std::optional<db::ModRow> find_mod_by_project(std::vector<db::ModRow> const& rows, std::string_view project_id)
{
    auto const found = std::ranges::find_if(
        rows, [&](db::ModRow const& row) { return row.project_id && *row.project_id == project_id; });
    if (found == rows.end())
        return std::nullopt;
    return *found;
}

std::optional<db::ModRow> find_mod_by_kind_and_file(std::vector<db::ModRow> const& rows, ContentKind kind,
                                                    std::string_view file_name)
{
    auto const found = std::ranges::find_if(rows, [&](db::ModRow const& row) {
        // row.kind is compared with the folder name ("mods"), not with the short name ("mod").
        return row.kind == content_folder_name(kind) && row.filename == file_name;
    });
    if (found == rows.end())
        return std::nullopt;
    return *found;
}

} // namespace orvane::mods
