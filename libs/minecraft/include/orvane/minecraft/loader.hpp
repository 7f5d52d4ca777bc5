// The mod loader kind shared by instances, versions, mods and modpacks, its three text forms, and the loader
// version lists that the Fabric and Quilt metadata services publish.
#pragma once

#include <orvane/core/json_codec.hpp>
#include <orvane/core/result.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::minecraft {

// The order is fixed; the first kind is the default where a document leaves the loader out.
enum class Loader : std::uint8_t { Vanilla, Fabric, Quilt, Forge, NeoForge };

// The wire name: "vanilla", "fabric", "quilt", "forge" or "neoforge". Its JSON value and its text form.
[[nodiscard]] std::string_view loader_name(Loader loader);

// The name shown to users in messages: "Vanilla", "Fabric", "Quilt", "Forge" or "NeoForge".
[[nodiscard]] std::string_view loader_display_name(Loader loader);

// Lenient reading of a loader name that arrived as text: ASCII letters compare case-insensitively, nothing is
// trimmed, and anything else gives nullopt. The caller decides what nullopt means. Pure; any thread.
[[nodiscard]] std::optional<Loader> parse_loader(std::string_view text);

// One version of a mod loader.
struct LoaderVersion {
    std::string version;
    bool stable = false;
    friend bool operator==(LoaderVersion const&, LoaderVersion const&) = default;
};

// One entry of a Fabric or Quilt loader list; the services' further keys are skipped.
struct FabricLoaderEntry {
    LoaderVersion loader;
    friend bool operator==(FabricLoaderEntry const&, FabricLoaderEntry const&) = default;
};

} // namespace orvane::minecraft

namespace orvane::json {

// Only the exact lower-case wire names read; "Fabric" is an unknown variant.
template <>
struct Codec<minecraft::Loader> : EnumCodec<minecraft::Loader> {
    static constexpr std::string_view name = "Loader";
    static constexpr std::array words {
        std::pair { minecraft::Loader::Vanilla, std::string_view("vanilla") },
        std::pair { minecraft::Loader::Fabric, std::string_view("fabric") },
        std::pair { minecraft::Loader::Quilt, std::string_view("quilt") },
        std::pair { minecraft::Loader::Forge, std::string_view("forge") },
        std::pair { minecraft::Loader::NeoForge, std::string_view("neoforge") },
    };
};

template <>
struct Codec<minecraft::LoaderVersion> : RecordCodec<minecraft::LoaderVersion> {
    static constexpr std::string_view name = "LoaderVersion";
    static constexpr auto fields = std::tuple {
        required("version", &minecraft::LoaderVersion::version),
        defaulted("stable", &minecraft::LoaderVersion::stable),
    };
};

template <>
struct Codec<minecraft::FabricLoaderEntry> : RecordCodec<minecraft::FabricLoaderEntry> {
    static constexpr std::string_view name = "FabricLoaderEntry";
    static constexpr auto fields = std::tuple {
        required("loader", &minecraft::FabricLoaderEntry::loader),
    };
};

} // namespace orvane::json
