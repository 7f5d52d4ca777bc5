// The garden of the voxel-game page and the Voxmere editions. `World` is also the garden save
// ("voxmere-garden.json", written compact, all three keys required when read); `Edit` is read from
// `voxmere_edit`'s argument.
#pragma once

#include "bridge/records/tagged_codec.hpp"

#include <orvane/core/json_codec.hpp>
#include <orvane/vx_world/garden.hpp>

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace orvane::launcher {

using vx_world::Edit;
using vx_world::GardenBlock;
using vx_world::PlaceBlock;
using vx_world::RemoveBlock;
using vx_world::World;

// A new edition touches three places: this enum, the word table in Codec<Edition>, and
// InstalledEditions, which holds one flag per edition.
enum class Edition : std::uint8_t { Tarrow, Prototype };

struct Garden {
    // `side` and `max_height` stand beside the world, not inside it. The page therefore receives
    // them with a Garden, but the save file, which is a World alone, does not hold them.
    std::uint64_t side = 0;
    std::uint64_t max_height = 0;
    World world;
    friend bool operator==(Garden const&, Garden const&) = default;
};

// Whether each edition's program is present.
struct InstalledEditions {
    bool tarrow = false;
    bool prototype = false;
    friend bool operator==(InstalledEditions const&, InstalledEditions const&) = default;
};

} // namespace orvane::launcher

namespace orvane::json {

template <>
struct Codec<launcher::GardenBlock> : EnumCodec<launcher::GardenBlock> {
    static constexpr std::string_view name = "GardenBlock";
    // The array's length is deduced from the pairs, so a new block needs no count changed here.
    // For the same reason this declaration does not notice an enumerator left without a word.
    static constexpr std::array words {
        std::pair { launcher::GardenBlock::Slate, std::string_view("slate") },
        std::pair { launcher::GardenBlock::Sand, std::string_view("sand") },
        std::pair { launcher::GardenBlock::Moss, std::string_view("moss") },
        std::pair { launcher::GardenBlock::Clay, std::string_view("clay") },
        std::pair { launcher::GardenBlock::Bloom, std::string_view("bloom") },
    };
};

template <>
struct Codec<launcher::Edition> : EnumCodec<launcher::Edition> {
    static constexpr std::string_view name = "Edition";
    static constexpr std::array words {
        std::pair { launcher::Edition::Tarrow, std::string_view("tarrow") },
        std::pair { launcher::Edition::Prototype, std::string_view("prototype") },
    };
};

template <>
struct Codec<launcher::World> : RecordCodec<launcher::World> {
    static constexpr std::string_view name = "World";
    // These keys are also the save format. Renaming one, or adding another required one, makes
    // gardens already on disk unreadable, since a missing key is refused and not filled in.
    static constexpr auto fields = std::tuple {
        required("version", &launcher::World::version),
        required("seed", &launcher::World::seed),
        required("columns", &launcher::World::columns),
    };
};

template <>
struct Codec<launcher::Garden> : RecordCodec<launcher::Garden> {
    static constexpr std::string_view name = "Garden";
    static constexpr auto fields = std::tuple {
        required("side", &launcher::Garden::side),
        required("maxHeight", &launcher::Garden::max_height),
        required("world", &launcher::Garden::world),
    };
};

template <>
struct Codec<launcher::InstalledEditions> : RecordCodec<launcher::InstalledEditions> {
    static constexpr std::string_view name = "InstalledEditions";
    static constexpr auto fields = std::tuple {
        required("tarrow", &launcher::InstalledEditions::tarrow),
        required("prototype", &launcher::InstalledEditions::prototype),
    };
};

template <>
struct Codec<launcher::PlaceBlock> : RecordCodec<launcher::PlaceBlock> {
    static constexpr std::string_view name = "PlaceBlock";
    // When an Edit is read, TaggedCodec hands over the whole object, tag included. For
    // {"kind":"place","block":"sand"} this codec takes `block` and skips `kind` as a key it does
    // not know.
    static constexpr auto fields = std::tuple { required("block", &launcher::PlaceBlock::block) };
};

template <>
struct Codec<launcher::RemoveBlock> : RecordCodec<launcher::RemoveBlock> {
    static constexpr std::string_view name = "RemoveBlock";
    // With no fields, TaggedCodec writes nothing after the tag, so a removal is just
    // {"kind":"remove"}.
    static constexpr auto fields = std::tuple {};
};

template <>
struct Codec<launcher::Edit> : launcher::TaggedCodec<launcher::Edit> {
    static constexpr std::string_view name = "Edit";
    // The tag shares one object with the alternative's own keys, so no alternative may have a
    // field named `kind`: writing would emit the key twice, and reading refuses a repeated tag.
    static constexpr std::string_view tag = "kind";
    // Words and alternatives are matched by position: "place" is index 0, so reading builds
    // alternative 0 of Edit, and writing looks up words[value.index()]. TaggedCodec's write checks
    // at compile time that the counts agree, but not the order; after a reordering of the variant,
    // "place" would name the wrong edit.
    static constexpr std::array<std::string_view, 2> words { "place", "remove" };
};

} // namespace orvane::json
