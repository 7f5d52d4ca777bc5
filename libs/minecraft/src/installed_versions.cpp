#include <orvane/minecraft/installed_versions.hpp>

#include <filesystem>
#include <string>

namespace orvane::minecraft {

bool version_installed(core::DataLayout const& layout, std::string_view version_id)
{
    if (version_id.empty() || version_id == "." || version_id == ".."
        || version_id.find_first_of("/\\") != std::string_view::npos || version_id.find('\0') != std::string_view::npos)
        return false;
    std::string const id(version_id);
    std::error_code error;
    return std::filesystem::exists(layout.versions_dir() / id / (id + ".json"), error);
}

} // namespace orvane::minecraft
