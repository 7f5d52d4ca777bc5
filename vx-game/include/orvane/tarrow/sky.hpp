// The sky of Voxmere Tarrow's fog mode: a distance fog on the terrain (a shader material), a gradient sky quad in
// front of the camera and a layer of drifting cloud boxes. Without the fog material the game keeps the flat sky.
// Game thread, while the window is open.
#pragma once

#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace orvane::gamekit {
class Material;
class Renderer;
} // namespace orvane::gamekit

namespace orvane::tarrow {

struct FogRenderer {
    std::shared_ptr<gamekit::Material> material; // Empty when the shader did not build.
    float start = 65;
    float end = 100;
};

inline constexpr glm::vec3 fog_colour { 0.76F, 0.86F, 0.97F };
inline constexpr glm::vec3 sun_offset { 108.4015F, 222.9974F, 130.0818F };

[[nodiscard]] std::string_view fog_fragment_source();
// Builds the fog material from `fragment_source`; on failure prints why on the error stream and keeps none.
[[nodiscard]] FogRenderer create_fog_material(float start, float end,
                                              std::string_view fragment_source = fog_fragment_source());
// Sets the fog's uniforms for `eye` and makes the material current; nothing without a material.
void set_fog_uniforms(gamekit::Renderer& renderer, FogRenderer const& fog, glm::vec3 eye);
// One quad 320 ahead of the eye, from the lower sky colour at the bottom of the view to the upper at the top.
void draw_sky(gamekit::Renderer& renderer, glm::vec3 eye, glm::vec3 look, float aspect);
struct CloudBox {
    glm::vec3 centre;
    glm::vec3 size;
};

// The cloud of grid cell (gx, gz) after `drift` units of drift, or nothing for one cell in five.
[[nodiscard]] std::optional<CloudBox> cloud_in_cell(std::int32_t gx, std::int32_t gz, float drift);
// Cloud boxes over the 9 x 9 cells of 48 around the eye, drifting along +x at 1.5 per second.
void draw_clouds(gamekit::Renderer& renderer, glm::vec3 eye, float seconds);

} // namespace orvane::tarrow
