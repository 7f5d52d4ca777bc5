#include "app/context.hpp"

#include "bridge/identity.hpp"

#include <orvane/shell/content_policy.hpp>

#include <array>

namespace orvane::launcher {

namespace {

// The shell serves the page and its assets from this origin. Commands travel over a script-message handler,
// which the policy does not govern; "ipc:" stays in connect-src so the page's policy reads as designed.
constexpr auto shell_origin = "orvane://app";
constexpr auto catalogue_images = "https://cdn.modrinth.com";

} // namespace

std::string launcher_content_policy()
{
    std::array<shell::PolicyDirective, 5> const directives { {
        { "default-src", { "'self'" } },
        { "img-src", { "'self'", "asset:", shell_origin, "data:", catalogue_images } },
        { "style-src", { "'self'", "'unsafe-inline'" } },
        { "script-src", { "'self'" } },
        { "connect-src", { "'self'", "ipc:", shell_origin } },
    } };
    return shell::format_content_policy(directives);
}

shell::ShellConfig generate_context(shell::AssetTable front_end, std::filesystem::path website_data_dir)
{
    shell::ShellConfig config;
    config.product_name = std::string(product_name);
    config.application_id = std::string(application_id);
    config.window.label = "main";
    config.window.title = std::string(product_name);
    config.window.width = 1280;
    config.window.height = 840;
    config.window.min_width = 1024;
    config.window.min_height = 680;
    config.window.resizable = true;
    config.window.decorated = false; // The front end draws its own title bar.
    config.window.theme = shell::Theme::Dark;
    config.window.background = { 0x10, 0x1A, 0x1E, 255 };
    config.page = "index.html";
    config.content_policy = launcher_content_policy();
    config.assets = front_end;
    config.website_data_dir = std::move(website_data_dir);
    return config;
}

} // namespace orvane::launcher
