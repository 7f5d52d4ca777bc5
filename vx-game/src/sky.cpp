/*
 * Draws the backdrop of the world: a sky gradient, drifting clouds and a distance fog material.
 * The sky is one quad rebuilt from the eye and look direction on each call, and the clouds come
 * from a hash of their grid cell, so neither keeps state between frames. Fog is optional:
 * create_fog_material hands back a null material when the shader fails, and set_fog_uniforms then
 * does nothing.
 */
#include <orvane/tarrow/player.hpp>
#include <orvane/tarrow/sky.hpp>

#include <orvane/gamekit/material.hpp>
#include <orvane/gamekit/mesh.hpp>
#include <orvane/gamekit/renderer.hpp>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvane::tarrow {
namespace {

// The same a_position is projected by u_mvp and passed on as world_pos, so meshes drawn with this
// shader need vertices already in world coordinates for the fog distance to be right.
constexpr std::string_view fog_vertex = R"(#version 100
attribute vec3 a_position;
attribute vec2 a_uv;
attribute vec4 a_color;
uniform mat4 u_mvp;
varying vec2 uv;
varying vec4 vcolor;
varying vec3 world_pos;
void main() {
    uv = a_uv;
    vcolor = a_color;
    world_pos = a_position;
    gl_Position = u_mvp * vec4(a_position, 1.0);
}
)";

// The fog share rises linearly from 0 at fog_start to 1 at fog_end, and the 0.001 floor avoids
// dividing by zero when the two are equal. The uniform names are repeated as strings in
// set_fog_uniforms.
constexpr std::string_view fog_fragment = R"(#version 100
precision mediump float;
uniform sampler2D u_texture;
uniform vec3 camera_pos;
uniform vec3 fog_color;
uniform float fog_start;
uniform float fog_end;
varying vec2 uv;
varying vec4 vcolor;
varying vec3 world_pos;
void main() {
    vec4 sample = texture2D(u_texture, uv);
    vec3 rgb = sample.rgb * vcolor.rgb;
    float d = distance(world_pos, camera_pos);
    float f = clamp((d - fog_start) / max(fog_end - fog_start, 0.001), 0.0, 1.0);
    gl_FragColor = vec4(mix(rgb, fog_color, f), sample.a * vcolor.a);
}
)";

constexpr float sky_distance = 320;
constexpr float sky_half_height = 268.8797F; // 1.2 x the view's half height at 320 for 70 degrees.
constexpr std::array<std::uint8_t, 4> lower_sky { 193, 219, 247, 255 };
constexpr std::array<std::uint8_t, 4> upper_sky { 73, 135, 232, 255 };

// A zero, infinite or NaN length gives the zero vector, so no NaN reaches the vertices from the
// division.
glm::vec3 normalised_or_zero(glm::vec3 v)
{
    float const length = glm::length(v);
    return length > 0 && std::isfinite(length) ? v / length : glm::vec3(0);
}

} // namespace

std::string_view fog_fragment_source()
{
    return fog_fragment;
}

// fragment_source is linked with fog_vertex, so it has to take the varyings uv, vcolor and
// world_pos. A failure is logged and not returned as an error; callers see it as a null material.
FogRenderer create_fog_material(float start, float end, std::string_view fragment_source)
{
    FogRenderer fog { .material = nullptr, .start = start, .end = end };
    auto material = gamekit::Material::create(fog_vertex, fragment_source,
                                              { .blend_alpha = true, .depth_test = true, .depth_write = true });
    if (!material) {
        std::fprintf(stderr, "Tarrow fog shader unavailable, using the prototype sky: %s\n",
                     material.error().message().c_str());
        return fog;
    }
    fog.material = *material;
    return fog;
}

void set_fog_uniforms(gamekit::Renderer& renderer, FogRenderer const& fog, glm::vec3 eye)
{
    if (!fog.material)
        return;
    fog.material->set_uniform("camera_pos", eye);
    fog.material->set_uniform("fog_color", fog_colour);
    fog.material->set_uniform("fog_start", fog.start);
    fog.material->set_uniform("fog_end", fog.end);
    renderer.set_material(fog.material);
}

