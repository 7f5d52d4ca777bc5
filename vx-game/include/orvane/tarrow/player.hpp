// The player of Voxmere Tarrow: an upright 0.6 x 1.8 x 0.6 box that walks, sneaks, sprints, jumps, swims and
// flies through the block world, and the survival rules that run with each step (air, falls, food,
// regeneration, starvation, the void). Game thread; reads blocks through block_at only.
#pragma once

#include <orvane/tarrow/world.hpp>

#include <glm/vec3.hpp>

#include <cstdint>

namespace orvane::tarrow {

struct Player {
    glm::vec3 position { 0, 0, 0 }; // Feet: the centre of the box's bottom face.
    float vertical_speed = 0;
    float yaw = 0.6F;    // Radians; the look direction in x and z is (sin yaw, cos yaw).
    float pitch = -0.25F;
    float food = 20;
    float air = 12;
    float hurt_timer = 0;
    float invulnerable_timer = 0;
    float fall_distance = 0;
    float drown_timer = 1;
    float regeneration_timer = 0;
    float starvation_timer = 0;
    std::uint8_t health = 20;
    bool flying = false;
    bool on_ground = false;
};

struct PlayerInput {
    float forward = 0; // -1, 0 or 1.
    float strafe = 0;
    bool jump = false;
    bool sneak = false;
    bool sprint = false;
};

inline constexpr float player_half_width = 0.3F;
inline constexpr float player_height = 1.8F;
inline constexpr float eye_height = 1.62F;

// floor() as a 32-bit cell coordinate: saturating, not-a-number giving 0.
[[nodiscard]] std::int32_t floor_cell(float value);

// Health down by `damage` unless invulnerable or dead; starts the hurt flash and the invulnerability.
void hurt_player(Player& player, unsigned damage);
// One frame of movement and survival; `dt` is at most 0.05 from the game loop.
void step_player(Player& player, BlockWorld const& world, PlayerInput const& input, float dt);
// Moves along one axis (0 x, 1 y, 2 z) as far as the box fits; true when a block cut the move short.
bool move_player_axis(Player& player, BlockWorld const& world, int axis, float distance);
// True when the box with its feet at `feet` overlaps a block other than Air or Water.
[[nodiscard]] bool player_hits_solid(BlockWorld const& world, glm::vec3 feet);

} // namespace orvane::tarrow
