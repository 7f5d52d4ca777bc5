/*
 * Takes the world lock, loads the grid and builds its meshes, then loops over input, simulation
 * and drawing until the window closes. Input and simulation come before drawing, so a frame shows
 * the player and the grid as that frame's edit left them. The grid, the player, the input mode and
 * the meshes are locals of the loop. The meshes are a cache of the grid and are rebuilt after a
 * saved edit. The drawing helpers keep no state: world drawing sits between begin_3d and end_3d,
 * and the overlay follows it.
 */
#include "garden_game.hpp"

#include "garden_scene.hpp"
#include "voxel_save.hpp"

#include <orvane/gamekit/window_watch.hpp>

#include <fmt/format.h>

#include <glm/geometric.hpp>

#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

namespace orvane::voxmere {

using gamekit::ColorF;
using gamekit::Key;
using gamekit::MouseButton;
using gamekit::Rect;

namespace {

// Paused skips turning, moving and editing while the scene is still drawn. Mouse and Keyboard both
// read the keys; Mouse adds the cursor look and edits by click.
enum class InputMode { Paused, Mouse, Keyboard };

constexpr ColorF white { 1, 1, 1, 1 };
constexpr ColorF accent { 0.40F, 0.75F, 1.0F, 1.0F };
constexpr ColorF panel { 0.08F, 0.13F, 0.23F, 0.9F };
constexpr double status_seconds = 3.5;
// The index of a key becomes `selected`, which indexes vx_world::garden_blocks, so there must not
// be more keys here than blocks there. Digit4, for example, selects index 3.
constexpr std::array block_keys { Key::Digit1, Key::Digit2, Key::Digit3, Key::Digit4, Key::Digit5 };

ColorF colour_of(std::array<float, 4> const& c)
{
    return { c[0], c[1], c[2], c[3] };
}

// The sun: a solid sphere of rings and slices around `centre`.
gamekit::Mesh sphere_mesh(glm::vec3 centre, float radius, int rings, int slices, ColorF colour)
{
    gamekit::Mesh mesh;
    // The alpha of `colour` is ignored. Its channels must lie in 0 to 1, since a float outside the
    // byte's range has no defined conversion; 0.79 gives 201.
    std::array<std::uint8_t, 4> const rgba { static_cast<std::uint8_t>(colour.r * 255),
                                             static_cast<std::uint8_t>(colour.g * 255),
                                             static_cast<std::uint8_t>(colour.b * 255), 255 };
    // Both loops include their last value. Each pole gets a whole row of vertices, and the last
    // slice repeats the position of slice 0, so the index loop needs no wrap-around. With 16 rings
    // and 16 slices that makes 17 * 17 = 289 vertices, well within 16-bit indices.
    for (int ring = 0; ring <= rings; ++ring) {
        float const polar = std::numbers::pi_v<float> * static_cast<float>(ring) / static_cast<float>(rings);
        for (int slice = 0; slice <= slices; ++slice) {
            float const around = 2 * std::numbers::pi_v<float> * static_cast<float>(slice) / static_cast<float>(slices);
            gamekit::Vertex vertex;
            vertex.position = { centre.x + radius * std::sin(polar) * std::cos(around), centre.y + radius * std::cos(polar),
                                centre.z + radius * std::sin(polar) * std::sin(around) };
            vertex.color = rgba;
            mesh.vertices.push_back(vertex);
        }
    }
    auto const row = static_cast<std::uint16_t>(slices + 1);
    for (int ring = 0; ring < rings; ++ring) {
        for (int slice = 0; slice < slices; ++slice) {
            // `a` is a vertex of this ring and `b` the one below it in the next ring. The quad
            // becomes the triangles a, b, a+1 and a+1, b, b+1. With a row of 17, ring 1 and slice
            // 2 give a = 19 and b = 36.
            auto const a = static_cast<std::uint16_t>(ring * row + slice);
            auto const b = static_cast<std::uint16_t>(a + row);
            for (std::uint16_t const index : { a, b, static_cast<std::uint16_t>(a + 1), static_cast<std::uint16_t>(a + 1), b,
                                               static_cast<std::uint16_t>(b + 1) })
                mesh.indices.push_back(index);
        }
    }
    return mesh;
}

// Each corner's number holds its signs: bit 1 for x, bit 2 for y and bit 4 for z. Two corners
// share an edge exactly when their numbers differ in one bit.
void draw_wire_cube(gamekit::Renderer& renderer, glm::vec3 centre, float edge, ColorF colour)
{
    float const h = edge / 2;
    std::array<glm::vec3, 8> corners {};
    for (int i = 0; i < 8; ++i)
        corners[static_cast<std::size_t>(i)] = centre + glm::vec3((i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h);
    for (int i = 0; i < 8; ++i) {
        for (int bit : { 1, 2, 4 }) {
            // Draws each edge once, from the end where the bit is clear, which gives 12 lines.
            // Corner 1 draws to corners 3 and 5.
            if ((i & bit) == 0)
                renderer.draw_line_3d(corners[static_cast<std::size_t>(i)], corners[static_cast<std::size_t>(i | bit)], colour);
        }
    }
}

void draw_circle_lines(gamekit::Renderer& renderer, glm::vec2 centre, float radius, int segments, float thickness,
                       ColorF colour)
{
    for (int i = 0; i < segments; ++i) {
        float const a = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(segments);
        float const b = 2 * std::numbers::pi_v<float> * static_cast<float>(i + 1) / static_cast<float>(segments);
        renderer.draw_line(centre + radius * glm::vec2(std::cos(a), std::sin(a)),
                           centre + radius * glm::vec2(std::cos(b), std::sin(b)), thickness, colour);
    }
}

void draw_centred(gamekit::Renderer& renderer, std::string_view text, float size, float w, float baseline)
{
    renderer.draw_text(text, { (w - renderer.measure_text(text, size)) / 2, baseline }, size, white);
}

void draw_overlay(gamekit::Renderer& renderer, float w, float h, bool playing, bool mouse_mode, std::size_t selected,
                  std::string_view status)
{
    renderer.draw_rectangle({ 18, 18, 238, 66 }, panel);
    renderer.draw_text("VOXMERE", { 32, 46 }, 26, white);
    renderer.draw_text("Floating garden / Prototype", { 32, 68 }, 16, accent);
    if (playing) {
        draw_circle_lines(renderer, { w / 2, h / 2 }, 4, 30, 1.5F, white);
        for (std::size_t i = 0; i < vx_world::garden_blocks.size(); ++i) {
            // Slots are 46 wide and 52 apart, so five of them span 4 * 52 + 46 = 254, the width
            // that centres the row. At w = 1024 the first slot starts at 385. A different number
            // of blocks needs a different width here.
            float const left = static_cast<float>(i) * 52 + (w - 254) / 2;
            renderer.draw_rectangle({ left, h - 65, 46, 28 }, colour_of(vx_world::garden_blocks[i].colour));
            if (i == selected)
                renderer.draw_rectangle_lines({ left - 2, h - 67, 50, 32 }, 2, white);
            renderer.draw_text(vx_world::garden_blocks[i].name, { left + 4, h - 46 }, 14, { 0.12F, 0.16F, 0.26F, 1.0F });
            renderer.draw_text(std::to_string(i + 1), { left + 18, h - 21 }, 15, white);
        }
        renderer.draw_text(mouse_mode ? "Left click / X: break   Right click / F: place   Esc: pause"
                                      : "Arrows: look   X: break   F: place   Esc: pause",
                           { 22, h - 18 }, 16, white);
        if (!status.empty())
            renderer.draw_text(status, { 22, h - 84 }, 18, white);
    } else {
        renderer.draw_rectangle({ 0, 0, w, h }, { 0.07F, 0.1F, 0.21F, 0.57F });
        draw_centred(renderer, "Click for mouse or Enter for keyboard", 30, w, h / 2);
        draw_centred(renderer, "WASD / ZQSD: move   Arrows: look   Space: jump   Esc: pause", 19, w, h / 2 + 35);
    }
}

// Holds the caller until the window closes; no key leaves this screen.
void show_fatal(gamekit::Window& window, std::string const& message)
{
    while (!window.should_close()) {
        auto& renderer = window.renderer();
        renderer.clear({ 0.08F, 0.13F, 0.23F, 1.0F });
        renderer.draw_text("Voxmere Prototype", { 32, 56 }, 32, white);
        renderer.draw_text(message, { 32, 96 }, 20, white);
        renderer.draw_text("Close this window to exit.", { 32, 130 }, 18, accent);
        window.next_frame();
    }
}

} // namespace

void run_garden(gamekit::Window& window)
{
    // Stays in scope until the function returns, because each edit takes its save path from here.
    auto lock = lock_world();
    if (!lock)
        return show_fatal(window, "Could not open the local world: " + lock.error().message());
    auto loaded = load_voxels(lock->save_path);
    if (!loaded) {
        // `lock` itself lives until the return, so the lock file is given up by hand; otherwise
        // the world would stay held for as long as the message is on screen.
        lock->lock_file.reset();
        return show_fatal(window, "Could not open the local world: " + loaded.error().message());
    }
    auto voxels = std::move(*loaded);
    auto player = spawn_point(voxels);
    auto meshes = build_garden_mesh(voxels);
    auto const sun = sphere_mesh({ 34, 4, 36 }, 4.2F, 16, 16, { 1.0F, 0.79F, 0.57F, 1.0F });
    auto mode = InputMode::Paused;
    std::size_t selected = 3;
    bool mouse_ready = false;
    glm::vec2 last_mouse { 0, 0 };
    std::string status_text;
    double status_until = 0;
    gamekit::WindowWatch watch;

    while (!window.should_close()) {
        bool const went_away = watch.went_away();
        // Tested before everything else, so a frame that pauses neither moves the player nor
        // edits. Clearing mouse_ready makes the next mouse frame take the cursor as a new base,
        // and the distance it travelled during the pause does not swing the view.
        if (went_away || window.key_pressed(Key::Escape)) {
            mode = InputMode::Paused;
            mouse_ready = false;
            window.set_cursor_grabbed(false);
        } else if (mode != InputMode::Paused) {
            // A slow frame counts as 0.05 seconds at most. A fall then covers at most 12 * 0.05 =
            // 0.6 and a walk 0.225, both under one cell. move_with_collision tests the end
            // position first, so a much longer step could jump right over a block.
            float const dt = std::min(window.frame_time(), 0.05F);
            glm::vec2 change { 0, 0 };
            if (mode == InputMode::Mouse)
                change = mouse_look_change(window.mouse_position(), last_mouse, mouse_ready);
            // Turning comes before moving and editing, so both use this frame's view.
            turn_view(player, change,
                      { window.key_held(Key::Left), window.key_held(Key::Right), window.key_held(Key::Up),
                        window.key_held(Key::Down) },
                      dt);
            update_movement(player, voxels,
                            { window.key_held(Key::W) || window.key_held(Key::Z), window.key_held(Key::S),
                              window.key_held(Key::A) || window.key_held(Key::Q), window.key_held(Key::D),
                              window.key_pressed(Key::Space) },
                            dt);
            // Of several digits pressed in one frame the lowest wins. Choosing before the edit
            // lets a digit and F in the same frame place the new choice.
            for (std::size_t i = 0; i < block_keys.size(); ++i) {
                if (window.key_pressed(block_keys[i])) {
                    selected = i;
                    break;
                }
            }
            auto const edit = requested_edit(window.key_pressed(Key::X), window.key_pressed(Key::F),
                                             window.mouse_pressed(MouseButton::Left),
                                             window.mouse_pressed(MouseButton::Right), mode == InputMode::Mouse);
            if (edit) {
                auto const path = lock->save_path;
                status_text = edit_garden(voxels, player, *edit,
                                          vx_world::garden_blocks[selected].id,
                                          [&](vx_world::Voxels const& grid) { return save_voxels(path, grid); });
                // The text doubles as the success signal: edit_garden returns exactly this string
                // once the grid has changed. If the two strings drift apart, edits are saved but
                // the meshes keep showing the old garden.
                if (status_text == "Saved locally")
                    meshes = build_garden_mesh(voxels);
                status_until = window.time() + status_seconds;
            }
        } else if (window.key_pressed(Key::Enter)) {
            mode = InputMode::Keyboard;
        } else if (window.mouse_pressed(MouseButton::Left)) {
            // The click that starts mouse mode is used up in this branch, so it does not also
            // break a block.
            mode = InputMode::Mouse;
            window.set_cursor_grabbed(true);
        }

        auto& renderer = window.renderer();
        auto const w = static_cast<float>(window.width());
        auto const h = static_cast<float>(window.height());
        renderer.clear({ 0.30F, 0.43F, 0.60F, 1.0F });
        // The same eye and direction that edit_garden uses, so the outlined block is the one a
        // break would hit.
        auto const eye = player.position + glm::vec3(0, eye_height, 0);
        auto const look = look_direction(player.yaw, player.pitch);
        gamekit::Camera3D camera;
        camera.position = eye;
        camera.target = eye + look;
        camera.fov_y_degrees = 63;
        camera.near_plane = 0.05F;
        camera.far_plane = 100;
        renderer.begin_3d(camera);
        renderer.draw_mesh(sun);
        for (auto const& mesh : meshes)
            renderer.draw_mesh(mesh);
        bool const playing = mode != InputMode::Paused;
        if (playing) {
            if (auto const hit = raycast_voxel(voxels, eye, look))
                draw_wire_cube(renderer,
                               glm::vec3(static_cast<float>(hit->hit.x), static_cast<float>(hit->hit.y),
                                         static_cast<float>(hit->hit.z))
                                   + glm::vec3(0.5F),
                               1.005F, white);
        }
        renderer.end_3d();
        // An expired status is hidden rather than cleared; the next edit overwrites the text and
        // sets a new end time.
        draw_overlay(renderer, w, h, playing, mode == InputMode::Mouse, selected,
                     window.time() < status_until ? std::string_view(status_text) : std::string_view());
        window.next_frame();
    }
}

} // namespace orvane::voxmere
