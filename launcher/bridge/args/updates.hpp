// Argument records of the launcher-update commands.
#pragma once

#include "bridge/arguments.hpp"
#include "bridge/command_list.hpp"
#include "bridge/progress_channel.hpp"


#include <orvane/core/settings.hpp>
#include <orvane/core/settings_json.hpp>

#include <string>

namespace orvane::launcher::args {

struct UpdateCancel { };

// Stable is only the value before reading, not a fallback: the member is not optional, so an
// invoke without `channel` is refused as missing a required key.
struct UpdateCheck {
    core::UpdateChannel channel = core::UpdateChannel::Stable;
};

// The three keys are all required and are read in the order of the tuple below. An invoke lacking
// both `channel` and `version` is told of `channel` alone, because reading stops at the first
// failure.
struct UpdateDownload {
    core::UpdateChannel channel = core::UpdateChannel::Stable;
    std::string version;
    ProgressChannel progress;
};

struct UpdateHistory { };

// Takes the channel and version that UpdateDownload takes, but no progress channel. Both keys are
// required here too.
struct UpdateInstall {
    core::UpdateChannel channel = core::UpdateChannel::Stable;
    std::string version;
};

struct UpdateOpenInstallers { };

} // namespace orvane::launcher::args

namespace orvane::launcher {

// The dispatcher compares `command` with the command list at compile time, by position, so a new
// specialisation also needs its record at the matching place in AllCommandArguments.
template <>
struct CommandArguments<args::UpdateCancel> {
    static constexpr auto command = command_names::update_cancel;
    static constexpr auto keys = std::tuple {};
};

template <>
struct CommandArguments<args::UpdateCheck> {
    static constexpr auto command = command_names::update_check;
    static constexpr auto keys = std::tuple {
        argument("channel", &args::UpdateCheck::channel),
    };
};

template <>
struct CommandArguments<args::UpdateDownload> {
    static constexpr auto command = command_names::update_download;
    // Adding a member to the record is not enough: one without an entry here is never filled and
    // keeps its initial value.
    static constexpr auto keys = std::tuple {
        argument("channel", &args::UpdateDownload::channel),
        argument("version", &args::UpdateDownload::version),
        argument("progress", &args::UpdateDownload::progress),
    };
};

template <>
struct CommandArguments<args::UpdateHistory> {
    static constexpr auto command = command_names::update_history;
    static constexpr auto keys = std::tuple {};
};

template <>
struct CommandArguments<args::UpdateInstall> {
    static constexpr auto command = command_names::update_install;
    static constexpr auto keys = std::tuple {
        argument("channel", &args::UpdateInstall::channel),
        argument("version", &args::UpdateInstall::version),
    };
};

template <>
struct CommandArguments<args::UpdateOpenInstallers> {
    static constexpr auto command = command_names::update_open_installers;
    static constexpr auto keys = std::tuple {};
};

} // namespace orvane::launcher
