/*
 * Checks what lies between the grid and the screen or the disk: the mesh built from open faces,
 * the turning of the view, and the choice and carrying out of an edit. The mesh and view tests
 * work on plain values. The edit test joins the parts: edit_garden finds the block in the player's
 * view, hands the changed grid to a saver callback, and takes the change over only when that
 * succeeds. Its saver writes a real file in a temporary folder, so memory and disk can be compared
 * after each outcome.
 */
#include "garden_scene.hpp"
#include "voxel_save.hpp"

#include "temp_dir.hpp"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

using namespace orvane;
using namespace orvane::voxmere;
using vx_world::CellPos;
using vx_world::Voxels;

namespace {

// Layer y 0 filled with block 0 and nine empty layers above, so that each expected face or edit
// can be worked out by hand.
Voxels flat_grid()
{
    Voxels grid { 1, std::vector<std::uint8_t>(2890, vx_world::empty_cell) };
    for (std::size_t i = 0; i < 289; ++i)
        grid.blocks[i] = 0;
    return grid;
}

TEST(BuildGardenMesh, DrawsOnlyOpenFacesInMeshesOfAtMostFifteenHundredIndices)
{
    // The flat foundation: 289 tops, 289 bottoms and 4 x 17 sides.
    auto const meshes = build_garden_mesh(flat_grid());
    std::size_t faces = 0;
    for (auto const& mesh : meshes) {
        EXPECT_LE(mesh.indices.size(), 1500U);
        // Each face has four vertices of its own and six indices, so 1500 indices hold 250 faces.
        EXPECT_EQ(mesh.vertices.size() * 6, mesh.indices.size() * 4);
        faces += mesh.indices.size() / 6;
    }
    EXPECT_EQ(faces, 289U * 2 + 4 * 17);
    // 646 faces at 250 a mesh give 250, 250 and 146.
    ASSERT_EQ(meshes.size(), 3U);
    EXPECT_EQ(meshes[0].indices.size(), 1500U);

    // The first face of cell (0, 0, 0) is -X: Slate shaded 0.77 with jitter 0.91.
    auto const& first = meshes[0].vertices[0];
    EXPECT_EQ(first.position, (std::array<float, 3> { 0, 0, 0 }));
    // The cast cuts the fraction off: red is 0.49 x 0.77 x 0.91 x 255 = 87.55, stored as 87.
    EXPECT_EQ(first.color, (std::array<std::uint8_t, 4> { static_cast<std::uint8_t>(0.49F * 0.77F * 0.91F * 255),
                                                           static_cast<std::uint8_t>(0.56F * 0.77F * 0.91F * 255),
                                                           static_cast<std::uint8_t>(0.72F * 0.77F * 0.91F * 255), 255 }));
    EXPECT_EQ(meshes[0].indices[0], 0);
    // The face's second triangle ends on its fourth vertex.
    EXPECT_EQ(meshes[0].indices[5], 3);

    Voxels const empty { 1, std::vector<std::uint8_t>(2890, vx_world::empty_cell) };
    EXPECT_TRUE(build_garden_mesh(empty).empty());
}

TEST(ViewControls, MouseAndArrowKeysTurnWithinTheirLimits)
{
    glm::vec2 last { 0, 0 };
    bool ready = false;
    // With ready false the call only notes the pointer's position, so a pointer that moved during
    // a pause does not swing the view.
    EXPECT_EQ(mouse_look_change({ 500, 300 }, last, ready), glm::vec2(0, 0)) << "first frame after a pause";
    EXPECT_TRUE(ready);
    // 1000 pixels at 0.0018 would turn by 1.8; the change is cut to a length of 0.35. Moving left
    // gives a positive x.
    auto const jump = mouse_look_change({ -500, 300 }, last, ready);
    EXPECT_NEAR(glm::length(jump), 0.35F, 1e-5F);
    EXPECT_GT(jump.x, 0);
    // Measured from -500, so the position was remembered in full although the turn was cut.
    auto const small = mouse_look_change({ -490, 300 }, last, ready);
    EXPECT_NEAR(small.x, -10 * 0.0018F, 1e-6F);

    GardenPlayer player;
    player.yaw = 0.5F;
    // Twenty steps make one second, and the keys turn by 2 radians a second: 0.5 becomes 2.5.
    for (int i = 0; i < 20; ++i)
        turn_view(player, { 0, 0 }, { .left = true }, 0.05F);
    EXPECT_NEAR(player.yaw, 2.5F, 1e-4F);

    // Yaw wraps at a full turn, about 6.283, in both directions: 6.4 becomes about 0.117, and
    // -0.05 below becomes about 6.233.
    player.yaw = 6.2F;
    turn_view(player, { 0.2F, 0 }, {}, 0.05F);
    EXPECT_NEAR(player.yaw, 6.4F - 2 * std::numbers::pi_v<float>, 1e-4F);
    player.yaw = 0.05F;
    turn_view(player, { 0, 0 }, { .right = true }, 0.05F);
    EXPECT_NEAR(player.yaw, 2 * std::numbers::pi_v<float> - 0.05F, 1e-4F);

    for (int i = 0; i < 40; ++i)
        turn_view(player, { 0, 0.35F }, { .up = true }, 0.05F);
    // Pitch is held rather than wrapped, just short of straight up at about 1.571.
    EXPECT_FLOAT_EQ(player.pitch, 1.54F);
}

TEST(OverlapsPlayer, OnlyAStrictOverlapCounts)
{
    GardenPlayer player;
    player.position = { 5.5F, 1, 5.5F };
    struct Case {
        CellPos cell;
        bool overlaps;
    };
    // The feet are at y 1 and the sides reach from 5.22 to 5.78. The head ends in cell y 2 or at
    // its top, and the cell below shares only the plane at y 1.
    Case const cases[] = {
        { { 5, 1, 5 }, true },
        { { 5, 2, 5 }, true },
        { { 5, 3, 5 }, false },
        { { 5, 0, 5 }, false },
        { { 6, 1, 5 }, false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(overlaps_player(player, c.cell), c.overlaps) << c.cell.x << "," << c.cell.y << "," << c.cell.z;
}

TEST(RequestedEdit, BreakWinsAndClicksCountOnlyInMouseMode)
{
    struct Case {
        bool x, f, left, right, mouse;
        std::optional<EditKind> edit;
    };
    // X or the left button breaks, F or the right button places. The last row mixes a key with a
    // button, and breaking still wins.
    Case const cases[] = {
        { true, true, false, false, false, EditKind::Break },
        { false, true, false, false, false, EditKind::Place },
        { false, false, true, true, true, EditKind::Break },
        { false, false, false, true, true, EditKind::Place },
        { false, false, true, true, false, std::nullopt },
        { false, true, true, false, true, EditKind::Break },
    };
    for (auto const& c : cases)
        EXPECT_EQ(requested_edit(c.x, c.f, c.left, c.right, c.mouse), c.edit) << c.x << c.f << c.left << c.right << c.mouse;
}

TEST(EditGarden, SavesBeforeTheGridChangesAndReportsEachOutcome)
{
    orvane::testing::TempDir dir;
    auto const save = dir.path() / "world.json";
    auto const saver = [&](Voxels const& grid) { return save_voxels(save, grid); };
    auto grid = flat_grid();
    // Index 433 is cell (8, 1, 8), the block the player stands on with feet at y 2.
    grid.blocks[static_cast<std::size_t>(1 * 289 + 8 * 17 + 8)] = 2;
    GardenPlayer player;
    player.position = { 8.5F, 2, 8.5F };
    player.pitch = -1.54F; // Down at the block under the feet.

    auto placing = grid;
    // The new block would go in the last open cell before the hit, (8, 2, 8), where the feet are.
    // The refusal comes before the saver runs, so no file appears.
    EXPECT_EQ(edit_garden(placing, player, EditKind::Place, 3, saver), "That block would intersect the player.");
    EXPECT_EQ(placing, grid);
    EXPECT_FALSE(std::filesystem::exists(save));

    // A folder in the save's place: the block stays, in memory and on disk.
    std::filesystem::create_directory(save);
    auto live = grid;
    auto const failed = edit_garden(live, player, EditKind::Break, 0, saver);
    // rfind from position 0 matches only at the start, so the reason after the prefix is left
    // open.
    EXPECT_EQ(failed.rfind("Could not save the edit: ", 0), 0U) << failed;
    EXPECT_EQ(live, grid);
    std::filesystem::remove(save);

    // The same edit passes once the folder is gone: the failed try left nothing behind in live.
    EXPECT_EQ(edit_garden(live, player, EditKind::Break, 0, saver), "Saved locally");
    EXPECT_EQ(vx_world::garden_block_at(live, { 8, 1, 8 }), vx_world::empty_cell);
    auto const on_disk = load_voxels(save);
    ASSERT_TRUE(on_disk);
    EXPECT_EQ(*on_disk, live);

    // With (8, 1, 8) empty, the same view now reaches the foundation at (8, 0, 8).
    EXPECT_EQ(edit_garden(live, player, EditKind::Break, 0, saver), "The foundation stays in place.");
    player.pitch = 1.54F;
    EXPECT_EQ(edit_garden(live, player, EditKind::Break, 0, saver), "No block in reach");
    // Neither refused edit touched the file.
    EXPECT_EQ(*load_voxels(save), live);
}

} // namespace
