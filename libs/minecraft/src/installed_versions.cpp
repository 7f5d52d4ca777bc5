#include <orvane/minecraft/installed_versions.hpp>

#include <orvane/minecraft/version_paths.hpp>

#include <filesystem>

namespace orvane::minecraft {

bool version_installed(core::DataLayout const& layout, std::string_view version_id)
{
    auto const document = version_json_path(layout, version_id);
    std::error_code error;
    return document && std::filesystem::is_regular_file(*document, error);
}

} // namespace orvane::minecraft
