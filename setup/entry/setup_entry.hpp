// The setup program's command line: help, version, the silent install and uninstall.
#pragma once

#include "engine/payload.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orvane::setup {

[[nodiscard]] std::string_view usage_text();
[[nodiscard]] std::string version_text();

// The whole program for this command line (the program path first); returns the exit code.
[[nodiscard]] int run_setup(std::vector<std::string> const& command_line, Payload const& payload);

// `--silent` with the other options (the arguments after the program path): installs or uninstalls without any window; 0 or 1.
[[nodiscard]] int run_silent(std::vector<std::string> const& arguments, Payload const& payload);

} // namespace orvane::setup
