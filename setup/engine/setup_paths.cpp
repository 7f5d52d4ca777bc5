/*
 * Works out the folders an installation uses from the environment. The default install folder and
 * the user data folder both start from local_app_data_dir, so one variable moves both.
 */
#include "engine/setup_paths.hpp"

#include <cstdlib>

namespace orvane::setup {

namespace {

// An empty variable counts as unset, so LOCALAPPDATA="" falls through to the next choice instead
// of giving an empty base path.
char const* environment_value(char const* name)
{
    char const* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

} // namespace

std::string_view setup_version()
{
    return "1.0.0";
}

std::filesystem::path local_app_data_dir()
{
    if (char const* local = environment_value("LOCALAPPDATA"))
        return local;
    if (char const* data_home = environment_value("XDG_DATA_HOME"))
        return data_home;
    if (char const* home = environment_value("HOME"))
        return std::filesystem::path(home) / ".local" / "share";
    return ".";
}

std::filesystem::path default_install_dir()
{
    return local_app_data_dir() / "Programs" / product_name;
}

std::filesystem::path user_data_dir()
{
    return local_app_data_dir() / "OrvaneLauncher";
}

std::string display_path(std::filesystem::path const& path)
{
    return path.string();
}

} // namespace orvane::setup
