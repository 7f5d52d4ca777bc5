/*
 * Maps version, asset index and log config ids to their places under the data folder. Each path
 * function first runs check_single_component, so an id cannot lead out of its folder. The
 * functions only compute paths; they neither create nor look for the files.
 */
#include <orvane/minecraft/version_paths.hpp>

#include <orvane/core/error.hpp>

#include <string>

namespace orvane::minecraft {

namespace fs = std::filesystem;

Status check_single_component(std::string_view id)
{
    // Both slash kinds are refused on every platform, and a NUL because system calls would end the
    // path there.
    bool const plain = !id.empty() && id != "." && id != ".." && id.find_first_of("/\\") == std::string_view::npos
        && id.find('\0') == std::string_view::npos;
    // safe_join adds the prefixes Windows would read as a drive or device.
    if (!plain || !core::safe_join("versions", id))
        return fail(core::CoreError::path_traversal(std::string(id)));
    return {};
}

Result<fs::path> version_json_path(core::DataLayout const& layout, std::string_view id)
{
    ORVANE_TRY(check_single_component(id));
    std::string const name(id);
    // The id names both the folder and the file: "1.20.4" gives 1.20.4/1.20.4.json.
    return layout.versions_dir() / name / (name + ".json");
}

Result<fs::path> version_jar_path(core::DataLayout const& layout, std::string_view id)
{
    ORVANE_TRY(check_single_component(id));
    std::string const name(id);
    return layout.versions_dir() / name / (name + ".jar");
}

Result<fs::path> natives_dir(core::DataLayout const& layout, std::string_view id)
{
    ORVANE_TRY(check_single_component(id));
    return layout.versions_dir() / std::string(id) / "natives";
}

Result<fs::path> natives_incomplete_marker(core::DataLayout const& layout, std::string_view id)
{
    ORVANE_TRY(check_single_component(id));
    // Beside the natives folder, not in it, so the marker does not mix with the unpacked
    // libraries.
    return layout.versions_dir() / std::string(id) / "natives.incomplete";
}

Result<fs::path> asset_index_path(core::DataLayout const& layout, std::string_view id)
{
    ORVANE_TRY(check_single_component(id));
    return layout.asset_indexes_dir() / (std::string(id) + ".json");
}

Result<fs::path> log_config_path(core::DataLayout const& layout, std::string_view id)
{
    ORVANE_TRY(check_single_component(id));
    // No extension is added, unlike for an asset index: the id is the complete file name.
    return layout.assets_dir() / "log_configs" / std::string(id);
}

} // namespace orvane::minecraft
