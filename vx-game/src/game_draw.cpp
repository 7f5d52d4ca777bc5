/*
 * Renders one frame. It builds a camera from the player's eye, draws sky, sun, world, clouds and
 * the targeted block's outline inside one 3D pass, then fills a HudFrame and draws the HUD over
 * the result. The game state is only read here, so input and simulation for the frame have to run
 * first.
 */
#include <orvane/tarrow/game.hpp>
#include <orvane/tarrow/game_draw.hpp>
#include <orvane/tarrow/hud.hpp>
#include <orvane/tarrow/sky.hpp>
#include <orvane/tarrow/world_draw.hpp>

#include <orvane/gamekit/window.hpp>

#include <cmath>

namespace orvane::tarrow {

void draw_game(gamekit::Window& window, Game const& game, gamekit::Texture const& atlas, FogRenderer const& fog)
{
    auto& r = window.renderer();
    auto const w = static_cast<float>(window.width());
    auto const h = static_cast<float>(window.height());
    double const now = window.time();
    auto const eye = eye_of(game.player);
    auto const direction = look_direction(game.player);

    bool const fog_mode = game.fog_enabled && fog.material != nullptr;
    r.clear(fog_mode ? gamekit::ColorF { 0.29F, 0.53F, 0.91F, 1 } : gamekit::ColorF { 0.48F, 0.68F, 0.92F, 1 });
    gamekit::Camera3D camera;
    camera.position = eye;
    camera.target = eye + direction;
    camera.fov_y_degrees = 70;
    camera.near_plane = 0.05F;
    camera.far_plane = 420;
    r.begin_3d(camera);
    if (fog_mode)
        draw_sky(r, eye, direction, h > 0 ? w / h : 1);
    // Drawn before the fog setup so that fog does not tint the sun. The offset is taken from the
    // eye, so the sun never gets closer as the player walks.
    r.draw_sphere(eye + sun_offset, 16, 16, 16, { 1.0F, 0.95F, 0.78F, 1 });
    if (fog_mode)
        set_fog_uniforms(r, fog, eye);
    draw_world(r, game.world);
    if (fog_mode) {
        // The clouds and the outline below need the default material back, or they would be drawn
        // with the fog one.
        r.reset_material();
        draw_clouds(r, eye, static_cast<float>(now));
    }
    if (game.captured) {
        if (auto const hit = raycast_block(game.world, eye, direction, reach))
            r.draw_cube_wires(glm::vec3(hit->hit.x, hit->hit.y, hit->hit.z) + glm::vec3(0.5F), 1.004F, { 1, 1, 1, 1 });
    }
    r.end_3d();

    float const frame = window.frame_time();
    HudFrame hud;
    hud.status = now < game.status_until ? std::string_view(game.status_text) : std::string_view();
    hud.save_error = game.save_error;
    hud.notice = now < game.notice_until ? std::string_view(game.notice_text) : std::string_view();
    hud.selected_slot = game.selected_slot;
    hud.inventory = &game.inventory;
    hud.atlas = &atlas;
    hud.position = game.player.position;
    // A zero or tiny frame time would give an infinite rate, and converting that to int is
    // undefined, so it shows 0. A frame of 0.016 s gives 62.5, shown as 62.
    hud.fps = frame > 0 && std::isfinite(1 / frame) ? static_cast<int>(1 / frame) : 0;
    hud.food = game.player.food;
    hud.air = game.player.air;
    hud.hurt = game.player.hurt_timer;
    hud.health = game.player.health;
    hud.captured = game.captured;
    hud.flying = game.player.flying;
    hud.inventory_open = game.inventory_open;
    hud.dead = game.player.health == 0;
    hud.width = w;
    hud.height = h;
    hud.mouse = window.mouse_position();
    draw_hud(r, hud);
}

} // namespace orvane::tarrow
