/*
 * Moves the player as an upright box through a grid of unit cells, and follows the look ray from
 * cell to cell. Both turn coordinates into cells with to_cell and test them with `filled`.
 * update_movement goes along X, then Z, then Y, each through move_with_collision, which asks
 * collides_at whether the box fits. What lasts between frames is in GardenPlayer, owned by the
 * caller.
 */
#include "garden_player.hpp"

#include <glm/geometric.hpp>

#include <cmath>
#include <limits>

namespace orvane::voxmere {

using vx_world::CellPos;
using vx_world::Voxels;

namespace {

constexpr float walk_speed = 4.5F;
// Rises about 6.7 * 6.7 / (2 * 16) = 1.4 cells, a little less with long frames: enough to climb
// one block but not two.
constexpr float jump_speed = 6.7F;
constexpr float gravity = 16.0F;
constexpr float max_fall_speed = 12.0F;
// Must exceed the gap that a blocked fall can leave above the floor. Seven halvings of a 0.6 fall
// leave at most 0.6 / 128, about 0.005, so a landed player still counts as on the ground.
constexpr float ground_probe = 0.015F;
constexpr float reach = 6.0F;
constexpr int halvings = 7;
constexpr float side = static_cast<float>(vx_world::grid_width);

// Saturating, with not-a-number as 0, so a wild position never wraps into the garden.
int to_cell(float value)
{
    if (std::isnan(value))
        return 0;
    auto const floored = std::floor(value);
    // As a float the largest int rounds up to 2147483648, which no longer fits an int, so equality
    // has to saturate too.
    if (floored >= static_cast<float>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (floored <= static_cast<float>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(floored);
}

bool filled(Voxels const& grid, CellPos cell)
{
    return vx_world::garden_block_at(grid, cell) != vx_world::empty_cell;
}

glm::vec3 moved(glm::vec3 position, Axis axis, float distance)
{
    // Relies on X, Y and Z having the values 0, 1 and 2, the component order of glm::vec3.
    position[static_cast<int>(axis)] += distance;
    return position;
}

} // namespace

glm::vec3 look_direction(float yaw, float pitch)
{
    // Yaw 0 looks along +Z and a positive pitch looks up. The result has length 1, which lets
    // raycast_voxel treat its ray parameter as a distance.
    return { std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch) };
}

GardenPlayer spawn_point(Voxels const& grid)
{
    float height = 1;
    // Takes the highest block from layer 9 down to 1 and puts the feet on its top: a block at y =
    // 5 gives height 6. Without one the height stays 1.
    for (int y = 9; y >= 1; --y) {
        if (filled(grid, { 8, y, 8 })) {
            height = static_cast<float>(y + 1);
            break;
        }
    }
    return GardenPlayer { { 8.5F, height, 8.5F }, 0, 0.62F, -0.72F };
}

bool box_hits_block(Voxels const& grid, int y, int x0, int x1, int z0, int z1)
{
    for (int z = z0; z <= z1; ++z) {
        for (int x = x0; x <= x1; ++x) {
            if (filled(grid, { x, y, z }))
                return true;
        }
    }
    return false;
}

bool collides_at(Voxels const& grid, glm::vec3 feet)
{
    // The four sides act as walls. Height has no such limit, so the box may be above or below the
    // grid.
    if (feet.x - half_width < 0 || feet.z - half_width < 0 || feet.x + half_width > side
        || feet.z + half_width > side)
        return true;
    // The 0.0001 keeps a box whose side lies on a cell boundary out of the next cell.
    int const x0 = to_cell(feet.x - half_width);
    int const x1 = to_cell(feet.x + half_width - 0.0001F);
    int const y0 = to_cell(feet.y);
    int const y1 = to_cell(feet.y + body_height - 0.0001F);
    int const z0 = to_cell(feet.z - half_width);
    int const z1 = to_cell(feet.z + half_width - 0.0001F);
    // Far above or below, the range is huge but empty: only layers that exist are looked at.
    for (int y = std::max(y0, 0); y <= std::min(y1, static_cast<int>(vx_world::grid_height) - 1); ++y) {
        if (box_hits_block(grid, y, x0, x1, z0, z1))
            return true;
    }
    return false;
}

bool move_with_collision(GardenPlayer& player, Voxels const& grid, Axis axis, float distance)
{
    if (!collides_at(grid, moved(player.position, axis, distance))) {
        player.position = moved(player.position, axis, distance);
        return false;
    }
    // Bisects the fraction of the distance that is free. The final position uses a fraction that
    // tested free, or 0, which leaves the player in place. If the way is clear up to 0.3, the
    // tests at 0.5, 0.25, 0.375 and so on end at 0.296875.
    float free = 0;
    float blocked = 1;
    for (int i = 0; i < halvings; ++i) {
        float const middle = (free + blocked) / 2;
        if (collides_at(grid, moved(player.position, axis, middle * distance)))
            blocked = middle;
        else
            free = middle;
    }
    player.position = moved(player.position, axis, free * distance);
    return true;
}

void update_movement(GardenPlayer& player, Voxels const& grid, MoveKeys const& keys, float dt)
{
    float const forward = (keys.forward ? 1.0F : 0.0F) - (keys.back ? 1.0F : 0.0F);
    float const strafe = (keys.right ? 1.0F : 0.0F) - (keys.left ? 1.0F : 0.0F);
    // At yaw 0, forward is +Z and right is -X.
    float dx = std::sin(player.yaw) * forward - std::cos(player.yaw) * strafe;
    float dz = std::cos(player.yaw) * forward + std::sin(player.yaw) * strafe;
    float const length = std::sqrt(dx * dx + dz * dz);
    // Normalising keeps diagonal walking at the same speed as straight walking. Opposite keys
    // cancel to length 0, which must not be divided by.
    if (length > 0) {
        dx /= length;
        dz /= length;
    } else {
        dx = 0;
        dz = 0;
    }
    // Separate moves let the player slide: a wall that stops X leaves Z free.
    move_with_collision(player, grid, Axis::X, walk_speed * dt * dx);
    move_with_collision(player, grid, Axis::Z, walk_speed * dt * dz);

    bool const on_ground = collides_at(grid, player.position - glm::vec3(0, ground_probe, 0));
    if (on_ground && keys.jump)
        player.vertical_speed = jump_speed;
    player.vertical_speed = std::max(player.vertical_speed - gravity * dt, -max_fall_speed);
    // Stops the speed at a floor or a ceiling; otherwise gravity would build it up while the
    // player stands.
    if (move_with_collision(player, grid, Axis::Y, player.vertical_speed * dt))
        player.vertical_speed = 0;
}

std::optional<GardenRayHit> raycast_voxel(Voxels const& grid, glm::vec3 origin, glm::vec3 ray)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    int cell[3] = { to_cell(origin.x), to_cell(origin.y), to_cell(origin.z) };
    int step[3] = { 0, 0, 0 };
    float t_delta[3] = { infinity, infinity, infinity };
    float t_max[3] = { infinity, infinity, infinity };
    for (int a = 0; a < 3; ++a) {
        if (ray[a] == 0)
            continue;
        step[a] = ray[a] > 0 ? 1 : -1;
        // t_delta is the ray length between two cell boundaries on this axis, and t_max the length
        // to the next one. From x = 2.3 with ray.x = -0.5, the boundary at 2 is 0.6 away and later
        // ones follow every 2. An axis the ray does not move along stays infinite.
        t_delta[a] = 1 / std::abs(ray[a]);
        float const boundary = static_cast<float>(cell[a]) + (ray[a] > 0 ? 1.0F : 0.0F);
        t_max[a] = (boundary - origin[a]) / ray[a];
    }
    for (;;) {
        int axis = 2;
        if (t_max[0] <= t_max[1] && t_max[0] <= t_max[2])
            axis = 0;
        else if (t_max[1] <= t_max[2])
            axis = 1;
        // Written as a negation so that a not-a-number distance ends the loop as well.
        if (!(t_max[axis] <= reach))
            return std::nullopt;
        // Since a step changes a single axis, this cell shares a face with the next one.
        CellPos const before { cell[0], cell[1], cell[2] };
        cell[axis] += step[axis];
        CellPos const current { cell[0], cell[1], cell[2] };
        if (filled(grid, current))
            return GardenRayHit { current, before };
        t_max[axis] += t_delta[axis];
    }
}

} // namespace orvane::voxmere
