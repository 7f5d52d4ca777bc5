// The terrain generator: a chunk position and the world seed give the same blocks on every machine and with
// every compiler, so a world is stored as its seed plus the player's edits. Pure; any thread.
#pragma once

#include <orvane/tarrow/blocks.hpp>

#include <cstdint>
#include <memory>

namespace orvane::tarrow {

inline constexpr int sea_level = 34;  // The highest water cell.
inline constexpr int beach_limit = 36; // Surfaces below it are Sand.

// The integer finaliser every random choice of the game goes through (32-bit wrapping).
[[nodiscard]] constexpr std::uint32_t hash_finish(std::uint32_t h)
{
    h ^= h >> 15;
    h *= 739982445U;
    h ^= h >> 12;
    h *= 695872825U;
    h ^= h >> 15;
    return h;
}

// The low 16 bits of the finished hash as a float in [0, 1].
[[nodiscard]] float hash_unit(std::uint32_t h);

// Smoothly interpolated lattice noise in [0, 1]; at integer points it equals the lattice value.
[[nodiscard]] float value_noise(float x, float z, std::uint32_t seed);

// The surface height of a world column (30 to 47 in practice; clamped to 6..80).
[[nodiscard]] int surface_height(std::int32_t wx, std::int32_t wz, std::uint32_t seed);

// The blocks of chunk (cx, cz): stone, dirt, a grass or sand top, water to sea level, then trees.
[[nodiscard]] std::unique_ptr<Chunk> generate_chunk(std::int32_t cx, std::int32_t cz, std::uint32_t seed);

} // namespace orvane::tarrow
