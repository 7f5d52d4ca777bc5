/*
 * Checks which configurations Application::create accepts. A helper builds a config that passes,
 * and each case spoils one field of its own new copy, so a refusal points to that field alone.
 */
#include <orvane/shell/application.hpp>

#include <sample_assets.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace orvane::shell {
namespace {

// Fields not set here, such as the page and the window size, keep their defaults, and the "valid"
// case relies on those defaults passing too.
ShellConfig valid_config()
{
    ShellConfig config;
    config.product_name = "Orvane Launcher";
    config.application_id = "com.orvanelauncher.desktop";
    config.assets = embedded::sample_assets();
    config.website_data_dir = "/tmp/orvane-webview";
    return config;
}

TEST(ApplicationConfig, RefusesConfigurationsThatCannotWork)
{
    struct Case {
        std::string_view what;
        std::function<void(ShellConfig&)> change;
        bool ok;
    };
    // The window case lowers only the width to 800, so it needs a default minimum width above
    // that.
    for (auto const& [what, change, ok] : {
             Case { "valid", [](ShellConfig&) { }, true },
             Case { "no product name", [](ShellConfig& c) { c.product_name.clear(); }, false },
             Case { "no application id", [](ShellConfig& c) { c.application_id.clear(); }, false },
             Case { "page not embedded", [](ShellConfig& c) { c.page = "missing.html"; }, false },
             Case { "window below its minimum", [](ShellConfig& c) { c.window.width = 800; }, false },
             Case { "relative data folder", [](ShellConfig& c) { c.website_data_dir = "webview"; }, false },
         }) {
        SCOPED_TRACE(what);
        auto config = valid_config();
        change(config);
        auto created = Application::create(std::move(config));
        EXPECT_EQ(created.has_value(), ok);
        // Only a failed result holds an error, so the kind is read on refusals alone.
        if (!created) {
            EXPECT_EQ(created.error().kind(), core::ErrorKind::InvalidInput);
        }
    }
}

} // namespace
} // namespace orvane::shell
