/*
 * Draws everything that lies flat over the 3D view, from a HudFrame that the caller fills anew.
 * The draw_hud function paints the status panels, hearts, bubbles, food and hotbar first, then
 * exactly one top layer: death screen, inventory, held item or title. Small pure functions turn
 * health, air and food into icon states, and the recipe hit test repeats the panel's geometry so
 * that clicks land on what is drawn. Later calls cover earlier ones, so the order of drawing
 * matters.
 */
#include <orvane/tarrow/block_atlas.hpp>
#include <orvane/tarrow/hud.hpp>

#include <orvane/gamekit/renderer.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace orvane::tarrow {
namespace {

using gamekit::ColorF;
using gamekit::Rect;

constexpr ColorF white { 1, 1, 1, 1 };
constexpr ColorF mint { 0.63F, 0.94F, 0.83F, 1 };
constexpr ColorF grey_blue { 0.62F, 0.72F, 0.76F, 1 };
constexpr ColorF heart_red { 0.88F, 0.16F, 0.2F, 1 };
constexpr int disc_sides = 20;

// Scales 0 to 255 channels to the 0 to 1 range, so 51 becomes 0.2; alpha is passed as a fraction
// already.
constexpr ColorF swatch(int r, int g, int b, float a = 1)
{
    return { static_cast<float>(r) / 255, static_cast<float>(g) / 255, static_cast<float>(b) / 255, a };
}

// Indexed by item id - 1: the ten blocks, Apple, Beef.
constexpr std::array<ColorF, 12> swatch_colours { {
    swatch(106, 164, 74), swatch(122, 88, 58), swatch(136, 140, 146), swatch(219, 206, 160),
    swatch(45, 102, 168, 0.72F), swatch(166, 130, 78), swatch(78, 132, 54), swatch(176, 136, 86),
    swatch(206, 232, 238, 0.45F), swatch(168, 86, 66), swatch(196, 52, 46), swatch(150, 80, 66),
} };

// Atlas tile of each block, indexed by block id - 1.
constexpr std::array<int, 10> held_item_tiles { 0, 2, 3, 4, 5, 6, 8, 9, 10, 11 };

// Ids start at 1, so the empty item and ids past the table get magenta instead of an out-of-range
// read.
ColorF swatch_of(Block item)
{
    return item >= 1 && item <= swatch_colours.size() ? swatch_colours[item - 1U] : ColorF { 1, 0, 1, 1 };
}

std::string_view name_of(Block item)
{
    return item_names(std::span<Block const>(&item, 1)).front();
}

void draw_centred(gamekit::Renderer& r, std::string_view text, float width, float baseline, float size, ColorF color)
{
    r.draw_text(text, { (width - r.measure_text(text, size)) / 2, baseline }, size, color);
}

// Right-aligns the number by measuring it first, so one and two digit counts end at the same edge.
// The dark copy goes first, one pixel down and right, and serves as a shadow.
void draw_stack_count(gamekit::Renderer& r, std::uint8_t count, float right, float baseline)
{
    auto const text = fmt::format("{}", count);
    float const w = r.measure_text(text, 15);
    r.draw_text(text, { right - w, baseline }, 15, { 0.02F, 0.03F, 0.05F, 0.8F });
    r.draw_text(text, { right - w - 1, baseline - 1 }, 15, white);
}

// Builds a heart from two discs and a triangle. A fill of 1 stops at the vertical middle, hx +
// 7.75, and leaves the right half to whatever lies beneath. Any other value, 0 included, draws a
// whole heart, so callers must skip empty ones.
void draw_heart(gamekit::Renderer& r, float hx, int fill, ColorF color)
{
    r.draw_disc({ hx + 4.5F, 103 }, 3.6F, disc_sides, color);
    if (fill == 1) {
        r.draw_triangle({ hx + 1, 104 }, { hx + 7.75F, 104 }, { hx + 7.75F, 113 }, color);
        return;
    }
    r.draw_disc({ hx + 11, 103 }, 3.6F, disc_sides, color);
    r.draw_triangle({ hx + 1, 104 }, { hx + 14.5F, 104 }, { hx + 7.75F, 113 }, color);
}

void draw_death_screen(gamekit::Renderer& r, float sw, float sh)
{
    r.draw_rectangle({ 0, 0, sw, sh }, { 0.18F, 0.02F, 0.03F, 0.74F });
    draw_centred(r, "You died", sw, sh / 2 - 30, 54, { 1.0F, 0.72F, 0.68F, 1 });
    draw_centred(r, "Click or press Space to respawn", sw, sh / 2 + 24, 22, white);
}

// Lays out a 768 by 356 panel in the middle of the window: slots on the left, recipes from px +
// 500. The same numbers are used in hit_recipe_button, so a change to the recipe column must be
// made in both places.
void draw_inventory_panel(gamekit::Renderer& r, HudFrame const& f)
{
    float const px = (f.width - 768) / 2;
    float const py = (f.height - 356) / 2;
    r.draw_rectangle({ 0, 0, f.width, f.height }, { 0.02F, 0.04F, 0.06F, 0.62F });
    r.draw_rectangle({ px, py, 768, 356 }, { 0.06F, 0.10F, 0.13F, 0.97F });
    r.draw_rectangle_lines({ px, py, 768, 356 }, 2, mint);
    r.draw_text("Inventory", { px + 24, py + 40 }, 26, white);
    r.draw_text("E or Esc - close", { px + 24, py + 62 }, 15, grey_blue);
    r.draw_text("Crafting", { px + 500, py + 40 }, 22, white);
    r.draw_text("Click a recipe to craft", { px + 500, py + 62 }, 15, grey_blue);
    auto const& inventory = *f.inventory;
    for (std::size_t i = 0; i < inventory_slots; ++i) {
        // Nine columns at a 50 pixel pitch: slot 10 is column 1, row 1, at px + 74, py + 134. The
        // ninth column ends at px + 470, clear of the recipes.
        float const x = px + 24 + 50 * static_cast<float>(i % 9);
        float const y = py + 84 + 50 * static_cast<float>(i / 9);
        r.draw_rectangle({ x, y, 46, 46 }, { 0.08F, 0.12F, 0.16F, 0.9F });
        if (inventory[i].item != empty_item) {
            r.draw_rectangle({ x + 7, y + 7, 32, 32 }, swatch_of(inventory[i].item));
            draw_stack_count(r, inventory[i].count, x + 42, y + 42);
        }
        if (i < hotbar_slots)
            r.draw_text(fmt::format("{}", i + 1), { x + 3, y + 13 }, 12, { 1, 1, 1, 0.55F });
    }
    auto const hovered = hit_recipe_button(f.mouse.x, f.mouse.y, f.width, f.height);
    for (std::size_t i = 0; i < recipes.size(); ++i) {
        auto const& recipe = recipes[i];
        Rect const button { px + 500, py + 84 + 56 * static_cast<float>(i), 244, 48 };
        if (can_craft(inventory, recipe)) {
            // When the mouse is over no button, hovered is an empty optional, which equals no
            // index, so nothing is highlighted.
            r.draw_rectangle(button, hovered == i ? ColorF { 0.13F, 0.3F, 0.26F, 1 } : ColorF { 0.1F, 0.2F, 0.18F, 1 });
            r.draw_rectangle_lines(button, 1, mint);
        } else {
            r.draw_rectangle(button, { 0.08F, 0.11F, 0.14F, 1 });
            r.draw_rectangle_lines(button, 1, { 0.28F, 0.35F, 0.39F, 1 });
        }
        r.draw_text(fmt::format("{} x {}  ->  {} x {}", recipe.need, name_of(recipe.input), recipe.give,
                                name_of(recipe.output)),
                    { button.x + 12, button.y + 20 }, 16, white);
        r.draw_text(fmt::format("you have {}", count_item(inventory, recipe.input)), { button.x + 12, button.y + 38 },
                    13, grey_blue);
    }
    r.draw_text("Blocks you break drop into this inventory. Placing one consumes it.", { px + 24, py + 336 }, 15,
                grey_blue);
}

// Blocks are shown as their atlas tile, and only when an atlas was supplied; apple and beef share
// one shape made of discs and a rectangle. With an empty slot just the crosshair is drawn.
void draw_held_item(gamekit::Renderer& r, HudFrame const& f)
{
    float const sw = f.width;
    float const sh = f.height;
    auto const held = (*f.inventory)[f.selected_slot].item;
    if (held >= blocks::grass && held <= blocks::bricks && f.atlas != nullptr) {
        draw_atlas_tile(r, *f.atlas, held_item_tiles[held - 1U], sw - 186, sh - 214, 150, white);
    } else if (held == items::apple || held == items::beef) {
        float const cx = sw - 111;
        float const cy = sh - 131.5F;
        r.draw_disc({ cx, cy }, 48, disc_sides, { 0.78F, 0.2F, 0.18F, 1 });
        r.draw_disc({ cx - 12, cy - 15 }, 15, disc_sides, { 0.9F, 0.35F, 0.3F, 0.7F });
        r.draw_rectangle({ cx + 3, cy - 63, 13.5F, 27 }, { 0.25F, 0.48F, 0.2F, 1 });
    }
    r.draw_rectangle({ sw / 2 - 7, sh / 2 - 1, 14, 2 }, { 1, 1, 1, 0.85F });
    r.draw_rectangle({ sw / 2 - 1, sh / 2 - 7, 2, 14 }, { 1, 1, 1, 0.85F });
}

void draw_title_screen(gamekit::Renderer& r, float sw, float sh)
{
    r.draw_rectangle({ 0, 0, sw, sh }, { 0.03F, 0.05F, 0.08F, 0.72F });
    draw_centred(r, "VOXMERE", sw, sh / 2 - 84, 54, white);
    draw_centred(r, "Click to play", sw, sh / 2 - 34, 28, mint);
    constexpr std::array<std::string_view, 5> help {
        "WASD / ZQSD  move      Space  jump      Shift  sneak / fly down",
        "Left click  break      Right click  place      Ctrl  sprint",
        "1-9 or wheel  choose a hotbar slot      E  inventory & crafting",
        "F  fly      R  respawn      Esc  release the mouse",
        "Break blocks to collect them. Your world saves automatically.",
    };
    for (std::size_t i = 0; i < help.size(); ++i)
        draw_centred(r, help[i], sw, sh / 2 + 16 + 26 * static_cast<float>(i), 17, { 0.86F, 0.92F, 0.94F, 0.9F });
}

} // namespace

