// Instances as the front end sees them. The instance's own configuration (`instance_config`) and an archive's
// manifest (`instance_archive_inspect`) cross in the form their files have: minecraft::InstanceConfig and
// minecraft::ArchiveManifest.
#pragma once

#include <orvane/core/json_codec.hpp>
#include <orvane/minecraft/loader.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::launcher {

struct Instance {
    std::string id;
    std::string name;
    std::string mc_version;
    minecraft::Loader loader = minecraft::Loader::Vanilla;
    // Kept apart from `loader`: the type lets any loader stand without a version, so readers must
    // test for nullopt.
    std::optional<std::string> loader_version;
    std::uint32_t memory_mb = 0;
    std::optional<std::string> java_path;
    std::vector<std::string> jvm_args;
    std::uint64_t playtime_seconds = 0;
    // Optional, unlike `created_at`: an instance can lack a last played time, but the record has
    // no way to say that a creation time is missing.
    std::optional<std::string> last_played_at;
    std::string created_at;
    std::string dir;
    std::string notes;
    // Independent of `running`: the type rules out no combination of the two, and both start
    // false.
    bool ready = false;
    bool running = false;
    // Compares every member, the changing ones included: two snapshots of one instance that differ
    // only in `playtime_seconds` or `running` are unequal. To ask whether two records mean the
    // same instance, compare `id`.
    friend bool operator==(Instance const&, Instance const&) = default;
};

// Holds the whole Instance as a member instead of repeating its fields, so the JSON nests it under
// "instance" with "needsInstall" beside it.
struct CreatedInstance {
    Instance instance;
    bool needs_install = false;
    friend bool operator==(CreatedInstance const&, CreatedInstance const&) = default;
};

struct DeletedInstance {
    // nullopt when there is no backup path to tell of.
    std::optional<std::string> backup_path;
    friend bool operator==(DeletedInstance const&, DeletedInstance const&) = default;
};

} // namespace orvane::launcher

namespace orvane::json {

template <>
struct Codec<launcher::Instance> : RecordCodec<launcher::Instance> {
    static constexpr std::string_view name = "Instance";
    // Keys are the camel-case form of the member names, written out by hand: `memory_mb` is
    // "memoryMb". The three std::optional members are the three optional entries; the rest are
    // required.
    static constexpr auto fields = std::tuple {
        required("id", &launcher::Instance::id),
        required("name", &launcher::Instance::name),
        required("mcVersion", &launcher::Instance::mc_version),
        required("loader", &launcher::Instance::loader),
        optional("loaderVersion", &launcher::Instance::loader_version),
        required("memoryMb", &launcher::Instance::memory_mb),
        optional("javaPath", &launcher::Instance::java_path),
        required("jvmArgs", &launcher::Instance::jvm_args),
        required("playtimeSeconds", &launcher::Instance::playtime_seconds),
        optional("lastPlayedAt", &launcher::Instance::last_played_at),
        required("createdAt", &launcher::Instance::created_at),
        required("dir", &launcher::Instance::dir),
        required("notes", &launcher::Instance::notes),
        required("ready", &launcher::Instance::ready),
        required("running", &launcher::Instance::running),
    };
};

// Follows the codec of Instance because its first field is encoded through that one.
template <>
struct Codec<launcher::CreatedInstance> : RecordCodec<launcher::CreatedInstance> {
    static constexpr std::string_view name = "CreatedInstance";
    static constexpr auto fields = std::tuple {
        required("instance", &launcher::CreatedInstance::instance),
        required("needsInstall", &launcher::CreatedInstance::needs_install),
    };
};

template <>
struct Codec<launcher::DeletedInstance> : RecordCodec<launcher::DeletedInstance> {
    static constexpr std::string_view name = "DeletedInstance";
    static constexpr auto fields = std::tuple {
        optional("backupPath", &launcher::DeletedInstance::backup_path),
    };
};

} // namespace orvane::json
