// The per-user record through which the system finds the installation and its uninstaller: one JSON file of
// named values, text or 32-bit numbers, under the user's configuration folder.
#pragma once

#include "engine/setup_result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::setup {

using KeyValue = std::variant<std::string, std::uint32_t>;

struct NamedValue {
    std::string name;
    KeyValue value;
};

// XDG_CONFIG_HOME/orvane-launcher/uninstall.json, else HOME/.config/…; nothing when neither is set.
[[nodiscard]] std::optional<std::filesystem::path> uninstall_entry_path();

// Sets `values` in the entry file, in order, keeping any other value already there. The messages are
// "could not open the uninstall entry: …" and "could not write the uninstall entry: …".
[[nodiscard]] SetupStatus write_key_values(std::filesystem::path const& file, std::vector<NamedValue> const& values);

// A text value of the entry; nothing when the file or the value is missing, unreadable or not text.
[[nodiscard]] std::optional<std::string> read_key_text(std::filesystem::path const& file, std::string_view name);

} // namespace orvane::setup
