// The four kinds of add-on content an instance holds, the folder of each, where one file and its disabled form
// live, the check every content file name passes before a file is written, moved or removed, and the lookups of
// an installed file's row. Every content and modpack operation uses these, so what one writes the others find.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/db/instances.hpp>
#include <orvane/db/mods.hpp>
#include <orvane/mods/catalogue.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane::mods {

enum class ContentKind : std::uint8_t { Mod, ResourcePack, Shader, Datapack };

inline constexpr std::array<ContentKind, 4> all_content_kinds { ContentKind::Mod, ContentKind::ResourcePack,
                                                                ContentKind::Shader, ContentKind::Datapack };

// Exactly "mod", "mods", "resourcepack", "resourcepacks", "shader", "shaderpacks", "datapack", "datapacks", case
// and blanks included. InvalidInput "unknown content kind: {text}". Pure.
[[nodiscard]] Result<ContentKind> parse_content_kind(std::string_view text);

// "mods", "resourcepacks", "shaderpacks", "datapacks": the folder, and the kind text stored in rows and records.
[[nodiscard]] std::string_view content_folder_name(ContentKind kind);
[[nodiscard]] ProjectType content_project_type(ContentKind kind);
// "a .jar mod", ...: how a refused local file names the kind.
[[nodiscard]] std::string_view content_kind_description(ContentKind kind);
// Whether a local file of this name (ASCII letters compared without case) has one of the kind's endings.
[[nodiscard]] bool has_content_ending(ContentKind kind, std::string_view file_name);

// One file name from the catalogue, the user or a pack: not blank, at most 200 bytes, one path component, no
// control or bidirectional override characters, no trailing dot or blank, no name Windows reserves. InvalidInput
// or PathTraversal with the name. Pure.
[[nodiscard]] Status validate_content_file_name(std::string_view name);

// The catalogue's largest file upload is 500 MiB: a download whose size is not published (or is published past
// this) is cut off here, so a host sending endless bytes fills no disk before the digest check.
inline constexpr std::uint64_t max_content_file_bytes = 1ULL << 30;

// The bound a download of a content file is held to: the published size, or max_content_file_bytes when none
// (0) is published or it is larger. Pure.
[[nodiscard]] constexpr std::uint64_t content_download_bound(std::optional<std::uint64_t> published)
{
    return published && *published > 0 && *published < max_content_file_bytes ? *published : max_content_file_bytes;
}

// The instance folder, the kind's folder, then the name (the disabled form with ".disabled" appended). Build
// paths only; callers validate the name first.
[[nodiscard]] std::filesystem::path content_file_path(db::InstanceRow const& instance, ContentKind kind,
                                                      std::string_view file_name);
[[nodiscard]] std::filesystem::path disabled_file_path(db::InstanceRow const& instance, ContentKind kind,
                                                       std::string_view file_name);

// The first row (in the list's order) of the project, among the rows that have a project id.
[[nodiscard]] std::optional<db::ModRow> find_mod_by_project(std::vector<db::ModRow> const& rows,
                                                            std::string_view project_id);
[[nodiscard]] std::optional<db::ModRow> find_mod_by_kind_and_file(std::vector<db::ModRow> const& rows,
                                                                  ContentKind kind, std::string_view file_name);

} // namespace orvane::mods
