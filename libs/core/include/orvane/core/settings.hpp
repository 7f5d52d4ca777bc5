// The launcher's one settings record, its defaults, and the repairs applied before a record is used or saved.
#pragma once

#include <orvane/core/result.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::core {

inline constexpr std::string_view default_ai_endpoint = "http://127.0.0.1:11434";
inline constexpr std::string_view default_accent = "violet";
inline constexpr std::string_view default_offline_username = "Player";

enum class Theme : std::uint8_t { System, Dark, Light };
enum class UpdateChannel : std::uint8_t { Stable, Experimental };
enum class UpdateMode : std::uint8_t { Manual, Notify, Auto };

// Members initialise to the defaults; their order is the record's field order.
struct Settings {
    Theme theme = Theme::Dark;
    std::string accent { default_accent };
    std::uint32_t default_memory_mb = 4096;
    std::uint8_t download_concurrency = 6;
    std::optional<std::string> java_path;
    bool show_snapshots = false;
    std::string offline_username { default_offline_username };
    bool ai_enabled = true;
    std::string ai_endpoint { default_ai_endpoint }; // Local model server; no trailing slash.
    std::string ai_model;
    UpdateChannel update_channel = UpdateChannel::Stable;
    UpdateMode update_mode = UpdateMode::Notify;
    bool confirm_destructive_actions = true;
    bool close_on_launch = false;

    friend bool operator==(Settings const&, Settings const&) = default;
};

// One repair: `field` is the repaired field's JSON key ("defaultMemoryMb"), `message` one English sentence.
struct SettingsWarning {
    std::string field;
    std::string message;

    friend bool operator==(SettingsWarning const&, SettingsWarning const&) = default;
};

[[nodiscard]] Settings default_settings();

// Repairs `settings` in place (memory, download concurrency, AI endpoint, AI model name (cleared past 256 bytes),
// accent, offline name, in that order) and
// returns one warning per repair that the user should hear of; empty when nothing needed repair.
[[nodiscard]] std::vector<SettingsWarning> sanitize_settings(Settings& settings);

// Refuses a record holding a text longer than its setting ever needs, before anything of it is repaired or
// stored: the settings go back to the front end with every read and into every command. InvalidInput "the setting
// `{key}` is longer than {n} bytes" for the first such field in record order. Pure; any thread.
[[nodiscard]] Status check_settings_lengths(Settings const& settings);

// The offline name when it is 3 to 16 ASCII letters, digits or underscores (untrimmed), else "Player".
[[nodiscard]] std::string effective_offline_username(Settings const& settings);

} // namespace orvane::core
