// Argument records of the modpack commands.
#pragma once

#include "bridge/arguments.hpp"
#include "bridge/command_list.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::launcher::args {

// Close to InstanceExport but with other keys: `instanceId` and `path` here, `id` and `destPath`
// there.
struct ModpackExport {
    std::string instance_id;
    std::string path;
};

struct ModpackImport {
    std::string path;
    std::optional<std::string> name;
};

// Asks for more than ModpackImport: the game version is a plain string with no absent state, while
// the loader and its version may be left out.
struct ModpackImportArchive {
    std::string path;
    std::optional<std::string> name;
    std::string mc_version;
    std::optional<std::string> loader;
    // May be set while loader is absent; the type does not rule that out.
    std::optional<std::string> loader_version;
};

struct ModpackInspect {
    std::string path;
};

// Only the project is a plain field. The version, loader and title can each be absent on their
// own, and the record holds no substitute for them.
struct ModpackInstall {
    std::string project_id;
    std::optional<std::string> mc_version;
    std::optional<std::string> loader;
    std::optional<std::string> title;
};

struct ModpacksSearch {
    std::string query;
    std::optional<std::string> mc_version;
    std::optional<std::string> loader;
    // Unsigned 32-bit, so from 0 to 4294967295; absent is a state of its own beside 0.
    std::optional<std::uint32_t> offset;
};

} // namespace orvane::launcher::args

namespace orvane::launcher {

// Both fields are strings, so swapping the two member pointers would still compile and exchange
// their values; check the pairs by eye.
template <>
struct CommandArguments<args::ModpackExport> {
    static constexpr auto command = command_names::modpack_export;
    static constexpr auto keys = std::tuple {
        argument("instanceId", &args::ModpackExport::instance_id),
        argument("path", &args::ModpackExport::path),
    };
};

template <>
struct CommandArguments<args::ModpackImport> {
    static constexpr auto command = command_names::modpack_import;
    static constexpr auto keys = std::tuple {
        argument("path", &args::ModpackImport::path),
        argument("name", &args::ModpackImport::name),
    };
};

// The first two keys match ModpackImport's, but the command name differs, and that name is what
// tells the two requests apart.
template <>
struct CommandArguments<args::ModpackImportArchive> {
    static constexpr auto command = command_names::modpack_import_archive;
    static constexpr auto keys = std::tuple {
        argument("path", &args::ModpackImportArchive::path),
        argument("name", &args::ModpackImportArchive::name),
        argument("mcVersion", &args::ModpackImportArchive::mc_version),
        argument("loader", &args::ModpackImportArchive::loader),
        argument("loaderVersion", &args::ModpackImportArchive::loader_version),
    };
};

template <>
struct CommandArguments<args::ModpackInspect> {
    static constexpr auto command = command_names::modpack_inspect;
    static constexpr auto keys = std::tuple {
        argument("path", &args::ModpackInspect::path),
    };
};

// The pointer's type brings the field's type along, so the optional fields need no extra mark in
// this list.
template <>
struct CommandArguments<args::ModpackInstall> {
    static constexpr auto command = command_names::modpack_install;
    static constexpr auto keys = std::tuple {
        argument("projectId", &args::ModpackInstall::project_id),
        argument("mcVersion", &args::ModpackInstall::mc_version),
        argument("loader", &args::ModpackInstall::loader),
        argument("title", &args::ModpackInstall::title),
    };
};

// `offset` pairs with an optional number and the other three with text; an `offset` of 20 belongs
// to offset = 20.
template <>
struct CommandArguments<args::ModpacksSearch> {
    static constexpr auto command = command_names::modpacks_search;
    static constexpr auto keys = std::tuple {
        argument("query", &args::ModpacksSearch::query),
        argument("mcVersion", &args::ModpacksSearch::mc_version),
        argument("loader", &args::ModpacksSearch::loader),
        argument("offset", &args::ModpacksSearch::offset),
    };
};

} // namespace orvane::launcher
