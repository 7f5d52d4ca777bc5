// Argument records of the instance commands.
#pragma once

#include "bridge/arguments.hpp"
#include "bridge/command_list.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::launcher::args {

// Goes by path where most instance records go by id.
struct InstanceArchiveInspect {
    std::string path;
};

struct InstanceConfig {
    std::string id;
};

// The name and game version are plain text, the rest may be absent. Nothing here links loader and
// loader_version, so a record can hold a version without a loader, and its user meets that case
// too.
struct InstanceCreate {
    std::string name;
    std::string mc_version;
    std::optional<std::string> loader;
    std::optional<std::string> loader_version;
    // Absent is kept apart from 0, unlike memory_mb in InstanceUpdate.
    std::optional<std::uint32_t> memory_mb;
};

struct InstanceDelete {
    std::string id;
    // Starts false, so that deleting the files has to be asked for explicitly.
    bool delete_files = false;
};

struct InstanceDuplicate {
    std::string id;
};

struct InstanceExport {
    std::string id;
    std::string dest_path;
};

struct InstanceImport {
    std::string path;
    // Absent and empty text are two different states; the record keeps them apart.
    std::optional<std::string> name;
};

struct InstanceLaunch {
    std::string id;
};

struct InstanceLogTail {
    std::string id;
    // Absent means that no count was given, not a count of 0.
    std::optional<std::uint64_t> lines;
};

// Mixes two kinds of field. The name, memory_mb and jvm_args have no "not given" state, since
// empty text, 0 and an empty list are values too; java_path and notes can be absent.
struct InstanceUpdate {
    std::string id;
    std::string name;
    std::uint32_t memory_mb = 0;
    std::optional<std::string> java_path;
    // One element for each list entry, so an entry with a space in it, such as `-Dtitle=a b`,
    // stays whole without quoting.
    std::vector<std::string> jvm_args;
    std::optional<std::string> notes;
};

struct InstancesList { };

} // namespace orvane::launcher::args

namespace orvane::launcher {

// The members are `static constexpr` and so implicitly inline, which lets several source files
// include this header without clashing definitions.
template <>
struct CommandArguments<args::InstanceArchiveInspect> {
    static constexpr auto command = command_names::instance_archive_inspect;
    static constexpr auto keys = std::tuple {
        argument("path", &args::InstanceArchiveInspect::path),
    };
};

template <>
struct CommandArguments<args::InstanceConfig> {
    static constexpr auto command = command_names::instance_config;
    static constexpr auto keys = std::tuple {
        argument("id", &args::InstanceConfig::id),
    };
};

// The keys are in camel case and the fields in snake case, so both spellings have to be kept in
// step by hand: `memoryMb` with 4096 belongs to memory_mb = 4096.
template <>
struct CommandArguments<args::InstanceCreate> {
    static constexpr auto command = command_names::instance_create;
    static constexpr auto keys = std::tuple {
        argument("name", &args::InstanceCreate::name),
        argument("mcVersion", &args::InstanceCreate::mc_version),
        argument("loader", &args::InstanceCreate::loader),
        argument("loaderVersion", &args::InstanceCreate::loader_version),
        argument("memoryMb", &args::InstanceCreate::memory_mb),
    };
};

template <>
struct CommandArguments<args::InstanceDelete> {
    static constexpr auto command = command_names::instance_delete;
    static constexpr auto keys = std::tuple {
        argument("id", &args::InstanceDelete::id),
        argument("deleteFiles", &args::InstanceDelete::delete_files),
    };
};

template <>
struct CommandArguments<args::InstanceDuplicate> {
    static constexpr auto command = command_names::instance_duplicate;
    static constexpr auto keys = std::tuple {
        argument("id", &args::InstanceDuplicate::id),
    };
};

// The target's key is `destPath`, not `path` as in the modpack export.
template <>
struct CommandArguments<args::InstanceExport> {
    static constexpr auto command = command_names::instance_export;
    static constexpr auto keys = std::tuple {
        argument("id", &args::InstanceExport::id),
        argument("destPath", &args::InstanceExport::dest_path),
    };
};

template <>
struct CommandArguments<args::InstanceImport> {
    static constexpr auto command = command_names::instance_import;
    static constexpr auto keys = std::tuple {
        argument("path", &args::InstanceImport::path),
        argument("name", &args::InstanceImport::name),
    };
};

template <>
struct CommandArguments<args::InstanceLaunch> {
    static constexpr auto command = command_names::instance_launch;
    static constexpr auto keys = std::tuple {
        argument("id", &args::InstanceLaunch::id),
    };
};

template <>
struct CommandArguments<args::InstanceLogTail> {
    static constexpr auto command = command_names::instance_log_tail;
    static constexpr auto keys = std::tuple {
        argument("id", &args::InstanceLogTail::id),
        argument("lines", &args::InstanceLogTail::lines),
    };
};

// Six keys for six fields. A field added to the record without an entry here would have no key,
// and the build would not notice.
template <>
struct CommandArguments<args::InstanceUpdate> {
    static constexpr auto command = command_names::instance_update;
    static constexpr auto keys = std::tuple {
        argument("id", &args::InstanceUpdate::id),
        argument("name", &args::InstanceUpdate::name),
        argument("memoryMb", &args::InstanceUpdate::memory_mb),
        argument("javaPath", &args::InstanceUpdate::java_path),
        argument("jvmArgs", &args::InstanceUpdate::jvm_args),
        argument("notes", &args::InstanceUpdate::notes),
    };
};

// A new record in this header also needs its entry in AllCommandArguments.
template <>
struct CommandArguments<args::InstancesList> {
    static constexpr auto command = command_names::instances_list;
    static constexpr auto keys = std::tuple {};
};

} // namespace orvane::launcher
