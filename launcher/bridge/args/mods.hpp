// Argument records of the content and catalogue-search commands. `kind` is a content kind's text, checked by the body.
#pragma once

#include "bridge/arguments.hpp"
#include "bridge/command_list.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::launcher::args {

// The file is named by three parts together: instance, kind and file name.
struct ModRemove {
    std::string instance_id;
    std::string kind;
    std::string filename;
};

struct ModToggle {
    std::string instance_id;
    std::string kind;
    std::string filename;
    // Carries the wanted state, not a request to flip it, so sending the same record twice asks
    // for the same result.
    bool enabled = false;
};

struct ModsAddLocal {
    std::string instance_id;
    std::string kind;
    // Several files can go in one request, all under the single `kind` above; the list may also be
    // empty.
    std::vector<std::string> paths;
};

struct ModsCheckUpdates {
    std::string instance_id;
};

struct ModsInstall {
    std::string instance_id;
    std::string kind;
    std::string project_id;
    // Three states: absent, false and true. Absent means the caller did not choose, and reading it
    // as false would lose that.
    std::optional<bool> with_dependencies;
};

struct ModsList {
    std::string instance_id;
};

// The only record here whose instance is optional, so a search can go without one. In that case
// the game version and loader can still be given directly.
struct ModsSearch {
    std::optional<std::string> instance_id;
    std::string kind;
    std::string query;
    std::optional<std::string> mc_version;
    std::optional<std::string> loader;
    // Absent when no starting point was given, which the type keeps apart from 0.
    std::optional<std::uint32_t> offset;
};

} // namespace orvane::launcher::args

namespace orvane::launcher {

template <>
struct CommandArguments<args::ModRemove> {
    static constexpr auto command = command_names::mod_remove;
    static constexpr auto keys = std::tuple {
        argument("instanceId", &args::ModRemove::instance_id),
        argument("kind", &args::ModRemove::kind),
        argument("filename", &args::ModRemove::filename),
    };
};

// The same three keys as ModRemove, followed by the state to set.
template <>
struct CommandArguments<args::ModToggle> {
    static constexpr auto command = command_names::mod_toggle;
    static constexpr auto keys = std::tuple {
        argument("instanceId", &args::ModToggle::instance_id),
        argument("kind", &args::ModToggle::kind),
        argument("filename", &args::ModToggle::filename),
        argument("enabled", &args::ModToggle::enabled),
    };
};

// `paths` is paired with a list field, so its argument holds several strings, while the other two
// hold one each.
template <>
struct CommandArguments<args::ModsAddLocal> {
    static constexpr auto command = command_names::mods_add_local;
    static constexpr auto keys = std::tuple {
        argument("instanceId", &args::ModsAddLocal::instance_id),
        argument("kind", &args::ModsAddLocal::kind),
        argument("paths", &args::ModsAddLocal::paths),
    };
};

template <>
struct CommandArguments<args::ModsCheckUpdates> {
    static constexpr auto command = command_names::mods_check_updates;
    static constexpr auto keys = std::tuple {
        argument("instanceId", &args::ModsCheckUpdates::instance_id),
    };
};

// `withDependencies` points at an optional bool; making that field a plain bool would drop the
// "not given" state without any change in this list.
template <>
struct CommandArguments<args::ModsInstall> {
    static constexpr auto command = command_names::mods_install;
    static constexpr auto keys = std::tuple {
        argument("instanceId", &args::ModsInstall::instance_id),
        argument("kind", &args::ModsInstall::kind),
        argument("projectId", &args::ModsInstall::project_id),
        argument("withDependencies", &args::ModsInstall::with_dependencies),
    };
};

template <>
struct CommandArguments<args::ModsList> {
    static constexpr auto command = command_names::mods_list;
    static constexpr auto keys = std::tuple {
        argument("instanceId", &args::ModsList::instance_id),
    };
};

// Has all six fields of the record. The instance, game version, loader and offset can be absent,
// while `kind` and `query` are plain strings.
template <>
struct CommandArguments<args::ModsSearch> {
    static constexpr auto command = command_names::mods_search;
    static constexpr auto keys = std::tuple {
        argument("instanceId", &args::ModsSearch::instance_id),
        argument("kind", &args::ModsSearch::kind),
        argument("query", &args::ModsSearch::query),
        argument("mcVersion", &args::ModsSearch::mc_version),
        argument("loader", &args::ModsSearch::loader),
        argument("offset", &args::ModsSearch::offset),
    };
};

} // namespace orvane::launcher
