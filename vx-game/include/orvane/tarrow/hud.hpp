// The 2-D layer Voxmere Tarrow draws over the 3-D view each frame: status panel, hearts, air, hotbar, food,
// messages and hurt flash, and the full-screen layer of the state (death screen, inventory and crafting panel,
// held item and crosshair, or the title and help screen). Layout in logical pixels, read from the window size
// every frame. Game thread.
#pragma once

#include <orvane/gamekit/image.hpp>
#include <orvane/tarrow/inventory.hpp>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace orvane::gamekit {
class Renderer;
class Texture;
} // namespace orvane::gamekit

namespace orvane::tarrow {

struct HudFrame {
    std::string_view status;
    std::string_view save_error;
    std::string_view notice;
    std::size_t selected_slot = 0;
    Inventory const* inventory = nullptr;
    gamekit::Texture const* atlas = nullptr;
    glm::vec3 position {};
    int fps = 0;
    float food = 20;
    float air = 12;
    float hurt = 0;
    std::uint8_t health = 20;
    bool captured = false;
    bool flying = false;
    bool inventory_open = false;
    bool dead = false;
    float width = 0; // The window in logical pixels.
    float height = 0;
    glm::vec2 mouse {}; // Logical pixels.
};

// How much of heart `index` (0..9) is red: 0 none, 1 the left half, 2 all.
[[nodiscard]] int heart_fill(std::uint8_t health, int index);
// Bubbles shown for the air left; none while it is (nearly) full.
[[nodiscard]] int air_bubbles(float air);
// Food icon `index` (0..9): 2 full, 1 half, 0 empty; the bar empties from the right.
[[nodiscard]] int food_icon_level(float food, int index);
// "x 8  y 40  z -4  |  60 fps", with "  |  flying" while flying.
[[nodiscard]] std::string position_line(glm::vec3 position, int fps, bool flying);
// The crafting button under a point of a width x height window, or nothing (the gaps between buttons too).
[[nodiscard]] std::optional<std::size_t> hit_recipe_button(float x, float y, float width, float height);

void draw_hud(gamekit::Renderer& renderer, HudFrame const& frame);

} // namespace orvane::tarrow
