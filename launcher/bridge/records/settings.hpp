// The answer of `settings_save`. The settings record itself crosses in the form of core/settings_json.hpp.
#pragma once

#include <orvane/core/json_codec.hpp>
#include <orvane/core/settings.hpp>
#include <orvane/core/settings_json.hpp>

#include <vector>

namespace orvane::launcher {

// `settings` as stored, after sanitising; one warning per repair.
struct SettingsSaved {
    core::Settings settings;
    std::vector<core::SettingsWarning> warnings;
    friend bool operator==(SettingsSaved const&, SettingsSaved const&) = default;
};

} // namespace orvane::launcher

namespace orvane::json {

template <>
struct Codec<launcher::SettingsSaved> : RecordCodec<launcher::SettingsSaved> {
    static constexpr std::string_view name = "SettingsSaved";
    static constexpr auto fields = std::tuple {
        required("settings", &launcher::SettingsSaved::settings),
        required("warnings", &launcher::SettingsSaved::warnings),
    };
};

} // namespace orvane::json
