// Argument records of the system, settings, activity, Java-install and folder commands.
#pragma once

#include "bridge/arguments.hpp"
#include "bridge/command_list.hpp"

#include <orvane/core/settings.hpp>
#include <orvane/core/settings_json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::launcher::args {

// With `limit` absent or null the member stays empty, so the body can tell "no limit sent" from a
// limit of 0.
struct ActivityRecent {
    std::optional<std::uint32_t> limit;
};

struct JavaInstall {
    std::optional<std::uint32_t> major;
};

// The member is not optional, so a missing `path` is refused before the body runs. No rule on the
// text itself is kept here: the body gets the string as it was read.
struct OpenFolder {
    std::string path;
};

struct SettingsGet { };

struct SettingsSave {
    core::Settings settings;
};

// Three states reach the body: empty for an absent key or null, and an explicit true or false.
struct SystemInfo {
    std::optional<bool> refresh;
};

} // namespace orvane::launcher::args

namespace orvane::launcher {

template <>
struct CommandArguments<args::ActivityRecent> {
    static constexpr auto command = command_names::activity_recent;
    static constexpr auto keys = std::tuple {
        argument("limit", &args::ActivityRecent::limit),
    };
};

template <>
struct CommandArguments<args::JavaInstall> {
    static constexpr auto command = command_names::java_install;
    static constexpr auto keys = std::tuple {
        argument("major", &args::JavaInstall::major),
    };
};

template <>
struct CommandArguments<args::OpenFolder> {
    static constexpr auto command = command_names::open_folder;
    static constexpr auto keys = std::tuple {
        argument("path", &args::OpenFolder::path),
    };
};

template <>
struct CommandArguments<args::SettingsGet> {
    static constexpr auto command = command_names::settings_get;
    // With no keys the fold in read_arguments reads nothing and succeeds. The invoke must still
    // carry a JSON object, and a repeated key in it is still refused.
    static constexpr auto keys = std::tuple {};
};

template <>
struct CommandArguments<args::SettingsSave> {
    static constexpr auto command = command_names::settings_save;
    // Shape::Object makes read_argument turn away a settings value that is not an object, an array
    // for instance, before the codec sees it.
    static constexpr auto keys = std::tuple {
        argument("settings", &args::SettingsSave::settings, Shape::Object),
    };
};

template <>
struct CommandArguments<args::SystemInfo> {
    static constexpr auto command = command_names::system_info;
    static constexpr auto keys = std::tuple {
        argument("refresh", &args::SystemInfo::refresh),
    };
};

} // namespace orvane::launcher
