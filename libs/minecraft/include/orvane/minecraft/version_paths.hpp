// Where one installed version's files live in the shared game folder. The ids come from downloaded documents
// (the version's `id`, the asset index's `id`, the logging file's `id`), so each must be one folder or file name:
// a document naming "../x" must not place files outside its folder.
#pragma once

#include <orvane/core/paths.hpp>
#include <orvane/core/result.hpp>

#include <filesystem>
#include <string_view>

namespace orvane::minecraft {

// Passes a single path component: not empty, not "." or "..", no '/', '\\' or NUL, and nothing safe_join refuses
// (a drive or device prefix). PathTraversal naming the id otherwise. Pure; any thread.
[[nodiscard]] Status check_single_component(std::string_view id);

// versions/<id>/<id>.json, versions/<id>/<id>.jar and versions/<id>/natives. PathTraversal as above. Pure.
[[nodiscard]] Result<std::filesystem::path> version_json_path(core::DataLayout const& layout, std::string_view id);
[[nodiscard]] Result<std::filesystem::path> version_jar_path(core::DataLayout const& layout, std::string_view id);
[[nodiscard]] Result<std::filesystem::path> natives_dir(core::DataLayout const& layout, std::string_view id);

// versions/<id>/natives.incomplete: present while the natives folder is being unpacked, and left behind when that
// was cut off, so a version whose natives are not whole never counts as installed. PathTraversal as above. Pure.
[[nodiscard]] Result<std::filesystem::path> natives_incomplete_marker(core::DataLayout const& layout,
                                                                      std::string_view id);

// assets/indexes/<id>.json. PathTraversal as above. Pure.
[[nodiscard]] Result<std::filesystem::path> asset_index_path(core::DataLayout const& layout, std::string_view id);

// assets/log_configs/<id>. PathTraversal as above. Pure.
[[nodiscard]] Result<std::filesystem::path> log_config_path(core::DataLayout const& layout, std::string_view id);

} // namespace orvane::minecraft