void draw_sky(gamekit::Renderer& renderer, glm::vec3 eye, glm::vec3 look, float aspect)
{
    aspect = std::max(aspect, 0.1F);
    auto const f = normalised_or_zero(look);
    // This is the cross product of f with the up axis: looking along -z, f = (0, 0, -1) gives r =
    // (1, 0, 0). It shrinks to nothing as the view nears vertical, hence the fallback below.
    glm::vec3 r(-f.z, 0, f.x);
    if (glm::dot(r, r) < 0.0001F)
        r = { 1, 0, 0 }; // Straight up or down.
    r = glm::normalize(r);
    // The quad's up follows the view and not the world, so the gradient tilts with the camera and
    // keeps filling the screen.
    auto const u = normalised_or_zero(glm::cross(r, f)) * sky_half_height;
    auto const w = r * aspect * sky_half_height;
    auto const c = eye + f * sky_distance;
    gamekit::Mesh quad;
    auto vertex = [](glm::vec3 p, float s, float t, std::array<std::uint8_t, 4> colour) {
        gamekit::Vertex v;
        v.position = { p.x, p.y, p.z };
        v.uv = { s, t };
        v.color = colour;
        return v;
    };
    // The two lower corners share one colour and the two upper corners the other, so interpolation
    // across the quad makes the gradient.
    quad.vertices = { vertex(c - w - u, 0, 0, lower_sky), vertex(c + w - u, 1, 0, lower_sky),
                      vertex(c + w + u, 1, 1, upper_sky), vertex(c - w + u, 0, 1, upper_sky) };
    quad.indices = { 0, 1, 2, 0, 2, 3 };
    renderer.draw_mesh(quad);
}

// The result depends only on the cell and the drift, so a cloud keeps its shape and its place in
// the cell from frame to frame. About one cell in five is empty; cell (0, 0) hashes to 0 and is
// one of them.
std::optional<CloudBox> cloud_in_cell(std::int32_t gx, std::int32_t gz, float drift)
{
    std::uint32_t h = (static_cast<std::uint32_t>(gx) * 73856093U) ^ (static_cast<std::uint32_t>(gz) * 19349663U);
    h ^= h >> 13;
    h *= 1274126177U;
    if (h % 5 == 0)
        return std::nullopt;
    // Widths are whole numbers from 22 to 32, and the depth is 0.6 of that, 13.2 to 19.2. The
    // centre is shifted by 0 to 12 within its 48-unit cell on each axis.
    float const s = static_cast<float>(h % 11 + 22);
    return CloudBox { { static_cast<float>(gx) * 48 + drift + static_cast<float>(h % 13), 120,
                        static_cast<float>(gz) * 48 + static_cast<float>((h >> 8) % 13) },
                      { s, 1.5F, s * 0.6F } };
}

void draw_clouds(gamekit::Renderer& renderer, glm::vec3 eye, float seconds)
{
    float const drift = seconds * 1.5F;
    // Drift is taken off here because cloud_in_cell adds it back. With the eye at x = 100 and a
    // drift of 30, 70 / 48 selects cell 1, whose origin now lies at 48 + 30 = 78.
    auto const gx0 = floor_cell((eye.x - drift) / 48);
    auto const gz0 = floor_cell(eye.z / 48);
    // Covers 9 by 9 cells centred on the eye's own.
    for (std::int64_t dx = -4; dx <= 4; ++dx) {
        for (std::int64_t dz = -4; dz <= 4; ++dz) {
            // Wrapping 32-bit arithmetic: the grid's far edge never overflows into undefined behaviour.
            auto const gx = static_cast<std::uint32_t>(gx0) + static_cast<std::uint32_t>(dx);
            auto const gz = static_cast<std::uint32_t>(gz0) + static_cast<std::uint32_t>(dz);
            if (auto const cloud = cloud_in_cell(static_cast<std::int32_t>(gx), static_cast<std::int32_t>(gz), drift))
                renderer.draw_box(cloud->centre, cloud->size, { 1, 1, 1, 0.38F });
        }
    }
}

} // namespace orvane::tarrow
