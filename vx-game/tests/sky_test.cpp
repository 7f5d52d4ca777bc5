// The fog material, the sky quad and the clouds on a real X server (Xvfb with Mesa): pixels read back.
#include <orvane/tarrow/sky.hpp>

#include <orvane/gamekit/mesh.hpp>
#include <orvane/gamekit/window.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

namespace orvane::tarrow {
namespace {

// Reads the pixel at (width / 2, height / 2) and drops its alpha. Pixels are stored row by row,
// four bytes each, so in a 64 x 64 image the index is (32 * 64 + 32) * 4 = 8320.
std::array<int, 3> centre_rgb(gamekit::Image const& image)
{
    auto const i = (static_cast<std::size_t>(image.height / 2) * static_cast<std::size_t>(image.width)
                    + static_cast<std::size_t>(image.width / 2)) * 4;
    return { image.pixels[i], image.pixels[i + 1], image.pixels[i + 2] };
}

// Allows each channel to be off by 3, because blending on the graphics side and rounding to bytes
// need not land on the exact value. The label tells apart the several walls checked in one test.
void expect_near(std::array<int, 3> got, std::array<int, 3> expected, std::string const& what)
{
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(got[c], expected[c], 3) << what << " channel " << c;
}

gamekit::Window open_window()
{
    auto window = gamekit::Window::open({ .title = "tarrow sky", .width = 64, .height = 64, .samples = 0 });
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
    // first and the abort then ends the whole test program.
    if (!window) {
        ADD_FAILURE() << window.error().message();
        std::abort();
    }
    return std::move(*window);
}

gamekit::Camera3D camera_looking(glm::vec3 direction)
{
    gamekit::Camera3D camera;
    camera.position = { 0, 0, 0 };
    camera.target = direction;
    // Looking straight up or down, the usual up vector (0, 1, 0) would be parallel to the view
    // direction and give no valid camera axes, so z takes its place.
    camera.up = direction.y != 0 && direction.x == 0 && direction.z == 0 ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    camera.far_plane = 420;
    return camera;
}

// A red wall facing the camera, `distance` ahead along -z, drawn through the fog.
std::array<int, 3> fogged_wall(gamekit::Window& window, FogRenderer const& fog, float distance)
{
    auto& r = window.renderer();
    r.clear({ 0, 0, 0, 1 });
    r.begin_3d(camera_looking({ 0, 0, -1 }));
    // The fog has to be set before the wall is drawn, with the same origin as the camera. It is
    // reset before the 3D pass ends, so that later drawing does not inherit it.
    set_fog_uniforms(r, fog, { 0, 0, 0 });
    gamekit::Mesh wall;
    // Only the centre pixel is read, so the wall has to cover the view axis but need not fill the
    // view.
    for (auto [x, y] : { std::pair { -50.0F, -50.0F }, std::pair { 50.0F, -50.0F }, std::pair { 50.0F, 50.0F }, std::pair { -50.0F, 50.0F } }) {
        gamekit::Vertex v;
        v.position = { x, y, -distance };
        v.color = { 255, 0, 0, 255 };
        wall.vertices.push_back(v);
    }
    wall.indices = { 0, 1, 2, 0, 2, 3 };
    r.draw_mesh(wall);
    r.reset_material();
    r.end_3d();
    return centre_rgb(r.read_pixels());
}

TEST(Fog, BlendsFromStartToEnd)
{
    auto window = open_window();
    // With fog from 65 to 100, a wall at 60 keeps its red. At 82.5 the share is 17.5 / 35 = 0.5,
    // giving (255 + 194) / 2, 219 / 2 and 247 / 2. At 110 the share stops at 1, so only the fog
    // colour remains.
    auto const fog = create_fog_material(65, 100);
    ASSERT_NE(fog.material, nullptr);
    expect_near(fogged_wall(window, fog, 60), { 255, 0, 0 }, "60");
    expect_near(fogged_wall(window, fog, 82.5F), { 224, 110, 124 }, "82.5"); // Halfway to the fog colour.
    expect_near(fogged_wall(window, fog, 110), { 194, 219, 247 }, "110");

    // Start and end together: a hard edge, never a division by zero.
    auto const edge = create_fog_material(80, 80);
    ASSERT_NE(edge.material, nullptr);
    expect_near(fogged_wall(window, edge, 79), { 255, 0, 0 }, "before the edge");
    expect_near(fogged_wall(window, edge, 81), { 194, 219, 247 }, "past the edge");
}

TEST(Fog, ABrokenShaderLeavesNoMaterialAndSaysWhy)
{
    auto window = open_window();
    ::testing::internal::CaptureStderr();
    auto const fog = create_fog_material(65, 100, "this is not a shader");
    auto const printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(fog.material, nullptr);
    // Searching backwards from position 0 makes this a starts-with check. The text after the
    // prefix is left open, since shader compiler messages differ between drivers.
    EXPECT_EQ(printed.rfind("Tarrow fog shader unavailable, using the prototype sky: ", 0), 0U) << printed;
    EXPECT_EQ(printed.back(), '\n');
    // Without the material the uniforms change nothing: the world draws with the default material.
    auto& r = window.renderer();
    set_fog_uniforms(r, fog, { 0, 0, 0 });
    // This wall uses a second, valid material whose fog starts at 1000. At 110 the fog share is
    // still 0, so the red must come through unchanged.
    expect_near(fogged_wall(window, create_fog_material(1000, 2000), 110), { 255, 0, 0 }, "unfogged");
}

TEST(Sky, BlendsLowerToUpperInEveryDirection)
{
    auto window = open_window();
    auto& r = window.renderer();
    for (auto const look : { glm::vec3(0, 0, -1), glm::vec3(0, 1, 0), glm::vec3(0, -1, 0) }) {
        // Black is far from the expected colour, so a sky quad that misses the centre of the view
        // fails the check.
        r.clear({ 0, 0, 0, 1 });
        r.begin_3d(camera_looking(look));
        draw_sky(r, { 0, 0, 0 }, look, 1);
        r.end_3d();
        // The middle of the view is halfway between the lower and upper sky colours.
        expect_near(centre_rgb(r.read_pixels()), { 133, 177, 239 }, "sky");
    }
}

TEST(Clouds, OneCellInFiveIsClearAndACloudKeepsItsShapeAsItDrifts)
{
    // One cell is pinned as clear. The loop below then covers 40 x 40 = 1600 cells; one in five
    // would be 320 clear ones, and the bounds accept 161 to 479.
    EXPECT_FALSE(cloud_in_cell(0, 0, 0).has_value());
    int clear = 0;
    for (int gx = -20; gx < 20; ++gx) {
        for (int gz = -20; gz < 20; ++gz) {
            auto const still = cloud_in_cell(gx, gz, 0);
            auto const moved = cloud_in_cell(gx, gz, 30);
            // The third argument only shifts a cloud along x. Whether a cell has a cloud must not
            // depend on it, and this has to hold before both values are dereferenced below.
            ASSERT_EQ(still.has_value(), moved.has_value());
            if (!still) {
                ++clear;
                continue;
            }
            EXPECT_EQ(still->size, moved->size);
            EXPECT_FLOAT_EQ(moved->centre.x - still->centre.x, 30);
            EXPECT_GE(still->size.x, 22);
            EXPECT_LE(still->size.x, 32);
            EXPECT_FLOAT_EQ(still->centre.y, 120);
        }
    }
    EXPECT_GT(clear, 1600 / 10);
    EXPECT_LT(clear, 1600 * 3 / 10);
}

} // namespace
} // namespace orvane::tarrow
