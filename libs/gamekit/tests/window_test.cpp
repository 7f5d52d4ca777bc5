// The kit on a real X server (Xvfb with Mesa): pixels are read back from the window, keys come from xdotool.
#include <orvane/core/line_reader.hpp>
#include <orvane/core/process.hpp>
#include <orvane/gamekit/material.hpp>
#include <orvane/gamekit/texture.hpp>
#include <orvane/gamekit/window.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

namespace orvane::gamekit {
namespace {

std::array<std::uint8_t, 4> pixel(Image const& image, int x, int y)
{
    auto const at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4;
    return { image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3] };
}

std::array<std::uint8_t, 3> rgb(Image const& image, int x, int y)
{
    auto const p = pixel(image, x, y);
    return { p[0], p[1], p[2] };
}

Window open_window(WindowSettings settings)
{
    auto window = Window::open(settings);
    if (!window) {
        ADD_FAILURE() << window.error().message();
        std::abort(); // Nothing here can run without a window.
    }
    return std::move(*window);
}

void xdotool(std::vector<std::string> args)
{
    core::ProcessSpec spec;
    spec.program = ORVANE_XDOTOOL;
    spec.args = std::move(args);
    auto child = core::spawn_process(spec);
    ASSERT_TRUE(child.has_value()) << child.error().message();
    auto status = child->wait();
    ASSERT_TRUE(status.has_value() && status->success());
}

// What a helper program prints, line by line.
std::vector<std::string> output_lines(std::string program, std::vector<std::string> args)
{
    core::ProcessSpec spec;
    spec.program = std::move(program);
    spec.args = std::move(args);
    spec.stdout_mode = core::StdioMode::Pipe;
    auto child = core::spawn_process(spec);
    std::vector<std::string> lines;
    if (!child) {
        ADD_FAILURE() << child.error().message();
        return lines;
    }
    auto const out = child->take_stdout();
    EXPECT_TRUE(core::read_lines(out.get(), [&](std::string_view line) { lines.emplace_back(line); }));
    EXPECT_TRUE(child->wait());
    return lines;
}

TEST(GameWindow, HandsEveryIconSizeToTheDesktop)
{
    auto window = open_window({ .title = "kit icons", .width = 32, .height = 32,
                                .icons = { make_image(16, 16, { 1, 0, 0, 1 }), Image {}, make_image(32, 32, { 0, 1, 0, 1 }),
                                           make_image(64, 64, { 0, 0, 1, 1 }) } });
    auto const found = output_lines(ORVANE_XDOTOOL, { "search", "--sync", "--name", "^kit icons$" });
    ASSERT_FALSE(found.empty());
    std::vector<std::string> sizes;
    for (auto const& line : output_lines(ORVANE_XPROP, { "-id", found.front(), "_NET_WM_ICON" })) {
        if (auto const at = line.find("Icon ("); at != std::string::npos)
            sizes.push_back(line.substr(at));
    }
    EXPECT_EQ(sizes, (std::vector<std::string> { "Icon (16 x 16):", "Icon (32 x 32):", "Icon (64 x 64):" }));
}

TEST(GameWindow, ClearsToAColour)
{
    auto window = open_window({ .title = "kit clear", .width = 64, .height = 48 });
    EXPECT_EQ(window.width(), 64);
    EXPECT_EQ(window.height(), 48);
    window.renderer().clear({ 0.2F, 0.4F, 0.6F, 1.0F });
    auto const image = window.renderer().read_pixels();
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 48);
    for (auto const& [x, y] : { std::pair { 0, 0 }, std::pair { 63, 47 }, std::pair { 30, 20 } })
        EXPECT_EQ(rgb(image, x, y), (std::array<std::uint8_t, 3> { 51, 102, 153 }));
}

TEST(GameWindow, LetsTexturesAndMaterialsOutliveIt)
{
    std::shared_ptr<Texture> texture;
    std::shared_ptr<Material> material;
    {
        auto window = open_window({ .title = "kit lifetime", .width = 32, .height = 32 });
        auto made = Texture::from_image(make_image(4, 4, { 1, 0, 0, 1 }));
        ASSERT_TRUE(made.has_value()) << made.error().message();
        texture = *made;
        EXPECT_FALSE(Texture::from_image(Image {}).has_value());
        auto program = Material::create("attribute vec3 a_position; void main() { gl_Position = vec4(a_position, 1.0); }",
                                        "precision mediump float; void main() { gl_FragColor = vec4(1.0); }");
        ASSERT_TRUE(program.has_value()) << program.error().message();
        material = *program;
    }
    // Released with no window left: nothing may call into GL.
    texture.reset();
    material.reset();
    auto again = open_window({ .title = "kit lifetime again", .width = 32, .height = 32 });
    again.renderer().clear({ 0, 1, 0, 1 });
    EXPECT_EQ(rgb(again.renderer().read_pixels(), 5, 5), (std::array<std::uint8_t, 3> { 0, 255, 0 }));
}

