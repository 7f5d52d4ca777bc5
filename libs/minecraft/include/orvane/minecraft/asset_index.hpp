// The asset index: the vendor's list of the objects (sounds, languages, textures) one version needs, each stored
// under its hash. The launcher only reads it.
#pragma once

#include <orvane/core/json_codec.hpp>
#include <orvane/core/result.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace orvane::minecraft {

struct AssetObject {
    std::string hash; // Read as given: the installer skips an object whose hash is malformed.
    std::uint64_t size = 0;
    friend bool operator==(AssetObject const&, AssetObject const&) = default;
};

struct AssetIndex {
    // Asset path to object; iterates in byte order, which is the order the installer fetches in. Several paths
    // may share one hash.
    std::map<std::string, AssetObject, std::less<>> objects;
    bool virtual_layout = false; // "virtual": older games read the objects by path under assets/virtual/legacy.
    bool map_to_resources = false; // The oldest games read them by path under the instance's resources folder.
    friend bool operator==(AssetIndex const&, AssetIndex const&) = default;
};

// Reads an index document. A path given twice keeps its last entry. Json with the reader's message and position.
// Pure; any thread.
[[nodiscard]] Result<AssetIndex> parse_asset_index(std::string_view bytes);

// The shape of an object's hash the launcher accepts (at least two hexadecimal digits, the first two naming its
// folder); objects with any other are skipped. Pure.
[[nodiscard]] bool is_object_hash(std::string_view hash);

} // namespace orvane::minecraft

namespace orvane::json {

template <>
struct Codec<minecraft::AssetObject> : RecordCodec<minecraft::AssetObject> {
    static constexpr std::string_view name = "AssetObject";
    static constexpr auto fields = std::tuple {
        defaulted("hash", &minecraft::AssetObject::hash),
        defaulted("size", &minecraft::AssetObject::size),
    };
};

template <>
struct Codec<minecraft::AssetIndex> : RecordCodec<minecraft::AssetIndex> {
    static constexpr std::string_view name = "AssetIndex";
    static constexpr auto fields = std::tuple {
        defaulted("objects", &minecraft::AssetIndex::objects),
        defaulted("virtual", &minecraft::AssetIndex::virtual_layout),
        defaulted("map_to_resources", &minecraft::AssetIndex::map_to_resources),
    };
};

} // namespace orvane::json
