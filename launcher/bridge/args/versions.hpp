// Argument records of the game-version, loader and download-list commands.
#pragma once

#include "bridge/arguments.hpp"
#include "bridge/command_list.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::launcher::args {

// An absent or null `limit` leaves the member empty; reading sets no default number, so that
// choice is left to the body.
struct DownloadTasks {
    std::optional<std::uint32_t> limit;
};

// Both members are plain strings, so both keys must be present and null is a type fault.
struct LoaderVersions {
    std::string loader;
    std::string mc_version;
};

// Both keys may be left out. The limit is 64 bits wide here, against 32 in DownloadTasks, so the
// two are not interchangeable types.
struct MinecraftVersions {
    std::optional<bool> include_snapshots;
    std::optional<std::uint64_t> limit;
};

struct VersionCancel {
    std::string mc_version;
    std::optional<std::string> loader;
};

// Only the game version is required. Reading does not relate the other two: a `loaderVersion` sent
// without `loader` is accepted and reaches the body as an empty loader beside a filled version.
struct VersionInstall {
    std::string mc_version;
    std::optional<std::string> loader;
    std::optional<std::string> loader_version;
};

} // namespace orvane::launcher::args

namespace orvane::launcher {

template <>
struct CommandArguments<args::DownloadTasks> {
    static constexpr auto command = command_names::download_tasks;
    static constexpr auto keys = std::tuple {
        argument("limit", &args::DownloadTasks::limit),
    };
};

template <>
struct CommandArguments<args::LoaderVersions> {
    static constexpr auto command = command_names::loader_versions;
    // The front end's keys are camelCase while the members are snake_case. An invoke sending
    // `mc_version` has that key ignored and is refused for the missing `mcVersion`.
    static constexpr auto keys = std::tuple {
        argument("loader", &args::LoaderVersions::loader),
        argument("mcVersion", &args::LoaderVersions::mc_version),
    };
};

template <>
struct CommandArguments<args::MinecraftVersions> {
    static constexpr auto command = command_names::minecraft_versions;
    static constexpr auto keys = std::tuple {
        argument("includeSnapshots", &args::MinecraftVersions::include_snapshots),
        argument("limit", &args::MinecraftVersions::limit),
    };
};

template <>
struct CommandArguments<args::VersionCancel> {
    static constexpr auto command = command_names::version_cancel;
    static constexpr auto keys = std::tuple {
        argument("mcVersion", &args::VersionCancel::mc_version),
        argument("loader", &args::VersionCancel::loader),
    };
};

template <>
struct CommandArguments<args::VersionInstall> {
    static constexpr auto command = command_names::version_install;
    static constexpr auto keys = std::tuple {
        argument("mcVersion", &args::VersionInstall::mc_version),
        argument("loader", &args::VersionInstall::loader),
        argument("loaderVersion", &args::VersionInstall::loader_version),
    };
};

} // namespace orvane::launcher