TEST(GameWindow, ReportsAKeyPressedInOneFrameAndHeldWhileDown)
{
    auto window = open_window({ .title = "kit keys", .width = 64, .height = 48 });
    window.next_frame();
    xdotool({ "search", "--sync", "--name", "^kit keys$", "windowfocus", "--sync" });
    xdotool({ "keydown", "a" });
    int frames = 0;
    while (!window.key_held(Key::A)) {
        EXPECT_FALSE(window.key_pressed(Key::A));
        window.next_frame();
        ASSERT_LT(++frames, 100'000) << "the key never arrived";
    }
    EXPECT_TRUE(window.key_pressed(Key::A)) << "pressed in the frame the key went down";
    EXPECT_FALSE(window.key_held(Key::B));
    for (int i = 0; i < 5; ++i) {
        window.next_frame();
        EXPECT_TRUE(window.key_held(Key::A));
        EXPECT_FALSE(window.key_pressed(Key::A)) << "pressed in exactly one frame";
    }
    xdotool({ "keyup", "a" });
    while (window.key_held(Key::A)) {
        window.next_frame();
        ASSERT_LT(++frames, 200'000) << "the release never arrived";
        EXPECT_FALSE(window.key_pressed(Key::A));
    }
    EXPECT_FALSE(window.key_pressed(Key::A));
}

TEST(GameWindow, ReportsMouseButtonsPositionAndWheel)
{
    auto window = open_window({ .title = "kit mouse", .width = 64, .height = 48 });
    window.next_frame();
    xdotool({ "search", "--sync", "--name", "^kit mouse$", "windowfocus", "--sync", "mousemove", "--window", "%1", "20", "10" });
    int frames = 0;
    while (window.mouse_position() != glm::vec2(20, 10)) {
        window.next_frame();
        ASSERT_LT(++frames, 100'000) << "the pointer never arrived";
    }
    // A click goes down and up between two frames: pressed once.
    xdotool({ "click", "1" });
    while (!window.mouse_pressed(MouseButton::Left)) {
        window.next_frame();
        ASSERT_LT(++frames, 200'000) << "the click never arrived";
    }
    EXPECT_FALSE(window.mouse_pressed(MouseButton::Right));
    window.next_frame();
    EXPECT_FALSE(window.mouse_pressed(MouseButton::Left));
    // Button 4 is one step of the wheel up.
    xdotool({ "click", "4" });
    while (window.wheel() == 0) {
        window.next_frame();
        ASSERT_LT(++frames, 300'000) << "the wheel step never arrived";
    }
    EXPECT_EQ(window.wheel(), 1.0F);
    window.next_frame();
    EXPECT_EQ(window.wheel(), 0.0F) << "counted per frame";
}

// A game grabs the pointer on a click in the middle of a frame and draws on; a move the player makes before that
// frame ends still turns the view.
TEST(GameWindow, CountsAMoveMadeRightAfterTheGrab)
{
    auto window = open_window({ .title = "kit grab", .width = 64, .height = 48 });
    window.next_frame();
    xdotool({ "search", "--sync", "--name", "^kit grab$", "windowfocus", "--sync", "mousemove", "--window", "%1", "20", "10" });
    int frames = 0;
    while (window.mouse_position() != glm::vec2(20, 10)) {
        window.next_frame();
        ASSERT_LT(++frames, 100'000) << "the pointer never arrived";
    }
    window.set_cursor_grabbed(true);
    auto const grabbed_at = window.mouse_position();
    // --sync: the X server has moved the pointer, so the next frame's events hold the move.
    xdotool({ "mousemove_relative", "--sync", "0", "12" });
    for (int after = 0; window.mouse_position() == grabbed_at; ++after) {
        window.next_frame();
        ASSERT_LT(after, 10'000) << "the move was lost";
    }
    EXPECT_EQ(window.mouse_position().x, grabbed_at.x);
    EXPECT_GT(window.mouse_position().y, grabbed_at.y);
    window.set_cursor_grabbed(false);
}

TEST(GameWindow, DrawsWithAMaterialAndReportsShaderErrors)
{
    auto window = open_window({ .title = "kit material", .width = 64, .height = 48 });
    constexpr std::string_view vertex = R"(
attribute vec3 a_position;
uniform mat4 u_mvp;
void main() { gl_Position = u_mvp * vec4(a_position, 1.0); }
)";
    constexpr std::string_view fragment = R"(
precision mediump float;
uniform vec3 u_tint;
uniform float u_alpha;
void main() { gl_FragColor = vec4(u_tint, u_alpha); }
)";
    auto material = Material::create(vertex, fragment);
    ASSERT_TRUE(material.has_value()) << material.error().message();
    (*material)->set_uniform("u_tint", glm::vec3(0, 1, 0.5F));
    (*material)->set_uniform("u_alpha", 1.0F);
    (*material)->set_uniform("u_missing", 3.0F); // Ignored, like any name the program lacks.
    auto& renderer = window.renderer();
    renderer.clear({ 0, 0, 0, 1 });
    renderer.set_material(*material);
    renderer.draw_rectangle({ 0, 0, 32, 48 }, { 1, 1, 1, 1 });
    renderer.reset_material();
    renderer.draw_rectangle({ 32, 0, 32, 48 }, { 1, 0, 0, 1 });
    auto const image = renderer.read_pixels();
    EXPECT_EQ(rgb(image, 10, 10), (std::array<std::uint8_t, 3> { 0, 255, 128 }));
    EXPECT_EQ(rgb(image, 50, 10), (std::array<std::uint8_t, 3> { 255, 0, 0 }));

    auto broken = Material::create(vertex, "void main() { gl_FragColor = undefined_thing; }");
    ASSERT_FALSE(broken.has_value());
    EXPECT_NE(broken.error().message().find("fragment shader"), std::string::npos);
}

TEST(GameWindow, DrawsAFortyThousandVertexMeshInOneCall)
{
    auto window = open_window({ .title = "kit mesh",
                                .width = 200,
                                .height = 100,
                                .max_batch_vertices = 60'000,
                                .max_batch_indices = 90'000 });
    // 10,000 quads tiling the window, 100 x 100 cells of 2 x 1 pixels.
    Mesh mesh;
    for (int row = 0; row < 100; ++row) {
        for (int column = 0; column < 100; ++column) {
            auto const base = static_cast<std::uint16_t>(mesh.vertices.size());
            auto const x = static_cast<float>(column * 2);
            auto const y = static_cast<float>(row);
            for (auto const& [dx, dy] : { std::pair { 0.0F, 0.0F }, std::pair { 2.0F, 0.0F }, std::pair { 2.0F, 1.0F }, std::pair { 0.0F, 1.0F } }) {
                Vertex vertex;
                vertex.position = { x + dx, y + dy, 0 };
                vertex.color = { static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row), 200, 255 };
                mesh.vertices.push_back(vertex);
            }
            for (std::uint16_t const offset : { 0, 1, 2, 0, 2, 3 })
                mesh.indices.push_back(static_cast<std::uint16_t>(base + offset));
        }
    }
    ASSERT_EQ(mesh.vertices.size(), 40'000U);
    window.renderer().clear({ 0, 0, 0, 1 });
    window.renderer().draw_mesh(mesh);
    window.renderer().flush();
    EXPECT_EQ(window.renderer().draw_calls(), 1U);
    auto const image = window.renderer().read_pixels();
    EXPECT_EQ(rgb(image, 1, 0), (std::array<std::uint8_t, 3> { 0, 0, 200 }));
    EXPECT_EQ(rgb(image, 199, 99), (std::array<std::uint8_t, 3> { 99, 99, 200 }));
    EXPECT_EQ(rgb(image, 101, 40), (std::array<std::uint8_t, 3> { 50, 40, 200 }));
    window.next_frame();
    EXPECT_EQ(window.renderer().draw_calls(), 0U) << "counted per frame";
}

TEST(GameWindow, MapsKnownPointsToTheirPixels)
{
    auto window = open_window({ .title = "kit camera", .width = 200, .height = 100 });
    auto& renderer = window.renderer();
    renderer.clear({ 0, 0, 0, 1 });
    // Seen from (0, 0, 5) with a 90-degree vertical view, (1, 0.5, 0) lies at normalised (0.1, 0.1): pixel
    // (110, 45) of a 200 x 100 window.
    renderer.begin_3d({ .position = { 0, 0, 5 }, .target = { 0, 0, 0 }, .up = { 0, 1, 0 }, .fov_y_degrees = 90 });
    Mesh marker;
    float const r = 0.05F;
    for (auto const& [dx, dy] : { std::pair { -r, -r }, std::pair { r, -r }, std::pair { r, r }, std::pair { -r, r } }) {
        Vertex vertex;
        vertex.position = { 1 + dx, 0.5F + dy, 0 };
        vertex.color = { 255, 0, 0, 255 };
        marker.vertices.push_back(vertex);
    }
    marker.indices = { 0, 1, 2, 0, 2, 3 };
    renderer.draw_mesh(marker);
    renderer.end_3d();
    // Screen mode: logical pixels from the top left.
    renderer.draw_rectangle({ 10, 20, 1, 1 }, { 0, 1, 0, 1 });
    renderer.draw_line({ 150, 80 }, { 190, 80 }, 2, { 0, 0, 1, 1 });
    auto const image = renderer.read_pixels();
    EXPECT_EQ(rgb(image, 110, 45), (std::array<std::uint8_t, 3> { 255, 0, 0 }));
    EXPECT_EQ(rgb(image, 100, 50), (std::array<std::uint8_t, 3> { 0, 0, 0 }));
    EXPECT_EQ(rgb(image, 110, 55), (std::array<std::uint8_t, 3> { 0, 0, 0 })) << "y grows upward in the world";
    EXPECT_EQ(rgb(image, 10, 20), (std::array<std::uint8_t, 3> { 0, 255, 0 }));
    EXPECT_EQ(rgb(image, 11, 20), (std::array<std::uint8_t, 3> { 0, 0, 0 }));
    EXPECT_EQ(rgb(image, 170, 80), (std::array<std::uint8_t, 3> { 0, 0, 255 }));
}

TEST(GameWindow, DrawsAndMeasuresText)
{
    auto window = open_window({ .title = "kit text", .width = 200, .height = 60 });
    auto& renderer = window.renderer();
    float const one = renderer.measure_text("Tarrow", 20);
    EXPECT_GT(one, 40.0F);
    EXPECT_LT(one, 100.0F);
    EXPECT_FLOAT_EQ(renderer.measure_text("TarrowTarrow", 20), 2 * one);
    EXPECT_FLOAT_EQ(renderer.measure_text("Tarrow", 40), 2 * one) << "glyphs scale with the size";
    EXPECT_EQ(renderer.measure_text("", 20), 0.0F);
    EXPECT_GT(renderer.measure_text("\xff broken", 20), 0.0F) << "broken UTF-8 draws a replacement";

    renderer.clear({ 0, 0, 0, 1 });
    renderer.draw_text("Tarrow", { 10, 40 }, 20, { 1, 1, 1, 1 });
    auto const image = renderer.read_pixels();
    int lit = 0;
    int lit_outside = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 200; ++x) {
            bool const on = rgb(image, x, y)[0] > 128;
            bool const inside = x >= 10 && x <= 10 + static_cast<int>(one) + 1 && y >= 20 && y <= 45;
            lit += on && inside ? 1 : 0;
            lit_outside += on && !inside ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 50);
    EXPECT_EQ(lit_outside, 0);
}


TEST(GameWindow, DrawsUntexturedShapes)
{
    auto window = open_window({ .title = "kit shapes", .width = 200, .height = 100 });
    auto& renderer = window.renderer();
    renderer.clear({ 0, 0, 0, 1 });
    renderer.draw_disc({ 30, 30 }, 10, 20, { 1, 0, 0, 1 });
    renderer.draw_triangle({ 60, 10 }, { 90, 10 }, { 60, 40 }, { 0, 1, 0, 1 });
    // Seen from (0, 0, 5) with a 90-degree view: x = 0..1 on the plane z = 0 spans pixels 100..110.
    renderer.begin_3d({ .position = { 0, 0, 5 }, .target = { 0, 0, 0 }, .up = { 0, 1, 0 }, .fov_y_degrees = 90 });
    renderer.draw_box({ 2, 0, 0 }, { 1, 1, 1 }, { 0, 0, 1, 1 });
    renderer.draw_sphere({ -2, 0, 0 }, 0.5F, 8, 8, { 1, 1, 0, 1 });
    renderer.end_3d();
    auto const image = renderer.read_pixels();
    struct Case {
        int x;
        int y;
        std::array<std::uint8_t, 3> colour;
    };
    Case const cases[] = {
        { 30, 30, { 255, 0, 0 } }, { 37, 30, { 255, 0, 0 } }, { 30, 42, { 0, 0, 0 } }, { 22, 22, { 0, 0, 0 } },
        { 62, 12, { 0, 255, 0 } }, { 85, 35, { 0, 0, 0 } },
        { 120, 50, { 0, 0, 255 } }, { 80, 50, { 255, 255, 0 } }, { 100, 50, { 0, 0, 0 } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(rgb(image, c.x, c.y), c.colour) << c.x << "," << c.y;
}

} // namespace
} // namespace orvane::gamekit
