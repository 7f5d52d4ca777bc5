// The JSON form of the settings record: the fourteen keys in field order, enumerations as lowercase words.
// A missing key keeps its default; a wrong type, an unknown word or an out-of-range number fails the read.
#pragma once

#include <orvane/core/json_codec.hpp>
#include <orvane/core/settings.hpp>

// Ties each settings type to its JSON form through a specialisation of Codec, which holds only
// tables; the shared base does the conversion. The three enumerations come first because the
// settings record has a member of each. A specialisation must be declared before anything would
// instantiate the general template for its type, so code that converts these types needs this
// header.
template <>
struct orvane::json::Codec<orvane::core::Theme> : orvane::json::EnumCodec<orvane::core::Theme> {
    using Theme = orvane::core::Theme;
    static constexpr std::string_view name = "Theme";
    // Each row spells out std::string_view because the array deduces one element type and its own
    // length from the rows; a bare literal would make the pair hold a char pointer.
    static constexpr std::array words {
        std::pair { Theme::System, std::string_view("system") },
        std::pair { Theme::Dark, std::string_view("dark") },
        std::pair { Theme::Light, std::string_view("light") },
    };
};

template <>
struct orvane::json::Codec<orvane::core::UpdateChannel> : orvane::json::EnumCodec<orvane::core::UpdateChannel> {
    using Channel = orvane::core::UpdateChannel;
    static constexpr std::string_view name = "UpdateChannel";
    // The pairing goes by enumerator, not by number, so reordering the enum leaves stored text
    // valid, while changing a word here makes records holding the old one unreadable.
    static constexpr std::array words {
        std::pair { Channel::Stable, std::string_view("stable") },
        std::pair { Channel::Experimental, std::string_view("experimental") },
    };
};

template <>
struct orvane::json::Codec<orvane::core::UpdateMode> : orvane::json::EnumCodec<orvane::core::UpdateMode> {
    using Mode = orvane::core::UpdateMode;
    static constexpr std::string_view name = "UpdateMode";
    // Notify is the record's default, so a record without "updateMode" reads as if it held
    // "notify".
    static constexpr std::array words {
        std::pair { Mode::Manual, std::string_view("manual") },
        std::pair { Mode::Notify, std::string_view("notify") },
        std::pair { Mode::Auto, std::string_view("auto") },
    };
};

// The record's member initialisers are the defaults, so every key can be `defaulted`.
template <>
struct orvane::json::Codec<orvane::core::Settings> : orvane::json::RecordCodec<orvane::core::Settings> {
    using Settings = orvane::core::Settings;
    static constexpr std::string_view name = "Settings";
    // A tuple, since the member pointers differ in type. Only javaPath is optional: its member is
    // a std::optional, empty by default. For example, {"theme":"light"} gives Light with 4096 MB
    // and 6 downloads. A downloadConcurrency of 300 cannot fit its 8-bit member and fails the
    // read, before sanitize_settings could repair it.
    static constexpr auto fields = std::tuple {
        json::defaulted("theme", &Settings::theme),
        json::defaulted("accent", &Settings::accent),
        json::defaulted("defaultMemoryMb", &Settings::default_memory_mb),
        json::defaulted("downloadConcurrency", &Settings::download_concurrency),
        json::optional("javaPath", &Settings::java_path),
        json::defaulted("showSnapshots", &Settings::show_snapshots),
        json::defaulted("offlineUsername", &Settings::offline_username),
        json::defaulted("aiEnabled", &Settings::ai_enabled),
        json::defaulted("aiEndpoint", &Settings::ai_endpoint),
        json::defaulted("aiModel", &Settings::ai_model),
        json::defaulted("updateChannel", &Settings::update_channel),
        json::defaulted("updateMode", &Settings::update_mode),
        json::defaulted("confirmDestructiveActions", &Settings::confirm_destructive_actions),
        json::defaulted("closeOnLaunch", &Settings::close_on_launch),
    };
};

template <>
struct orvane::json::Codec<orvane::core::SettingsWarning> : orvane::json::RecordCodec<orvane::core::SettingsWarning> {
    using Warning = orvane::core::SettingsWarning;
    static constexpr std::string_view name = "SettingsWarning";
    // Both keys are required, as a warning has no meaningful defaults. The text in "field" is a
    // key from the settings table above, so renaming a key there means renaming it in the warnings
    // too.
    static constexpr auto fields = std::tuple {
        json::required("field", &Warning::field),
        json::required("message", &Warning::message),
    };
};
