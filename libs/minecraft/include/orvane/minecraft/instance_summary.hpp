// An instance as the front end lists it: its database row plus whether its game version is installed, whether
// its game runs and, for a folder the player made a link, where its files are.
#pragma once

#include <orvane/core/json_codec.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/db/instances.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane::minecraft {

struct Instance {
    std::string id;
    std::string name;
    std::string mc_version;
    std::string loader; // The row's text as stored, even one no loader reads as.
    std::optional<std::string> loader_version;
    std::uint32_t memory_mb = 0;
    std::optional<std::string> java_path;
    std::vector<std::string> jvm_args;
    std::uint64_t playtime_seconds = 0;
    std::optional<std::string> last_played_at;
    std::string created_at;
    std::string dir;
    std::string notes; // Empty when the row has none.
    bool ready = false;
    bool running = false;
    bool runs_elsewhere = false; // Running, by a process other than this one; set by the launcher's list.
    bool deleting = false; // A delete of it runs, here or in another process; set by the list.
    // Where the files are when the instance's folder is a link (a delete moves only the link); set by the list.
    std::optional<std::string> linked_to;
    friend bool operator==(Instance const&, Instance const&) = default;
};

struct InstanceFlags {
    bool ready = false;
    bool running = false;
};

// Copies the row's shown columns (not `icon`, not `updated_at`) and the flags. Never fails. Pure; any thread.
[[nodiscard]] Instance instance_summary(db::InstanceRow const& row, InstanceFlags flags);

// Where `folder` leads when it is a link (a relative target taken from the link's own folder), else nothing.
// Blocks on the file system; any thread.
[[nodiscard]] std::optional<std::filesystem::path> folder_link_target(std::filesystem::path const& folder);

// Whether the row's game version is installed: the version folder installed_version_id names for its loader (a
// loader text parse_loader refuses counts as vanilla), Minecraft version and loader version holds its document.
// Only the document is looked at. Blocks on the file system; any thread.
[[nodiscard]] bool instance_ready(core::DataLayout const& layout, db::InstanceRow const& row);

} // namespace orvane::minecraft

namespace orvane::json {

template <>
struct Codec<minecraft::Instance> : RecordCodec<minecraft::Instance> {
    static constexpr std::string_view name = "Instance";
    static constexpr auto fields = std::tuple {
        required("id", &minecraft::Instance::id),
        required("name", &minecraft::Instance::name),
        required("mcVersion", &minecraft::Instance::mc_version),
        required("loader", &minecraft::Instance::loader),
        optional("loaderVersion", &minecraft::Instance::loader_version),
        required("memoryMb", &minecraft::Instance::memory_mb),
        optional("javaPath", &minecraft::Instance::java_path),
        required("jvmArgs", &minecraft::Instance::jvm_args),
        required("playtimeSeconds", &minecraft::Instance::playtime_seconds),
        optional("lastPlayedAt", &minecraft::Instance::last_played_at),
        required("createdAt", &minecraft::Instance::created_at),
        required("dir", &minecraft::Instance::dir),
        required("notes", &minecraft::Instance::notes),
        required("ready", &minecraft::Instance::ready),
        required("running", &minecraft::Instance::running),
        required("runsElsewhere", &minecraft::Instance::runs_elsewhere),
        defaulted("deleting", &minecraft::Instance::deleting),
        optional("linkedTo", &minecraft::Instance::linked_to).omitted_when_absent(),
    };
};

} // namespace orvane::json
