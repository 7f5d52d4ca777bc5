/*
 * Turns the grid into coloured meshes, input into view angles, and an edit request into a saved
 * change of the grid. mouse_look_change feeds turn_view, whose yaw and pitch then aim the ray in
 * edit_garden. The functions keep no state: the grid, the player and the last cursor belong to the
 * caller. Meshes do not follow the grid, so build_garden_mesh has to run again after a successful
 * edit.
 */
#include "garden_scene.hpp"

#include <glm/geometric.hpp>

#include <array>
#include <cmath>
#include <numbers>

namespace orvane::voxmere {

using vx_world::CellPos;
using vx_world::Voxels;

namespace {

// `corners` are offsets of 0 or 1 from the cell's low corner, and the face is drawn when the cell
// at `neighbour` is empty. `shade` darkens the face by its direction, with the top brightest.
struct Face {
    std::array<std::array<int, 3>, 4> corners;
    std::array<int, 3> neighbour;
    float shade;
};

// The corners run counter-clockwise as seen from outside the block, so the triangles of all six
// faces wind the same way. Keep that order when changing a row.
constexpr std::array<Face, 6> garden_faces { {
    { { { { 0, 0, 0 }, { 0, 0, 1 }, { 0, 1, 1 }, { 0, 1, 0 } } }, { -1, 0, 0 }, 0.77F },
    { { { { 1, 0, 1 }, { 1, 0, 0 }, { 1, 1, 0 }, { 1, 1, 1 } } }, { 1, 0, 0 }, 0.69F },
    { { { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 0, 1 }, { 0, 0, 1 } } }, { 0, -1, 0 }, 0.59F },
    { { { { 0, 1, 1 }, { 1, 1, 1 }, { 1, 1, 0 }, { 0, 1, 0 } } }, { 0, 1, 0 }, 1.0F },
    { { { { 1, 0, 0 }, { 0, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 } } }, { 0, 0, -1 }, 0.84F },
    { { { { 0, 0, 1 }, { 1, 0, 1 }, { 1, 1, 1 }, { 0, 1, 1 } } }, { 0, 0, 1 }, 0.72F },
} };

constexpr float max_look_step = 0.35F;
constexpr float look_per_pixel = 0.0018F;
constexpr float key_look_speed = 2.0F;
constexpr float max_pitch = 1.54F;

std::uint8_t channel(float value, float shade)
{
    float const scaled = value * shade * 255.0F;
    // The clamp keeps the value in a byte's range before the cast. A value of 0.5 with shade 0.77
    // gives 98.
    return static_cast<std::uint8_t>(std::clamp(std::floor(scaled), 0.0F, 255.0F));
}

} // namespace

std::vector<gamekit::Mesh> build_garden_mesh(Voxels const& grid)
{
    std::vector<gamekit::Mesh> meshes;
    gamekit::Mesh current;
    for (int y = 0; y < static_cast<int>(vx_world::grid_height); ++y) {
        for (int z = 0; z < static_cast<int>(vx_world::grid_width); ++z) {
            for (int x = 0; x < static_cast<int>(vx_world::grid_width); ++x) {
                auto const id = vx_world::garden_block_at(grid, { x, y, z });
                if (id == vx_world::empty_cell)
                    continue;
                // An id above 4 takes the colour of block 4 instead of reading past the table.
                auto const& colour = vx_world::garden_blocks[std::min<std::size_t>(id, 4)].colour;
                // Depends on the position alone, so a block keeps its tint across rebuilds. The
                // range is 0.91 to 0.99: cell (1, 2, 3) gives 114 % 9 = 6 and so 0.97.
                float const jitter = 0.91F + 0.01F * static_cast<float>((13 * x + 7 * y + 29 * z) % 9);
                for (auto const& face : garden_faces) {
                    CellPos const next { x + face.neighbour[0], y + face.neighbour[1], z + face.neighbour[2] };
                    if (vx_world::garden_block_at(grid, next) != vx_world::empty_cell)
                        continue;
                    float const shade = face.shade * jitter;
                    std::array<std::uint8_t, 4> const rgba { channel(colour[0], shade), channel(colour[1], shade),
                                                             channel(colour[2], shade), 255 };
                    // Indices count from the start of the current mesh. A full mesh has 250 faces
                    // with 1000 vertices, which fits 16 bits.
                    auto const base = static_cast<std::uint16_t>(current.vertices.size());
                    for (auto const& corner : face.corners) {
                        gamekit::Vertex vertex;
                        vertex.position = { static_cast<float>(x + corner[0]), static_cast<float>(y + corner[1]),
                                            static_cast<float>(z + corner[2]) };
                        vertex.color = rgba;
                        current.vertices.push_back(vertex);
                    }
                    for (int const offset : { 0, 1, 2, 0, 2, 3 })
                        current.indices.push_back(static_cast<std::uint16_t>(base + offset));
                    // Equality is enough because a face adds 6 indices and 1500 is a multiple of
                    // 6. With a limit that is not, the split would not happen. The exchange leaves
                    // an empty mesh, so `base` starts at 0 again.
                    if (current.indices.size() == max_mesh_indices)
                        meshes.push_back(std::exchange(current, {}));
                }
            }
        }
    }
    if (!current.indices.empty())
        meshes.push_back(std::move(current));
    return meshes;
}

