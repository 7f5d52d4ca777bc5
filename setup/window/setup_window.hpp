// The setup's window: the embedded page in the shell's webview, driving the setup commands.
#pragma once

#include "engine/payload.hpp"

#include <orvane/shell/config.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace orvane::setup {

inline constexpr std::string_view setup_content_policy =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src 'self'";

// Everything the shell needs to open the window; the page's storage goes to `website_data_dir`.
[[nodiscard]] shell::ShellConfig setup_shell_config(std::filesystem::path const& website_data_dir);

// Opens the window and runs until it closes or a command ends the setup; returns the exit code.
// `command_line` holds the program path first.
[[nodiscard]] int run_setup_window(std::vector<std::string> const& command_line, Payload const& payload);

} // namespace orvane::setup
