// A shader program with its pipeline settings. Vertex shaders read the kit's attributes `a_position` (vec3),
// `a_uv` (vec2) and `a_color` (vec4) and the uniform `u_mvp` (mat4); fragment shaders may sample `u_texture`
// (white where nothing is bound). GLSL ES 1.00. Game thread, while the window is open.
#pragma once

#include <orvane/core/result.hpp>

#include <glm/vec3.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orvane::gamekit {

struct Pipeline {
    bool blend_alpha = true; // Source alpha, one minus source alpha.
    bool depth_test = true;  // Less-or-equal, in 3-D mode only.
    bool depth_write = true;
};

class Material {
public:
    // Unsupported with the compiler's or linker's log when the sources do not build.
    [[nodiscard]] static Result<std::shared_ptr<Material>> create(std::string_view vertex_source,
                                                                  std::string_view fragment_source,
                                                                  Pipeline pipeline = {});
    Material(Material const&) = delete;
    Material& operator=(Material const&) = delete;
    ~Material();

    // Unknown names are ignored, as GL ignores location -1. Takes effect from the next draw.
    void set_uniform(std::string_view name, float value);
    void set_uniform(std::string_view name, glm::vec3 value);

    [[nodiscard]] Pipeline pipeline() const { return m_pipeline; }
    [[nodiscard]] unsigned program() const { return m_program; }
    // Uploads the values set since the last draw; the program must be in use.
    void apply_uniforms();

private:
    Material(unsigned program, Pipeline pipeline) : m_program(program), m_pipeline(pipeline) { }
    int location(std::string_view name);

    struct Pending {
        int components = 0;
        glm::vec3 value {};
    };
    unsigned m_program;
    Pipeline m_pipeline;
    std::unordered_map<std::string, int> m_locations;
    std::unordered_map<int, Pending> m_pending;
};

} // namespace orvane::gamekit
