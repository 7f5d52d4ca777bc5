/*
 * Checks spawning, ray casting, movement and collision for the garden's player on grids held in
 * memory, with no window or file. Tests start from flat_grid or the default garden, add walls with
 * fill, and step a player through update_movement with fixed time steps, so no clock is involved.
 * The expected limits rest on shared measures: a half width of 0.28, a walking speed of 4.5, a
 * jump speed of 6.7 and a gravity of 16.
 */
#include "garden_player.hpp"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace orvane::voxmere;
using orvane::vx_world::CellPos;
using orvane::vx_world::Voxels;

namespace {

// Only the foundation.
Voxels flat_grid()
{
    // 17 x 17 cells in 10 layers make 2890; the first 289 are the layer at y 0.
    Voxels grid { 1, std::vector<std::uint8_t>(2890, orvane::vx_world::empty_cell) };
    for (std::size_t i = 0; i < 289; ++i)
        grid.blocks[i] = 0;
    return grid;
}

void fill(Voxels& grid, CellPos cell)
{
    // Cells run by x, then z, then y: (2, 1, 2) is 289 + 34 + 2 = 325. There is no range check, so
    // the cell must lie in the grid.
    grid.blocks[static_cast<std::size_t>(cell.y * 289 + cell.z * 17 + cell.x)] = 2;
}

// Steps of 1/50 s until the player stands still on the ground.
void settle(GardenPlayer& player, Voxels const& grid)
{
    for (int i = 0; i < 200; ++i)
        update_movement(player, grid, {}, 0.02F);
}

TEST(SpawnPoint, StandsOnColumnEightEight)
{
    auto const garden = spawn_point(orvane::vx_world::fill_garden_grid());
    EXPECT_EQ(garden.position, glm::vec3(8.5F, 6, 8.5F));
    EXPECT_FLOAT_EQ(garden.yaw, 0.62F);
    EXPECT_FLOAT_EQ(garden.pitch, -0.72F);
    EXPECT_EQ(spawn_point(flat_grid()).position, glm::vec3(8.5F, 1, 8.5F));
}

TEST(RaycastVoxel, WalksCellsInOrderWithinReach)
{
    auto const garden = orvane::vx_world::fill_garden_grid();
    // The ray starts in cell y 7, crosses the open cell 6 and hits 5, whose top face at y 6 is
    // where the spawn stands.
    auto const down = raycast_voxel(garden, { 8.5F, 7.47F, 8.5F }, { 0, -1, 0 });
    ASSERT_TRUE(down);
    EXPECT_EQ(down->hit, (CellPos { 8, 5, 8 }));
    EXPECT_EQ(down->before, (CellPos { 8, 6, 8 }));

    auto grid = flat_grid();
    fill(grid, { 2, 1, 2 });
    // Equal distances to the next x and z boundaries: x first, so the block is entered from (1, 1, 2).
    auto const diagonal = glm::normalize(glm::vec3(1, 0, 1));
    auto const tie = raycast_voxel(grid, { 1.5F, 1.5F, 1.5F }, diagonal);
    ASSERT_TRUE(tie);
    EXPECT_EQ(tie->hit, (CellPos { 2, 1, 2 }));
    // The x step leads into (2, 1, 1), and the z step from there enters the block.
    EXPECT_EQ(tie->before, (CellPos { 2, 1, 1 }));

    auto far = flat_grid();
    fill(far, { 8, 1, 15 });
    // The distance counts to the block's near face at z 15, so these two origins put the reach
    // between 5.8 and 6.2.
    EXPECT_FALSE(raycast_voxel(far, { 8.5F, 1.5F, 8.8F }, { 0, 0, 1 })) << "6.2 units away";
    EXPECT_TRUE(raycast_voxel(far, { 8.5F, 1.5F, 9.2F }, { 0, 0, 1 })) << "5.8 units away";
    // The origin's own cell is never tested.
    EXPECT_FALSE(raycast_voxel(far, { 8.5F, 1.5F, 15.5F }, { 0, 0, 1 }));
}

TEST(Movement, SideWallsHoldThePlayerInTheGarden)
{
    auto const grid = flat_grid();
    struct Case {
        float yaw;
        int axis;
        float limit;
    };
    // Yaw 0 walks towards +z and a quarter turn towards +x. The centre stops a half width from the
    // edge: 17 - 0.28 = 16.72.
    Case const cases[] = {
        { 0, 2, 16.72F },
        { std::numbers::pi_v<float>, 2, 0.28F },
        { std::numbers::pi_v<float> / 2, 0, 16.72F },
        { 3 * std::numbers::pi_v<float> / 2, 0, 0.28F },
    };
    for (auto const& c : cases) {
        auto player = spawn_point(grid);
        player.yaw = c.yaw;
        // Ten seconds at 4.5 would cover 45 units, far more than the 8.22 to the wall.
        for (int i = 0; i < 200; ++i)
            update_movement(player, grid, { .forward = true }, 0.05F);
        EXPECT_NEAR(player.position[c.axis], c.limit, 0.01F) << c.yaw;
        EXPECT_FALSE(collides_at(grid, player.position));
    }
}

TEST(Movement, JumpsAboutOnePointFourAndOnlyFromTheGround)
{
    auto const grid = flat_grid();
    auto player = spawn_point(grid);
    settle(player, grid);
    float const ground = player.position.y;
    update_movement(player, grid, { .jump = true }, 0.01F);
    float top = player.position.y;
    for (int i = 0; i < 2000; ++i) {
        update_movement(player, grid, { .jump = true }, 0.001F); // Held in the air: no second jump.
        top = std::max(top, player.position.y);
        // Past the top; going on would let the held key jump again after landing.
        if (player.vertical_speed < 0)
            break;
    }
    // Speed squared over twice the gravity: 44.89 / 32 is about 1.40.
    EXPECT_NEAR(top - ground, 6.7F * 6.7F / 32, 0.03F);

    // A two-block wall stops a jumping walker; one block is climbed.
    for (int const height : { 1, 2 }) {
        // The wall spans all 17 columns, so the walker cannot slide round it. A jump of 1.4 clears
        // one block but not two.
        auto walled = flat_grid();
        for (int y = 1; y <= height; ++y) {
            for (int x = 0; x < 17; ++x)
                fill(walled, { x, y, 11 });
        }
        auto walker = spawn_point(walled);
        settle(walker, walled);
        for (int i = 0; i < 400; ++i)
            update_movement(walker, walled, { .forward = true, .jump = true }, 0.02F);
        if (height == 1)
            EXPECT_GT(walker.position.z, 12.0F);
        else
            EXPECT_LT(walker.position.z, 11.0F);
    }
}

TEST(Movement, FallsAtMostTwelveAndWalksDiagonallyAtFourPointFive)
{
    auto const grid = flat_grid();
    GardenPlayer falling { { 8.5F, 9, 8.5F }, 0, 0, 0 };
    // Falling 8 units under gravity 16 would reach a speed of 16 without the cap, so the cap of 12
    // does come into play.
    for (int i = 0; i < 30; ++i) {
        update_movement(falling, grid, {}, 0.05F);
        EXPECT_GE(falling.vertical_speed, -12.0F);
    }
    EXPECT_GE(falling.position.y, 1.0F);
    EXPECT_NEAR(falling.position.y, 1.0F, 0.015F);

    auto walker = spawn_point(grid);
    walker.position = { 4, 1, 4 };
    walker.yaw = 0.3F;
    settle(walker, grid);
    auto const start = walker.position;
    update_movement(walker, grid, { .forward = true, .right = true }, 0.05F);
    auto const moved = walker.position - start;
    // Two keys together must not add up: unscaled, the step would be 0.318 instead of 0.225.
    EXPECT_NEAR(std::hypot(moved.x, moved.z), 4.5F * 0.05F, 1e-4F);
}

TEST(CollidesAt, TouchingACellBoundaryIsNotInside)
{
    auto grid = flat_grid();
    fill(grid, { 5, 1, 5 });
    // The player's side lies exactly on the block's face at x 5; the next line moves it 0.01
    // inside.
    EXPECT_FALSE(collides_at(grid, { 5 - 0.28F, 1, 5.5F }));
    EXPECT_TRUE(collides_at(grid, { 5 - 0.27F, 1, 5.5F }));
    EXPECT_FALSE(collides_at(grid, { 5.5F, 2, 5.5F }));
    EXPECT_TRUE(collides_at(grid, { 5.5F, 0.99F, 5.5F }));
    // Above the top layer is open air, but the side walls go on upwards: 0.2 - 0.28 is below 0.
    EXPECT_FALSE(collides_at(grid, { 5.5F, 50, 5.5F }));
    EXPECT_TRUE(collides_at(grid, { 0.2F, 50, 5.5F }));
}

} // namespace
