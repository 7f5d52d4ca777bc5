#include <orvane/minecraft/installed_versions.hpp>

#include <orvane/minecraft/version_paths.hpp>

#include <filesystem>

namespace orvane::minecraft {

bool version_installed(core::DataLayout const& layout, std::string_view version_id)
{
    auto const document = version_json_path(layout, version_id);
    auto const marker = natives_incomplete_marker(layout, version_id);
    std::error_code error;
    if (!document || !marker || !std::filesystem::is_regular_file(*document, error))
        return false;
    // An install cut off while unpacking natives leaves the document of an earlier install beside them.
    return !std::filesystem::exists(std::filesystem::symlink_status(*marker, error));
}

} // namespace orvane::minecraft
