/*
 * Drives a player step by step through a small hand-built world and compares its position, health,
 * air, food and timers with numbers worked out beforehand. The arena supplies a floor, a wall and
 * three pools; a test places a player at a known spot, changes the few fields it is about and
 * steps it in ticks of 0.05 seconds. The player carries its state from one step to the next, so
 * within a test later expectations build on the frames already run.
 */
#include <orvane/tarrow/player.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace orvane::tarrow {
namespace {

// Open air from y 80 up over x, z in 0..15 of chunk (0, 0), with a Stone floor at y 80, a Stone wall along
// x = 12, and pools in the floor's corner: Water at y 81..84 over x, z 1..3 (deep), a lone block at (6, 81, 6)
// (one deep) and two blocks at (9, 81..82, 9).
BlockWorld arena()
{
    std::vector<EditRecord> edits;
    for (int y = 80; y < world_height; ++y) {
        for (int z = 0; z < 16; ++z) {
            for (int x = 0; x < 16; ++x) {
                // Air is recorded as an edit too. The box test finds solid ground at y 0 that no
                // edit places, so the world has blocks of its own, and these edits clear them from
                // the arena.
                Block block = blocks::air;
                // The floor is tested first, so the pools stand on unbroken stone and their water
                // starts at y 81.
                if (y == 80 || (x == 12 && y <= 86))
                    block = blocks::stone;
                else if (x >= 1 && x <= 3 && z >= 1 && z <= 3 && y <= 84)
                    block = blocks::water;
                else if (x == 6 && z == 6 && y == 81)
                    block = blocks::water;
                else if (x == 9 && z == 9 && y <= 82)
                    block = blocks::water;
                edits.push_back({ x, y, z, block });
            }
        }
    }
    return world_from_save(1, edits);
}

Player standing_at(glm::vec3 feet)
{
    Player player;
    player.position = feet;
    player.on_ground = true;
    return player;
}

void run(Player& player, BlockWorld const& world, PlayerInput const& input, int frames, float dt = 0.05F)
{
    // Twenty frames make one second. 0.05F has no exact binary value, so the sums drift and a
    // frame count should stay clear of the exact threshold.
    for (int i = 0; i < frames; ++i)
        step_player(player, world, input, dt);
}

TEST(PlayerBox, TouchesOnlyTheCellsItOverlaps)
{
    auto const world = arena();
    struct Case {
        glm::vec3 feet;
        bool hits;
    };
    // The box reaches 0.3 to each side: 11.7 + 0.3 = 12.0 only touches the wall, while 11.71
    // overlaps it by 0.01. Its height lies between 1.7 and 1.9, as the last two cases show.
    Case const cases[] = {
        { { 5.5F, 81.0F, 5.5F }, false },  // Standing exactly on the floor's top.
        { { 5.5F, 80.98F, 5.5F }, true },  // The ground probe finds the floor.
        { { 11.7F, 82.0F, 5.5F }, false }, // Face exactly on the wall's boundary.
        { { 11.71F, 82.0F, 5.5F }, true },
        { { 5.5F, -1.9F, 5.5F }, false },  // Wholly below the world.
        { { 5.5F, -1.7F, 5.5F }, true },   // Reaching into y = 0 of the ground below.
    };
    for (auto const& c : cases)
        EXPECT_EQ(player_hits_solid(world, c.feet), c.hits) << c.feet.x << " " << c.feet.y;
}

TEST(PlayerFall, LandingDamageFollowsTheDistanceFallen)
{
    auto const world = arena();
    struct Case {
        float fallen;
        int health;
    };
    // The first 3 blocks are free and the rest is rounded up: 3.5 costs ceil(0.5) = 1, 4.0 also
    // costs 1, and 10.0 costs 7.
    Case const cases[] = { { 3.0F, 20 }, { 3.5F, 19 }, { 4.0F, 19 }, { 10.0F, 13 } };
    for (auto const& c : cases) {
        // The feet already rest on the floor's top, so a single step lands the player and charges
        // the distance set here.
        auto player = standing_at({ 5.5F, 81.0F, 5.5F });
        player.on_ground = false;
        player.fall_distance = c.fallen;
        step_player(player, world, {}, 0.05F);
        EXPECT_EQ(player.health, c.health) << c.fallen;
        EXPECT_EQ(player.fall_distance, 0) << c.fallen;
        EXPECT_TRUE(player.on_ground);
    }
}

TEST(PlayerFall, DeepWaterCancelsTheFallButAShallowPoolDoesNot)
{
    auto const world = arena();
    struct Case {
        glm::vec3 above;
        int health;
    };
    // Dropped from 14 blocks over the floor.
    Case const cases[] = { { { 9.5F, 95.0F, 9.5F }, 20 }, { { 6.5F, 95.0F, 6.5F }, 20 - 10 }, { { 5.5F, 95.0F, 5.5F }, 20 - 10 } };
    // Rounded up as in the landing test, 14 blocks would cost 11. The 10 expected here means that
    // the distance counted at landing is above 12 and at most 13.
    for (auto const& c : cases) {
        auto player = standing_at(c.above);
        player.on_ground = false;
        run(player, world, {}, 80);
        EXPECT_NEAR(player.position.y, 81.0F, 0.01F);
        EXPECT_EQ(player.health, c.health) << c.above.x;
    }
}

TEST(PlayerAir, RunsOutUnderWaterThenHurtsEverySecondAndRefillsInThree)
{
    auto const world = arena();
    auto player = standing_at({ 2.5F, 81.0F, 2.5F });
    // Air is held in seconds and starts at 12, so 0.5 is left. Once it is gone, damage falls at 13
    // and 14 seconds, which the later checks enclose.
    run(player, world, {}, 230); // 11.5 seconds.
    EXPECT_NEAR(player.air, 0.5F, 0.01F);
    EXPECT_EQ(player.health, 20);
    run(player, world, {}, 28); // 12.9 seconds: air is out, the first damage is a second away.
    EXPECT_EQ(player.air, 0);
    EXPECT_EQ(player.health, 20);
    run(player, world, {}, 4); // 13.1 seconds.
    EXPECT_EQ(player.health, 19);
    run(player, world, {}, 20); // 14.1 seconds.
    EXPECT_EQ(player.health, 18);

    player.position = { 5.5F, 81.0F, 5.5F };
    // Air comes back at 4 per second: 6 after 1.5 seconds, the full 12 after 3. The drown timer
    // returns to 1, so the next dive gets its second of grace again.
    run(player, world, {}, 30);
    EXPECT_NEAR(player.air, 6.0F, 0.01F);
    run(player, world, {}, 30);
    EXPECT_NEAR(player.air, 12.0F, 1e-3F);
    EXPECT_EQ(player.drown_timer, 1);
}

TEST(PlayerSurvival, RegeneratesWhenFedAndStarvesWhenEmpty)
{
    auto const world = arena();
    auto fed = standing_at({ 5.5F, 81.0F, 5.5F });
    fed.health = 19;
    // Healing takes 4 seconds: 79 frames are 3.95 seconds, two more make 4.05.
    run(fed, world, {}, 79);
    EXPECT_EQ(fed.health, 19);
    run(fed, world, {}, 2);
    EXPECT_EQ(fed.health, 20);
    run(fed, world, {}, 100);
    EXPECT_EQ(fed.health, 20);

    auto hungry = standing_at({ 5.5F, 81.0F, 5.5F });
    hungry.health = 10;
    hungry.food = 17.99F;
    // 3.9 + 4 * 0.05 = 4.1 would pass the 4 seconds, but with food at 17.99 the timer drops to
    // zero instead of pausing.
    hungry.regeneration_timer = 3.9F;
    run(hungry, world, {}, 4);
    EXPECT_EQ(hungry.health, 10);
    EXPECT_EQ(hungry.regeneration_timer, 0);

    auto starving = standing_at({ 5.5F, 81.0F, 5.5F });
    starving.food = 0;
    run(starving, world, {}, 79);
    EXPECT_EQ(starving.health, 20);
    run(starving, world, {}, 2);
    EXPECT_EQ(starving.health, 19);
    // 163 frames in all are 8.15 seconds, just past the second hunger hit at 8.
    run(starving, world, {}, 82);
    EXPECT_EQ(starving.health, 18);
}

TEST(PlayerSurvival, DamageWaitsOutTheInvulnerability)
{
    Player player;
    hurt_player(player, 3);
    EXPECT_EQ(player.health, 17);
    EXPECT_FLOAT_EQ(player.hurt_timer, 0.45F);
    EXPECT_FLOAT_EQ(player.invulnerable_timer, 0.6F);
    hurt_player(player, 3);
    EXPECT_EQ(player.health, 17);
    player.invulnerable_timer = 0;
    // Damage beyond what is left is cut off, so 17 - 200 ends at 0.
    hurt_player(player, 200);
    EXPECT_EQ(player.health, 0);
}

TEST(PlayerMove, SpeedsFollowSneakSprintAndFood)
{
    auto const world = arena();
    struct Case {
        PlayerInput input;
        float food;
        float speed;
        float food_rate;
    };
    // Sprinting at food 6 moves at walking speed yet still costs the sprint rate. With food 10,
    // sprint wins over sneak.
    Case const cases[] = {
        { { .forward = 1 }, 20, 4.6F, 0.008F },
        { { .forward = 1, .sneak = true }, 20, 2.2F, 0.008F },
        { { .forward = 1, .sprint = true }, 6.0F, 4.6F, 0.018F },
        { { .forward = 1, .sneak = true, .sprint = true }, 10, 6.8F, 0.018F },
        { {}, 20, 0, 0.002F },
    };
    for (auto const& c : cases) {
        auto player = standing_at({ 5.5F, 81.0F, 2.5F });
        player.yaw = 0; // Facing +z.
        player.food = c.food;
        step_player(player, world, c.input, 0.05F);
        EXPECT_NEAR(player.position.z - 2.5F, c.speed * 0.05F, 1e-4F) << c.speed;
        EXPECT_NEAR(c.food - player.food, c.food_rate * 0.05F, 1e-6F) << c.speed;
    }
}

TEST(PlayerMove, AWallStopsTheBoxAndMovementSlidesAlongIt)
{
    auto const world = arena();
    auto player = standing_at({ 11.0F, 81.0F, 5.5F });
    player.yaw = 3.14159265F / 4; // Diagonally into the wall at x = 12 and along +z.
    // Each step covers 0.23, about 0.163 per axis. The gap of 0.7 to the wall closes in the fifth
    // step, while z runs on to about 7.13.
    run(player, world, { .forward = 1 }, 10);
    EXPECT_LE(player.position.x + player_half_width, 12.0F + 1e-4F);
    // The box may stop short of the wall by at most a 256th of a full step, about 0.0009.
    EXPECT_GT(player.position.x + player_half_width, 12.0F - 4.6F * 0.05F / 256 - 1e-4F);
    EXPECT_NEAR(player.position.z, 5.5F + 10 * 4.6F * 0.05F * std::sin(3.14159265F / 4), 0.01F);
    EXPECT_FALSE(player_hits_solid(world, player.position));
}

TEST(PlayerMove, JumpSwimAndFly)
{
    auto const world = arena();
    auto jumper = standing_at({ 5.5F, 81.0F, 5.5F });
    step_player(jumper, world, { .jump = true }, 0.05F);
    // Gravity already acts in the step of the jump: 8.6 - 1.3 = 7.3. The swimmer below gets its
    // 3.4 undiminished.
    EXPECT_FLOAT_EQ(jumper.vertical_speed, 8.6F - 26 * 0.05F);

    auto swimmer = standing_at({ 2.5F, 82.0F, 2.5F });
    swimmer.on_ground = false;
    step_player(swimmer, world, { .jump = true }, 0.05F);
    EXPECT_FLOAT_EQ(swimmer.vertical_speed, 3.4F);

    auto flyer = standing_at({ 5.5F, 85.0F, 5.5F });
    flyer.flying = true;
    step_player(flyer, world, { .jump = true }, 0.05F);
    // Flying climbs 12 blocks a second by moving the position directly, which is why the vertical
    // speed stays 0.
    EXPECT_NEAR(flyer.position.y, 85.6F, 1e-4F);
    EXPECT_EQ(flyer.vertical_speed, 0);
}

TEST(PlayerVoid, BelowMinusEightIsDeath)
{
    auto const world = arena();
    auto player = standing_at({ 40.5F, -8.5F, 40.5F });
    // Flying rules out a fall as the cause, so the height alone must kill.
    player.flying = true;
    step_player(player, world, {}, 0.05F);
    EXPECT_EQ(player.health, 0);
}

} // namespace
} // namespace orvane::tarrow
