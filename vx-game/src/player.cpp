/*
 * Moves the player through the block world and keeps the survival values up to date. Each
 * step_player call counts down the damage timers, handles breathing, moves along one axis at a
 * time against solid blocks, and then applies hunger, healing and starvation. Landing, drowning
 * and starving all do their damage through hurt_player, which ignores hits that come too soon
 * after the last. All state lives in the Player, so the order within a step decides which values
 * each part sees.
 */
#include <orvane/tarrow/player.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane::tarrow {
namespace {

constexpr float sneak_speed = 2.2F;
constexpr float walk_speed = 4.6F;
constexpr float sprint_speed = 6.8F;
constexpr float flight_speed = 12;
constexpr float fast_flight_speed = 24;
// With a gravity of 26 this lifts the feet by about 8.6 * 8.6 / 52 = 1.42, enough for one block
// but not for two.
constexpr float jump_speed = 8.6F;
constexpr float gravity = 26;
constexpr float max_fall_speed = 50;
constexpr float water_sinking = 5;
constexpr float max_sink_speed = 2.5F;
constexpr float swim_up_speed = 3.4F;
constexpr float max_air = 12;

} // namespace

// Rounds down, so -0.3 is in cell -1 and not 0. NaN becomes 0 and huge values are clamped, because
// converting them to int32 directly would be undefined. The comparison is in double, which holds
// both limits exactly.
std::int32_t floor_cell(float value)
{
    if (std::isnan(value))
        return 0;
    auto const floored = std::floor(static_cast<double>(value));
    if (floored <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (floored >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(floored);
}

// Does nothing to a dead player or within 0.6 seconds of the last hit. The comparison stops the
// health at 0 where the subtraction would wrap.
void hurt_player(Player& player, unsigned damage)
{
    if (player.invulnerable_timer > 0 || player.health == 0)
        return;
    player.health = static_cast<std::uint8_t>(player.health > damage ? player.health - damage : 0);
    player.hurt_timer = 0.45F;
    player.invulnerable_timer = 0.6F;
}

// Tests every cell the body's box overlaps. The upper edges are pulled in by 0.0001, so a box that
// merely touches the next cell does not collide with it. A body wholly below height 0 hits nothing
// and keeps falling.
bool player_hits_solid(BlockWorld const& world, glm::vec3 feet)
{
    if (feet.y + player_height < 0)
        return false;
    auto const x0 = floor_cell(feet.x - player_half_width);
    auto const x1 = floor_cell(feet.x + player_half_width - 0.0001F);
    auto const y0 = floor_cell(feet.y);
    auto const y1 = floor_cell(feet.y + player_height - 0.0001F);
    auto const z0 = floor_cell(feet.z - player_half_width);
    auto const z1 = floor_cell(feet.z + player_half_width - 0.0001F);
    // 64-bit counters: a range ending at INT32_MAX must still end.
    for (std::int64_t y = y0; y <= y1; ++y) {
        for (std::int64_t z = z0; z <= z1; ++z) {
            for (std::int64_t x = x0; x <= x1; ++x) {
                if (is_solid(block_at(world, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                      static_cast<std::int32_t>(z))))
                    return true;
            }
        }
    }
    return false;
}

// Moves along one axis and returns true if a block stopped the move. Taking the axes separately
// lets the player slide along a wall instead of sticking to it.
bool move_player_axis(Player& player, BlockWorld const& world, int axis, float distance)
{
    if (distance == 0)
        return false;
    auto candidate = player.position;
    candidate[axis] += distance;
    if (!player_hits_solid(world, candidate)) {
        player.position = candidate;
        return false;
    }
    // Eight halvings find the free part of the move to within 1/256 of its length. The lower bound
    // only ever takes collision-free values, so the player ends outside the block, or stays put if
    // nothing was free.
    float lo = 0;
    float hi = 1;
    for (int i = 0; i < 8; ++i) {
        float const mid = (lo + hi) / 2;
        auto probe = player.position;
        probe[axis] += distance * mid;
        if (player_hits_solid(world, probe))
            hi = mid;
        else
            lo = mid;
    }
    player.position[axis] += distance * lo;
    return true;
}

void step_player(Player& p, BlockWorld const& world, PlayerInput const& input, float dt)
{
    p.hurt_timer = std::max(p.hurt_timer - dt, 0.0F);
    p.invulnerable_timer = std::max(p.invulnerable_timer - dt, 0.0F);

    auto const x = floor_cell(p.position.x);
    auto const z = floor_cell(p.position.z);
    auto const eye_block = block_at(world, x, floor_cell(p.position.y + eye_height), z);
    auto const body_block = block_at(world, x, floor_cell(p.position.y + 0.9F), z);

    if (eye_block == blocks::water) {
        // Full air lasts 12 seconds. The first damage comes one second after it runs out, then one
        // point each second; at the surface it refills four times as fast as it drains.
        p.air = std::max(p.air - dt, 0.0F);
        if (p.air == 0) {
            p.drown_timer -= dt;
            if (p.drown_timer <= 0) {
                hurt_player(p, 1);
                p.drown_timer = 1;
            }
        }
    } else {
        p.air = std::min(p.air + 4 * dt, max_air);
        p.drown_timer = 1;
    }

    // At yaw 0, forward points along +z and positive strafe along -x. Scaling to length 1 keeps
    // diagonal movement from being faster than straight.
    float mx = std::sin(p.yaw) * input.forward - std::cos(p.yaw) * input.strafe;
    float mz = std::cos(p.yaw) * input.forward + std::sin(p.yaw) * input.strafe;
    if (float const length = std::sqrt(mx * mx + mz * mz); length > 0) {
        mx /= length;
        mz /= length;
    }
    bool const moving = mx != 0 || mz != 0;

    if (p.flying) {
        float const speed = input.sprint ? fast_flight_speed : flight_speed;
        float const vertical = (input.jump ? 1.0F : 0.0F) - (input.sneak ? 1.0F : 0.0F);
        p.vertical_speed = 0;
        move_player_axis(p, world, 0, mx * speed * dt);
        move_player_axis(p, world, 2, mz * speed * dt);
        move_player_axis(p, world, 1, vertical * speed * dt);
        p.on_ground = false;
        p.fall_distance = 0;
    } else {
        float speed = input.sneak ? sneak_speed : walk_speed;
        if (input.sprint && p.food > 6)
            speed = sprint_speed;
        move_player_axis(p, world, 0, mx * speed * dt);
        move_player_axis(p, world, 2, mz * speed * dt);
        bool const in_water = eye_block == blocks::water || body_block == blocks::water;
        // Probes slightly below the feet, because a stopped fall can leave a tiny gap. It runs
        // before the vertical move, so a landing made by that move is noticed in the next step.
        bool const grounded = player_hits_solid(world, p.position - glm::vec3(0, 0.02F, 0));
        float v = p.vertical_speed;
        if (grounded) {
            if (!p.on_ground && p.fall_distance > 3.0F) {
                // Falls of up to 3 are free and longer ones cost at least 1: a fall of 3.5 costs
                // 1, and one of 7.6 costs 4.
                auto const damage = std::max(1.0F, std::floor(p.fall_distance - 3));
                hurt_player(p, static_cast<unsigned>(std::min(damage, 255.0F)));
            }
            p.fall_distance = 0;
            p.on_ground = true;
            v = input.jump && !in_water ? jump_speed : p.vertical_speed;
        } else {
            if (v < 0)
                p.fall_distance += -v * dt;
            p.on_ground = false;
        }
        if (in_water) {
            p.fall_distance = 0;
            v = input.jump ? swim_up_speed : std::max(v - water_sinking * dt, -max_sink_speed);
        } else {
            // Gravity also acts on the ground; the blocked move below then resets the speed to 0,
            // so it does not build up while standing.
            v = std::max(v - gravity * dt, -max_fall_speed);
        }
        p.vertical_speed = v;
        if (move_player_axis(p, world, 1, v * dt))
            p.vertical_speed = 0;
    }

    float const rate = !moving ? 0.002F : (input.sprint && !p.flying ? 0.018F : 0.008F);
    p.food = std::max(p.food - rate * dt, 0.0F);

    // Healing gives one point per four unbroken seconds; dropping below 18 food or reaching full
    // health restarts the count.
    if (p.food >= 18 && p.health < 20) {
        p.regeneration_timer += dt;
        if (p.regeneration_timer >= 4) {
            p.regeneration_timer = 0;
            p.health = static_cast<std::uint8_t>(p.health + 1);
        }
    } else {
        p.regeneration_timer = 0;
    }

    if (p.food == 0) {
        p.starvation_timer += dt;
        if (p.starvation_timer >= 4) {
            p.starvation_timer = 0;
            hurt_player(p, 1);
        }
    } else {
        p.starvation_timer = 0;
    }

    // Falling out of the world kills at once. It sets the health directly, since hurt_player could
    // refuse the hit while the player is still invulnerable.
    if (p.position.y < -8)
        p.health = 0;
}

} // namespace orvane::tarrow
