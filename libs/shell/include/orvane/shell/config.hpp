// What a program tells the shell about itself: identity, its one window, the page and its policy, the embedded
// front end and where the webview keeps its data.
#pragma once

#include <orvane/shell/assets.hpp>

#include <cstdint>
#include <filesystem>
#include <string>

namespace orvane::shell {

struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
};

enum class Theme : std::uint8_t { Light, Dark };

struct WindowConfig {
    std::string label = "main";
    std::string title;
    int width = 1280; // Logical pixels.
    int height = 840;
    int min_width = 1024;
    int min_height = 680;
    bool resizable = true;
    bool decorated = false; // The front end draws its own title bar.
    Theme theme = Theme::Dark;
    Colour background { 0x10, 0x1A, 0x1E, 255 }; // Shown before the page paints.
};

struct ShellConfig {
    std::string product_name;
    // Reverse-domain identifier; also names the single-instance lock. Letters, digits, '.', '-' and '_' only.
    std::string application_id;
    WindowConfig window;
    std::string page = "index.html";
    std::string content_policy; // Sent with every answer.
    // A path the asset table lacks answers with the page instead of 404: for a page that is its own only route.
    bool unknown_paths_serve_page = false;
    AssetTable assets;
    // Persistent webview storage (localStorage, caches); absolute, created when missing. Must stay the same
    // across starts for the page's data to survive.
    std::filesystem::path website_data_dir;
    // Where the single-instance lock and socket live (its parent must exist); empty means default_runtime_dir().
    std::filesystem::path runtime_dir;
};

} // namespace orvane::shell
