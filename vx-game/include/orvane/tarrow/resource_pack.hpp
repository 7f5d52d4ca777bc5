// The player's resource pack: up to twelve 16 x 16 block pictures read from PNG files in the "resourcepack"
// folder of the game's data folder (or its assets/minecraft/textures/block folder), which is created with a
// README.txt on first start. Missing, unreadable and undecodable files are skipped. Game thread; blocks on the
// file system.
#pragma once

#include <orvane/gamekit/image.hpp>

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

namespace orvane::tarrow {

inline constexpr std::size_t pack_slots = 12;

// Slot n fills tile n; each slot's file name, then its alias, without ".png".
inline constexpr std::array<std::array<std::string_view, 2>, pack_slots> pack_texture_names { {
    { "grass_block_top", "grass_top" },
    { "grass_block_side", "grass_side" },
    { "dirt", "dirt" },
    { "stone", "stone" },
    { "sand", "sand" },
    { "water_still", "water" },
    { "oak_log_top", "wood_top" },
    { "oak_log", "wood_side" },
    { "oak_leaves", "leaves" },
    { "oak_planks", "planks" },
    { "glass", "glass" },
    { "bricks", "bricks" },
} };

// One 16 x 16 RGBA image per slot, or nothing.
using ResourcePack = std::array<std::optional<gamekit::Image>, pack_slots>;

// Reads the pack from `data_dir`/resourcepack, creating the folder and its README when missing (failures there
// are logged and the pack is read all the same). Pack files larger than `max_file_bytes` are skipped unread.
[[nodiscard]] ResourcePack load_resource_pack(std::filesystem::path const& data_dir);

// Nearest-neighbour resampling to 16 x 16; a strip of square frames (height a multiple of the width) gives its
// first frame.
[[nodiscard]] gamekit::Image resample_to_tile(gamekit::Image const& image);

[[nodiscard]] std::size_t filled_slots(ResourcePack const& pack);

} // namespace orvane::tarrow