glm::vec2 mouse_look_change(glm::vec2 cursor, glm::vec2& last, bool& ready)
{
    // Moving the cursor to the right lowers the yaw, as the right arrow key does; 10 pixels turn
    // the view by 0.018 radians.
    glm::vec2 change = ready ? (last - cursor) * look_per_pixel : glm::vec2(0, 0);
    last = cursor;
    ready = true;
    float const length = glm::length(change);
    // Shortens the whole vector, so the direction of the turn survives. The limit is reached at
    // about 194 pixels in one frame.
    if (length > max_look_step)
        change *= max_look_step / length;
    return change;
}

void turn_view(GardenPlayer& player, glm::vec2 change, LookKeys const& keys, float dt)
{
    constexpr float turn = 2 * std::numbers::pi_v<float>;
    float const sideways = (keys.left ? 1.0F : 0.0F) - (keys.right ? 1.0F : 0.0F);
    float yaw = std::fmod(player.yaw + sideways * key_look_speed * dt + change.x, turn);
    // fmod keeps the sign of its first argument, so a small turn past 0 comes out negative: -0.1
    // becomes about 6.18.
    if (yaw < 0)
        yaw += turn;
    player.yaw = yaw;
    float const upward = (keys.up ? 1.0F : 0.0F) - (keys.down ? 1.0F : 0.0F);
    // The limit lies just short of a quarter turn, about 1.571, so the view does not become
    // vertical and keeps a horizontal direction.
    player.pitch = std::clamp(player.pitch + change.y + upward * key_look_speed * dt, -max_pitch, max_pitch);
}

bool overlaps_player(GardenPlayer const& player, CellPos cell)
{
    auto const p = player.position;
    auto const cx = static_cast<float>(cell.x);
    auto const cy = static_cast<float>(cell.y);
    auto const cz = static_cast<float>(cell.z);
    // With feet exactly on top of a cell, cy + 1 > p.y is false, so the cell just below the player
    // can be filled.
    return cx + 1 > p.x - half_width && cy + 1 > p.y && cz + 1 > p.z - half_width && p.x + half_width > cx
        && p.y + body_height > cy && p.z + half_width > cz;
}

std::optional<EditKind> requested_edit(bool x_pressed, bool f_pressed, bool left_click, bool right_click,
                                       bool mouse_mode)
{
    if (x_pressed || (mouse_mode && left_click))
        return EditKind::Break;
    if (f_pressed || (mouse_mode && right_click))
        return EditKind::Place;
    return std::nullopt;
}

std::string edit_garden(Voxels& live, GardenPlayer const& player, EditKind kind, std::uint8_t block,
                        std::function<Status(Voxels const&)> const& save)
{
    auto const eye = player.position + glm::vec3(0, eye_height, 0);
    auto const hit = raycast_voxel(live, eye, look_direction(player.yaw, player.pitch));
    if (!hit)
        return "No block in reach";
    // Changes go to a copy, so a refusal or a failed save returns with `live` as it was.
    auto copy = live;
    std::optional<std::string_view> refusal;
    if (kind == EditKind::Break) {
        refusal = vx_world::set_garden_block(copy, hit->hit, vx_world::empty_cell);
    } else {
        if (overlaps_player(player, hit->before))
            return "That block would intersect the player.";
        refusal = vx_world::set_garden_block(copy, hit->before, block);
    }
    if (refusal)
        return std::string(*refusal);
    if (auto saved = save(copy); !saved)
        return "Could not save the edit: " + saved.error().message();
    // Reached after the save succeeded, so an edit that shows in the garden has been saved first.
    live = std::move(copy);
    return "Saved locally";
}

} // namespace orvane::voxmere
