/*
 * Runs the game from opening a save to the work of each frame. open_game locks and reads the
 * world, load_step is called until it returns true, and then play_frame runs once a frame. A frame
 * reads the mouse, acts according to screen_of, streams chunks around the player's new position
 * and ends with the autosave. Actions that change what is saved set save_pending, which stays set
 * until a save succeeds. Times are in seconds on the input's clock.
 */
#include <orvane/tarrow/game.hpp>
#include <orvane/tarrow/hud.hpp>
#include <orvane/tarrow/resource_pack.hpp>

#include <fmt/format.h>

#include <array>
#include <cmath>

namespace orvane::tarrow {
namespace {

using gamekit::Key;
using gamekit::MouseButton;

constexpr double status_seconds = 2.5;
constexpr double autosave_seconds = 8.0;
constexpr double save_retry_seconds = 2.0;

ChunkPosition chunk_under(glm::vec3 position)
{
    return { chunk_of(floor_cell(position.x)), chunk_of(floor_cell(position.z)) };
}

// The vector from item_names dies here, but the returned view stays valid because it points at
// string literals.
std::string_view name_of(Block item)
{
    return item_names(std::span<Block const>(&item, 1)).front();
}

// Sets full health, food and air and stops all motion. Position, view angles and
// invulnerable_timer are left to the callers, which want different values: respawn gives one
// second of protection, load_step none.
void reset_survival(Player& player)
{
    player.vertical_speed = 0;
    player.health = 20;
    player.food = 20;
    player.air = 12;
    player.hurt_timer = 0;
    player.fall_distance = 0;
    player.drown_timer = 1;
    player.regeneration_timer = 0;
    player.starvation_timer = 0;
    player.flying = false;
    player.on_ground = false;
}

void respawn(Game& game)
{
    // find_spawn reads chunk (0, 0), which may have been unloaded while the player was far away.
    // If so it is the nearest chunk without a mesh, and a budget of 1 is enough to bring it back.
    stream_chunks(game.world, 0, 0, 1);
    game.player.position = find_spawn(game.world);
    reset_survival(game.player);
    game.player.invulnerable_timer = 1.0F;
}

void capture(Game& game, GameInput& input, bool captured)
{
    game.captured = captured;
    input.capture_cursor(captured);
}

void break_block(Game& game, double now)
{
    auto const hit = raycast_block(game.world, eye_of(game.player), look_direction(game.player), reach);
    if (!hit)
        return;
    // Read before set_block, since afterwards the cell holds Air and the drops could not be worked
    // out.
    auto const broken = block_at(game.world, hit->hit.x, hit->hit.y, hit->hit.z);
    if (!set_block(game.world, hit->hit, blocks::air))
        return;
    auto const drops = block_drops(broken, hit->hit);
    bool lost = false;
    // add_item stands left of the || so that it runs for every drop; the other way round, the
    // first loss would skip the items after it.
    for (auto const item : drops)
        lost = add_item(game.inventory, item, 1) > 0 || lost;
    game.save_pending = true;
    if (lost) {
        show_status(game, "Inventory full - some drops were lost.", now);
        return;
    }
    auto const names = item_names(drops);
    show_status(game, fmt::format("Picked up {}", fmt::join(names, ", ")), now);
}

// `feet` is the centre of the bottom of the player's box. With feet at y = 11, a block at y = 10
// ends at 11, and 11 > 11 is false, so building right under oneself is allowed.
bool overlaps_player(CellPosition cell, glm::vec3 feet)
{
    auto const px = static_cast<float>(cell.x);
    auto const py = static_cast<float>(cell.y);
    auto const pz = static_cast<float>(cell.z);
    // Strict on all six sides: a block touching the box face to face is allowed.
    return px + 1 > feet.x - player_half_width && py + 1 > feet.y && pz + 1 > feet.z - player_half_width
        && feet.x + player_half_width > px && feet.y + player_height > py && feet.z + player_half_width > pz;
}

void use_selected(Game& game, double now)
{
    auto& slot = game.inventory[game.selected_slot];
    if (slot.item == items::apple) {
        if (game.player.food >= 19.9F) {
            show_status(game, "Not hungry right now.", now);
            return;
        }
        take_one(game.inventory, game.selected_slot);
        game.player.food = std::min(game.player.food + apple_food, 20.0F);
        game.save_pending = true;
        show_status(game, "Ate an apple (+4 food).", now);
        return;
    }
    // An empty slot holds Air, which lies below Grass, so this range test also turns away empty
    // slots.
    if (slot.item < blocks::grass || slot.item > blocks::bricks) {
        // Beef has no use of its own yet: it reads like an empty hand.
        show_status(game, "Empty slot - break blocks or press E to craft.", now);
        return;
    }
    auto const hit = raycast_block(game.world, eye_of(game.player), look_direction(game.player), reach);
    if (!hit)
        return;
    if (overlaps_player(hit->before, game.player.position)) {
        show_status(game, "You are in the way.", now);
        return;
    }
    // The item is paid only once the block stands, so a refused placement, such as one above the
    // height limit, costs nothing.
    if (set_block(game.world, hit->before, slot.item)) {
        take_one(game.inventory, game.selected_slot);
        game.save_pending = true;
    }
}

void craft_click(Game& game, GameInput const& input, double now)
{
    auto const size = input.window_size();
    auto const mouse = input.mouse_position();
    auto const index = hit_recipe_button(mouse.x, mouse.y, size.x, size.y);
    if (!index)
        return;
    auto const& recipe = recipes[*index];
    // A failed craft covers both causes the message names; the result does not tell them apart.
    if (!craft(game.inventory, recipe)) {
        show_status(game, "Not enough materials, or no room.", now);
        return;
    }
    game.save_pending = true;
    show_status(game, fmt::format("Crafted {} x {}", recipe.give, name_of(recipe.output)), now);
}

void playing_input(Game& game, GameInput& input, glm::vec2 mouse_delta, float dt, double now)
{
    if (input.key_pressed(Key::Escape)) {
        capture(game, input, false);
        return;
    }
    auto& player = game.player;
    constexpr float two_pi = 6.28318530718F;
    // The mouse spans -1 to 1 across the window, so half a window width turns the view by 2.4
    // radians. fmod keeps the sign of its input, so a yaw of -0.1 is lifted to about 6.18 and the
    // angle stays in one turn.
    player.yaw = std::fmod(player.yaw + 2.4F * mouse_delta.x, two_pi);
    if (player.yaw < 0)
        player.yaw += two_pi;
    // The limit lies just short of a right angle (1.5708), so the view never points straight up or
    // down and yaw keeps its meaning.
    player.pitch = std::clamp(player.pitch + 2.4F * mouse_delta.y, -1.55F, 1.55F);

    if (input.key_pressed(Key::F6)) {
        // Fog can be switched on only where start_sky_and_notice found it available.
        game.fog_enabled = game.fog_enabled ? false : game.fog_available;
        show_status(game, game.fog_enabled ? "Tarrow renderer: fog, gradient sky, clouds." : "Flat sky: solid colour, no fog.",
                    now);
    }
    if (input.key_pressed(Key::F)) {
        player.flying = !player.flying;
        // Without this, the speed of a fall would carry over into flight, and the other way round.
        player.vertical_speed = 0;
        show_status(game, player.flying ? "Creative flight on" : "Creative flight off", now);
    }
    PlayerInput const movement { .forward = any_key_down(input, { Key::W, Key::Z }, { Key::S }),
                                 .strafe = any_key_down(input, { Key::D }, { Key::A, Key::Q }),
                                 .jump = input.key_held(Key::Space),
                                 .sneak = input.key_held(Key::LeftShift),
                                 .sprint = input.key_held(Key::LeftControl) };
    // The player moves before any block is broken or placed, so those rays start from this frame's
    // position.
    step_player(player, game.world, movement, dt);

    for (std::size_t i = 0; i < hotbar_slots; ++i) {
        if (input.key_pressed(static_cast<Key>(static_cast<int>(Key::Digit1) + static_cast<int>(i))))
            game.selected_slot = i;
    }
    // Wheel up goes to the previous slot and wraps: from slot 0, (0 + 8) % 9 is 8. The 8 and 9
    // must follow hotbar_slots if that changes.
    if (auto const wheel = input.wheel(); wheel > 0)
        game.selected_slot = (game.selected_slot + 8) % 9;
    else if (wheel < 0)
        game.selected_slot = (game.selected_slot + 1) % 9;

    if (input.mouse_pressed(MouseButton::Left))
        break_block(game, now);
    if (input.mouse_pressed(MouseButton::Right))
        use_selected(game, now);
    if (input.key_pressed(Key::R)) {
        respawn(game);
        game.save_pending = true;
        show_status(game, "Respawned", now);
    }
}

// Saves when something asked for it, or when more than 8 seconds have passed since the last save;
// the timed save is what records plain walking, which sets no flag. A failure leaves save_pending
// and last_save_time alone and only moves the retry time, so the same save is tried again 2
// seconds later and save_error stays until one succeeds.
void autosave(Game& game, double now)
{
    if (now < game.save_retry_time)
        return;
    if (!game.save_pending && now - game.last_save_time <= autosave_seconds)
        return;
    SaveFile save;
    save.seed = game.world.seed;
    save.player = { game.player.position.x, game.player.position.y, game.player.position.z };
    save.edits = edit_records(game.world);
    save.inventory = stack_records(game.inventory);
    if (auto saved = save_world_file(game.lock.save_path, save); !saved) {
        game.save_error = saved.error().message();
        game.save_retry_time = now + save_retry_seconds;
        return;
    }
    game.save_error.clear();
    game.save_pending = false;
    game.last_save_time = now;
}

} // namespace

std::uint32_t seed_from_clock(std::chrono::system_clock::time_point now)
{
    auto const since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    // A clock set before the epoch gives a fixed seed instead of a negative count.
    if (since_epoch < 0)
        return 6173;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(since_epoch) & 0xFFFF'FFFFU) ^ 0x9E37'79B9U;
}

float any_key_down(GameInput const& input, std::initializer_list<Key> positive, std::initializer_list<Key> negative)
{
    auto held = [&](std::initializer_list<Key> keys) {
        return std::any_of(keys.begin(), keys.end(), [&](Key key) { return input.key_held(key); });
    };
    bool const plus = held(positive);
    bool const minus = held(negative);
    // Opposite keys held together cancel out: W with S gives 0, the same as neither.
    return plus == minus ? 0.0F : (plus ? 1.0F : -1.0F);
}

void show_status(Game& game, std::string text, double now)
{
    game.status_text = std::move(text);
    game.status_until = now + status_seconds;
}

glm::vec3 eye_of(Player const& player)
{
    return player.position + glm::vec3(0, eye_height, 0);
}

// Yaw 0 looks along +z and a quarter turn along +x. The vector has length 1, so `reach` in the ray
// casts counts in blocks.
glm::vec3 look_direction(Player const& player)
{
    return { std::sin(player.yaw) * std::cos(player.pitch), std::sin(player.pitch),
             std::cos(player.yaw) * std::cos(player.pitch) };
}

void start_sky_and_notice(Game& game, bool fog_available, std::size_t pack_textures_loaded, double now)
{
    game.fog_available = fog_available;
    game.fog_enabled = fog_available;
    if (!fog_available)
        game.notice_text = "Fog shader unavailable: using the flat sky.";
    else if (pack_textures_loaded > 0)
        game.notice_text = fmt::format("Resource pack: {}/{} textures loaded.", pack_textures_loaded, pack_slots);
    else
        game.notice_text.clear();
    game.notice_until = now + 10.0;
}

GameScreen screen_of(Game const& game)
{
    // Death comes first, so it also wins over an open inventory. The test is exact, so whatever
    // lowers health has to stop at 0.
    if (game.player.health == 0)
        return GameScreen::Dead;
    if (game.inventory_open)
        return GameScreen::InventoryPanel;
    return game.captured ? GameScreen::Playing : GameScreen::Released;
}

std::variant<Game, std::string> open_game(std::filesystem::path const& data_dir, std::uint32_t new_seed,
                                         std::chrono::milliseconds lock_wait)
{
    auto lock = lock_world(data_dir, lock_wait);
    if (!lock)
        return fmt::format("Could not open the local world: {}", lock.error().message());
    auto loaded = load_world_file(lock->save_path);
    // A read error ends the start. Going on with a fresh world would let the next autosave write
    // over the file that could not be read.
    if (!loaded)
        return fmt::format("Could not read world.json: {}", loaded.error().message());
    SaveFile save;
    if (*loaded)
        save = std::move(**loaded);
    else
        save.seed = new_seed;

    Game game;
    game.lock = std::move(*lock);
    game.inventory = inventory_from_records(save.inventory);
    game.world = world_from_save(save.seed, save.edits);
    glm::vec3 const saved { save.player[0], save.player[1], save.player[2] };
    // Only finite coordinates reach chunk_under. The position is just a candidate for now;
    // load_step checks it against the blocks once they are loaded.
    if (std::isfinite(saved.x) && std::isfinite(saved.y) && std::isfinite(saved.z) && saved.y > 0) {
        game.saved_position = saved;
        game.start_chunk = chunk_under(saved);
    }
    return game;
}

bool load_step(Game& game, double now)
{
    auto const [cx, cz] = game.start_chunk;
    stream_chunks(game.world, cx, cz, 8);
    // Eight chunks a call keep the caller's frames short until the near area is ready. The single
    // call with 512 then finishes the rest, as only 113 chunks lie within squared distance 36.
    if (!chunks_ready_around(game.world, cx, cz, 3))
        return false;
    stream_chunks(game.world, cx, cz, 512);
    if (game.saved_position && !player_hits_solid(game.world, *game.saved_position)) {
        game.player.position = *game.saved_position;
    } else {
        stream_chunks(game.world, 0, 0, 1);
        game.player.position = find_spawn(game.world);
    }
    reset_survival(game.player);
    game.player.yaw = 0.6F;
    game.player.pitch = -0.25F;
    game.player.invulnerable_timer = 0;
    game.captured = false;
    game.inventory_open = false;
    game.selected_slot = 0;
    // Makes the first play_frame write a save, so a new world's seed reaches the disk at once.
    game.save_pending = true;
    game.status_text.clear();
    game.last_save_time = now;
    game.save_retry_time = 0;
    game.loaded = true;
    return true;
}

void play_frame(Game& game, GameInput& input)
{
    double const now = input.now();
    // After a stall of 0.2 seconds the game advances by only 0.05, so it slows down instead of
    // moving the player in one large step.
    float const dt = std::min(input.frame_time(), 0.05F);
    auto const size = input.window_size();
    // Maps pixels to -1..1, so x = 400 in a window 800 wide becomes 0. A window without area gives
    // (0, 0) and avoids a division by zero.
    auto const mouse = size.x > 0 && size.y > 0 ? input.mouse_position() / size * 2.0F - 1.0F : glm::vec2 {};
    auto const mouse_delta = game.previous_mouse - mouse;
    // Updated on every screen, so the view does not jump by the distance the mouse travelled while
    // the inventory was open.
    game.previous_mouse = mouse;

    switch (screen_of(game)) {
    case GameScreen::Dead:
        if (input.mouse_pressed(MouseButton::Left) || input.key_pressed(Key::Space)) {
            respawn(game);
            game.inventory_open = false;
            game.save_pending = true;
            capture(game, input, true);
            show_status(game, "Back on your feet.", now);
        }
        break;
    case GameScreen::InventoryPanel:
        if (input.key_pressed(Key::E) || input.key_pressed(Key::Escape)) {
            game.inventory_open = false;
            capture(game, input, true);
        } else if (input.mouse_pressed(MouseButton::Left)) {
            craft_click(game, input, now);
        }
        break;
    case GameScreen::Released:
    case GameScreen::Playing:
        if (input.key_pressed(Key::E)) {
            game.inventory_open = true;
            capture(game, input, false);
        } else if (!game.captured) {
            // The click that takes the cursor back does nothing else; playing_input first runs in
            // the next frame, so no block breaks by accident.
            if (input.mouse_pressed(MouseButton::Left))
                capture(game, input, true);
        } else {
            playing_input(game, input, mouse_delta, dt, now);
        }
        break;
    }
    // Health may have reached 0 during this frame's step, so the cursor is released here, before
    // the next frame shows the death screen.
    if (game.player.health == 0 && game.captured)
        capture(game, input, false);

    auto const [cx, cz] = chunk_under(game.player.position);
    stream_chunks(game.world, cx, cz, 2);
    // `dirty` is passed on to save_pending before it is cleared, so the request survives a failed
    // save.
    if (game.world.dirty) {
        game.world.dirty = false;
        game.save_pending = true;
    }
    autosave(game, now);
}

} // namespace orvane::tarrow