// Each heart stands for two health points. With health 7, index 2 gives 3, clamped to 2 (full),
// index 3 gives 1 (half) and index 4 gives -1, clamped to 0.
int heart_fill(std::uint8_t health, int index)
{
    return std::clamp(static_cast<int>(health) - 2 * index, 0, 2);
}

int air_bubbles(float air)
{
    // Full or nearly full air shows no bubbles. The negated test also sends NaN here, before the
    // conversion to int.
    if (!(air < 11.95F))
        return 0;
    // Rounds up so that one bubble stays until the air is really gone: 6 gives 5, 0.5 gives 1 and
    // 0 gives 0.
    return std::clamp(static_cast<int>(std::ceil(air / 12 * 10)), 0, 10);
}

// Like the hearts, two food points per icon, but food is fractional: 7.5 at index 3 leaves 1.5,
// which is the half level.
int food_icon_level(float food, int index)
{
    float const v = food - 2 * static_cast<float>(index);
    return v >= 2 ? 2 : (v >= 1 ? 1 : 0);
}

std::string position_line(glm::vec3 position, int fps, bool flying)
{
    // Halfway values go to the even neighbour, and a small negative value reads "-0".
    return fmt::format("x {:.0f}  y {:.0f}  z {:.0f}  |  {} fps{}", position.x, position.y, position.z, fps,
                       flying ? "  |  flying" : "");
}

