// Shortcuts are desktop entries: one on the desktop, one in the user's applications menu.
#pragma once

#include "engine/setup_result.hpp"

#include <filesystem>
#include <string>

namespace orvane::setup {

enum class UserFolder : bool { Desktop, Applications };

// The user's desktop folder (XDG_DESKTOP_DIR, else HOME/Desktop) or applications folder
// (XDG_DATA_HOME/applications, else HOME/.local/share/applications).
[[nodiscard]] SetupResult<std::filesystem::path> known_folder(UserFolder folder);

// The text of a desktop entry that starts `target` in `working_folder`.
[[nodiscard]] std::string desktop_entry_text(std::filesystem::path const& target,
                                             std::filesystem::path const& working_folder);

[[nodiscard]] SetupStatus create_shortcut(std::filesystem::path const& link, std::filesystem::path const& target,
                                          std::filesystem::path const& working_folder);
[[nodiscard]] SetupStatus create_desktop_shortcut(std::filesystem::path const& target,
                                                  std::filesystem::path const& working_folder);
[[nodiscard]] SetupStatus create_start_menu_shortcut(std::filesystem::path const& target,
                                                     std::filesystem::path const& working_folder);

} // namespace orvane::setup
