// Draws into the window: clearing, a 2-D screen mode (logical pixels, origin top left, y down) and a 3-D camera
// mode, meshes, rectangles, lines, textures and text in the built-in DejaVu Sans. Everything goes through one
// batcher that submits a draw call only when the texture, the primitive, the material or the capacity changes.
// Game thread only, while the window is open.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/gamekit/camera.hpp>
#include <orvane/gamekit/image.hpp>
#include <orvane/gamekit/mesh.hpp>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <memory>
#include <string_view>

namespace orvane::gamekit {

class Material;
class Texture;

struct Rect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

class Renderer {
public:
    Renderer(Renderer const&) = delete;
    Renderer& operator=(Renderer const&) = delete;
    ~Renderer();

    // Clears colour and depth of the whole window.
    void clear(ColorF color);

    // Until end_3d, positions are world coordinates seen through the camera, with the material's depth settings.
    void begin_3d(Camera3D const& camera);
    void end_3d();

    // Later draws use this material (nothing: the kit's default).
    void set_material(std::shared_ptr<Material> material);
    void reset_material();

    // A mesh of up to the batch capacity is one draw call with whatever was batched before it in the same state.
    void draw_mesh(Mesh const& mesh);
    void draw_rectangle(Rect rect, ColorF color);
    void draw_rectangle_lines(Rect rect, float thickness, ColorF color);
    void draw_line(glm::vec2 from, glm::vec2 to, float thickness, ColorF color);
    void draw_line_3d(glm::vec3 from, glm::vec3 to, ColorF color);
    // Untextured shapes: a triangle and a disc as a `sides`-gon in the 2-D mode; a sphere of `rings` x `slices`
    // quads, the twelve edges of a cube and a filled box in the 3-D mode.
    void draw_triangle(glm::vec2 a, glm::vec2 b, glm::vec2 c, ColorF color);
    void draw_disc(glm::vec2 center, float radius, int sides, ColorF color);
    void draw_sphere(glm::vec3 center, float radius, int rings, int slices, ColorF color);
    void draw_cube_wires(glm::vec3 center, float size, ColorF color);
    void draw_box(glm::vec3 center, glm::vec3 size, ColorF color);
    // The `source` rectangle of the texture (in texels) stretched over `destination`, tinted.
    void draw_texture(Texture const& texture, Rect source, Rect destination, ColorF tint);
    // `position` is the left end of the baseline; `size` the font size in pixels. UTF-8; unknown characters
    // draw as "?".
    void draw_text(std::string_view text, glm::vec2 position, float size, ColorF color);
    [[nodiscard]] float measure_text(std::string_view text, float size);

    // Submits what is batched. The window does this at the end of every frame.
    void flush();
    // Draw calls submitted since the frame began.
    [[nodiscard]] std::size_t draw_calls() const;
    // The window's pixels as drawn so far this frame, rows top to bottom.
    [[nodiscard]] Image read_pixels();

private:
    friend class Window;
    struct State;
    explicit Renderer(std::unique_ptr<State> state);
    static Result<std::unique_ptr<Renderer>> create(std::size_t max_vertices, std::size_t max_indices);
    void begin_frame(int logical_width, int logical_height, int framebuffer_width, int framebuffer_height);

    std::unique_ptr<State> m_state;
};

} // namespace orvane::gamekit