// Finds the recipe button under a point, or nothing in the 8 pixel gaps between buttons; edges
// count as inside. In a 1280 by 720 window px is 256 and py is 182, so the first button covers x
// 756 to 1000 and y 266 to 314, the second starts at y 322, and (800, 330) gives index 1.
std::optional<std::size_t> hit_recipe_button(float x, float y, float width, float height)
{
    float const px = (width - 768) / 2;
    float const py = (height - 356) / 2;
    for (std::size_t i = 0; i < recipes.size(); ++i) {
        float const top = py + 84 + 56 * static_cast<float>(i);
        if (x >= px + 500 && x <= px + 744 && y >= top && y <= top + 48)
            return i;
    }
    return std::nullopt;
}

// The inventory pointer must not be null and selected_slot must be a valid index, since both are
// used unchecked; the atlas may be null.
void draw_hud(gamekit::Renderer& r, HudFrame const& f)
{
    float const sw = f.width;
    float const sh = f.height;
    auto const& inventory = *f.inventory;

    r.draw_rectangle({ 16, 16, 330, 70 }, { 0.05F, 0.08F, 0.11F, 0.6F });
    r.draw_text("VOXMERE", { 28, 44 }, 26, white);
    r.draw_text(position_line(f.position, f.fps, f.flying), { 28, 68 }, 16, mint);

    for (int i = 0; i < 10; ++i) {
        float const hx = 22 + 22 * static_cast<float>(i);
        // A dark full heart goes under each one, so the missing half of a half heart still shows
        // its outline.
        draw_heart(r, hx, 2, { 0.16F, 0.05F, 0.07F, 0.9F });
        if (auto const fill = heart_fill(f.health, i); fill > 0)
            draw_heart(r, hx, fill, heart_red);
    }
    for (int k = 0; k < air_bubbles(f.air); ++k)
        r.draw_disc({ 258 + 14 * static_cast<float>(k), 102 }, 4.5F, disc_sides, { 0.62F, 0.86F, 1.0F, 0.9F });

    if (!f.notice.empty())
        r.draw_text(f.notice, { 24, 136 }, 16, { 1.0F, 0.85F, 0.55F, 1 });
    if (!f.save_error.empty())
        r.draw_text(fmt::format("Save failed: {}", f.save_error), { 24, 156 }, 16, { 1.0F, 0.45F, 0.45F, 1 });

    // The width 516 is nine slots of 52 plus eight gaps of 6, which is where the pitch of 58 comes
    // from. The backing rectangle adds 8 pixels on each side.
    float const x0 = (sw - 516) / 2;
    float const y0 = sh - 74;
    r.draw_rectangle({ x0 - 8, y0 - 8, 532, 68 }, { 0.05F, 0.08F, 0.11F, 0.65F });
    for (std::size_t i = 0; i < hotbar_slots; ++i) {
        float const sx = x0 + 58 * static_cast<float>(i);
        r.draw_rectangle({ sx, y0, 52, 52 }, { 0.08F, 0.12F, 0.16F, 0.9F });
        if (inventory[i].item != empty_item) {
            r.draw_rectangle({ sx + 8, y0 + 8, 36, 36 }, swatch_of(inventory[i].item));
            draw_stack_count(r, inventory[i].count, sx + 46, y0 + 46);
        }
        if (i == f.selected_slot)
            r.draw_rectangle_lines({ sx - 2, y0 - 2, 56, 56 }, 3, white);
        r.draw_text(fmt::format("{}", i + 1), { sx + 5, y0 + 16 }, 14, { 1, 1, 1, 0.7F });
    }
    for (int k = 0; k < 10; ++k) {
        float const x = x0 + 336 + 18 * static_cast<float>(k);
        auto const level = food_icon_level(f.food, k);
        ColorF const color = level == 2 ? ColorF { 0.93F, 0.55F, 0.2F, 1 }
                                        : (level == 1 ? ColorF { 0.58F, 0.36F, 0.18F, 1 } : ColorF { 0.14F, 0.11F, 0.09F, 0.9F });
        r.draw_disc({ x + 5, y0 - 25 }, 4.4F, disc_sides, color);
        r.draw_disc({ x + 1.5F, y0 - 21 }, 2.6F, disc_sides, color);
    }
    auto const& held = inventory[f.selected_slot];
    auto const label = held.item == empty_item ? std::string("Empty slot")
                                                : fmt::format("{} x {}", name_of(held.item), held.count);
    draw_centred(r, label, sw, y0 - 18, 19, white);
    if (!f.status.empty())
        draw_centred(r, f.status, sw, sh - 110, 18, white);
    // The flash fades with the timer because its alpha is proportional to it: 0.45 seconds left
    // gives about 0.25.
    if (f.hurt > 0)
        r.draw_rectangle({ 0, 0, sw, sh }, { 0.75F, 0.08F, 0.06F, 0.55F * f.hurt });

    // The order sets the priority: death hides an open inventory, and the title appears only when
    // the player is alive, the inventory is closed and the cursor is free.
    if (f.dead)
        draw_death_screen(r, sw, sh);
    else if (f.inventory_open)
        draw_inventory_panel(r, f);
    else if (f.captured)
        draw_held_item(r, f);
    else
        draw_title_screen(r, sw, sh);
}

} // namespace orvane::tarrow
