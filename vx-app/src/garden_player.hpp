// The player of Voxmere Prototype: the start point, walking, jumping and falling through the garden grid without
// entering a block or leaving the garden, and the look ray that finds the aimed-at block. Pure; game thread.
#pragma once

#include <orvane/vx_world/voxels.hpp>

#include <glm/vec3.hpp>

#include <optional>

namespace orvane::voxmere {

inline constexpr float half_width = 0.28F;
inline constexpr float body_height = 1.65F;
inline constexpr float eye_height = 1.47F;

struct GardenPlayer {
    glm::vec3 position { 0, 0, 0 }; // Middle of the feet.
    float vertical_speed = 0;       // Upward positive.
    float yaw = 0;
    float pitch = 0;
};

// What the keyboard asks of this frame's movement: W or Z, S, A or Q, D held; Space pressed this frame.
struct MoveKeys {
    bool forward = false;
    bool back = false;
    bool left = false;
    bool right = false;
    bool jump = false;
};

enum class Axis { X, Y, Z };

struct GardenRayHit {
    vx_world::CellPos hit;    // The first block the ray enters.
    vx_world::CellPos before; // The cell just before it, where a placed block goes.
};

[[nodiscard]] glm::vec3 look_direction(float yaw, float pitch);

// On top of the column (8, 8), looking down into the garden.
[[nodiscard]] GardenPlayer spawn_point(vx_world::Voxels const& grid);

// Whether any cell of layer `y` within x0..x1, z0..z1 holds a block.
[[nodiscard]] bool box_hits_block(vx_world::Voxels const& grid, int y, int x0, int x1, int z0, int z1);

// Whether the player's box with its feet at `feet` leaves the garden's sides or overlaps a block.
[[nodiscard]] bool collides_at(vx_world::Voxels const& grid, glm::vec3 feet);

// Moves as far along `axis` as the blocks allow; true when the full distance was blocked.
bool move_with_collision(GardenPlayer& player, vx_world::Voxels const& grid, Axis axis, float distance);

// One frame of walking (4.5 per second), jumping (6.7 up) and falling (16 down per second squared, at most 12).
void update_movement(GardenPlayer& player, vx_world::Voxels const& grid, MoveKeys const& keys, float dt);

// The first block within 6 units along the unit direction `ray`; the cell holding `origin` is never tested.
[[nodiscard]] std::optional<GardenRayHit> raycast_voxel(vx_world::Voxels const& grid, glm::vec3 origin,
                                                        glm::vec3 ray);

} // namespace orvane::voxmere
