// The launcher's window and page settings as the shell receives them: the page's security policy, the window's
// smallest size and the colour shown before the page paints are pinned here, so a change to any of them is seen.
#include "app/context.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>

using namespace orvane;
using namespace orvane::launcher;

TEST(LauncherContext, PinsThePolicyTheWindowLimitsAndTheBackground)
{
    auto const config = generate_context({}, "/data/webview");
    EXPECT_EQ(config.content_policy,
              "default-src 'self'; img-src 'self' asset: orvane://app data: https://cdn.modrinth.com; "
              "style-src 'self' 'unsafe-inline'; script-src 'self'; connect-src 'self' ipc: orvane://app");
    EXPECT_EQ(config.content_policy, launcher_content_policy());

    auto const& window = config.window;
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.title, "Orvane Launcher");
    EXPECT_EQ((std::pair { window.width, window.height }), (std::pair { 1280, 840 }));
    EXPECT_EQ((std::pair { window.min_width, window.min_height }), (std::pair { 1024, 680 }));
    EXPECT_TRUE(window.resizable);
    EXPECT_FALSE(window.decorated);
    EXPECT_EQ(window.theme, shell::Theme::Dark);
    EXPECT_EQ((std::array { window.background.red, window.background.green, window.background.blue,
                            window.background.alpha }),
              (std::array<std::uint8_t, 4> { 0x10, 0x1A, 0x1E, 255 }));
    EXPECT_EQ(config.page, "index.html");
    EXPECT_EQ(config.website_data_dir, "/data/webview");
}
