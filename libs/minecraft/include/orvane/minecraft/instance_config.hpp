// An instance's configuration, kept as `instance.json` at the top of its folder: version, loader, memory, Java
// settings, notes and play time. Where the file lives and which values are accepted belong to the instance store.
#pragma once

#include <orvane/core/json_codec.hpp>
#include <orvane/core/result.hpp>
#include <orvane/minecraft/loader.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::minecraft {

struct InstanceConfig {
    std::string id; // Also the instance folder's name.
    std::string name;
    std::string mc_version;
    Loader loader = Loader::Vanilla;
    std::optional<std::string> loader_version;
    std::uint32_t memory_mb = 0;
    std::optional<std::string> java_path;
    std::vector<std::string> jvm_args;
    std::string created_at; // Written as RFC 3339 UTC; read as any text.
    std::string notes;
    std::uint64_t playtime_seconds = 0;
    std::optional<std::uint32_t> width; // The game gets a window size only when both are set.
    std::optional<std::uint32_t> height;
    friend bool operator==(InstanceConfig const&, InstanceConfig const&) = default;
};

// Reads `instance.json` bytes. Required: `id`, `name`, `mcVersion`, `memoryMb`, `createdAt` (the first missing
// one is reported). Json with the reader's message and position. Pure; any thread.
[[nodiscard]] Result<InstanceConfig> parse_instance_config(std::string_view bytes);

// All thirteen keys in order (none as null), two-space indent, no final line break. Never fails. Pure; any thread.
[[nodiscard]] std::string write_instance_config(InstanceConfig const& config);

} // namespace orvane::minecraft

namespace orvane::json {

template <>
struct Codec<minecraft::InstanceConfig> : RecordCodec<minecraft::InstanceConfig> {
    static constexpr std::string_view name = "InstanceConfig";
    static constexpr auto fields = std::tuple {
        required("id", &minecraft::InstanceConfig::id),
        required("name", &minecraft::InstanceConfig::name),
        required("mcVersion", &minecraft::InstanceConfig::mc_version),
        defaulted("loader", &minecraft::InstanceConfig::loader),
        optional("loaderVersion", &minecraft::InstanceConfig::loader_version),
        required("memoryMb", &minecraft::InstanceConfig::memory_mb),
        optional("javaPath", &minecraft::InstanceConfig::java_path),
        defaulted("jvmArgs", &minecraft::InstanceConfig::jvm_args),
        required("createdAt", &minecraft::InstanceConfig::created_at),
        defaulted("notes", &minecraft::InstanceConfig::notes),
        defaulted("playtimeSeconds", &minecraft::InstanceConfig::playtime_seconds),
        optional("width", &minecraft::InstanceConfig::width),
        optional("height", &minecraft::InstanceConfig::height),
    };
};

} // namespace orvane::json
