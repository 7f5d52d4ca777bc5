// The shell configuration of the launcher's one window: identity, size, colours, the page's content policy and
// the embedded front end. Fixed when the launcher is built; only the data folders come from the running user.
#pragma once

#include <orvane/shell/config.hpp>

#include <filesystem>
#include <string>

namespace orvane::launcher {

// The page's content-security policy, the same for the window and the web test harness. Pure.
[[nodiscard]] std::string launcher_content_policy();

// `website_data_dir` keeps the page's storage (absolute; under the data folder). Pure.
[[nodiscard]] shell::ShellConfig generate_context(shell::AssetTable front_end, std::filesystem::path website_data_dir);

} // namespace orvane::launcher
