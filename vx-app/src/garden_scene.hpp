// The pieces of Voxmere Prototype's frame that need no window: the garden meshes, the view turned by mouse and
// arrow keys, and the edit flow that saves before it shows anything. Game thread.
#pragma once

#include "garden_player.hpp"

#include <orvane/core/result.hpp>
#include <orvane/gamekit/mesh.hpp>
#include <orvane/vx_world/voxels.hpp>

#include <glm/vec2.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane::voxmere {

inline constexpr std::size_t max_mesh_indices = 1500;

// Only the faces next to an empty cell (or the outside), 250 faces a mesh; nothing for a grid without faces.
[[nodiscard]] std::vector<gamekit::Mesh> build_garden_mesh(vx_world::Voxels const& grid);

// Mouse look: the change since the last frame's cursor, none on the first frame after a pause, at most 0.35
// radians long. Updates `last` and `ready`.
[[nodiscard]] glm::vec2 mouse_look_change(glm::vec2 cursor, glm::vec2& last, bool& ready);

struct LookKeys {
    bool left = false;
    bool right = false;
    bool up = false;
    bool down = false;
};

// Turns the view: yaw kept in [0, 2π), pitch within ±1.54.
void turn_view(GardenPlayer& player, glm::vec2 change, LookKeys const& keys, float dt);

// Whether the player's box strictly overlaps the cell (touching a face does not count).
[[nodiscard]] bool overlaps_player(GardenPlayer const& player, vx_world::CellPos cell);

enum class EditKind { Break, Place };

// What this frame's keys and clicks ask for; clicks count in mouse mode only, and breaking wins over placing.
[[nodiscard]] std::optional<EditKind> requested_edit(bool x_pressed, bool f_pressed, bool left_click,
                                                     bool right_click, bool mouse_mode);

// One edit aimed along the look ray: applied to a copy, saved with `save`, and only then made live. Gives the
// status the player reads.
[[nodiscard]] std::string edit_garden(vx_world::Voxels& live, GardenPlayer const& player, EditKind kind,
                                      std::uint8_t block,
                                      std::function<Status(vx_world::Voxels const&)> const& save);

} // namespace orvane::voxmere
