/*
 * Owns a linked program and the uniform values waiting for it. set_uniform only records a value
 * under its location; apply_uniforms sends the recorded ones to GL when the renderer draws.
 */
#include <orvane/gamekit/material.hpp>

#include "gl_context.hpp"
#include "gl_shader.hpp"

#include <epoxy/gl.h>

namespace orvane::gamekit {

Result<std::shared_ptr<Material>> Material::create(std::string_view vertex_source, std::string_view fragment_source,
                                                   Pipeline pipeline)
{
    auto const program = ORVANE_TRY(build_program(vertex_source, fragment_source));
    return std::shared_ptr<Material>(new Material(program, pipeline));
}

Material::~Material()
{
    if (gl_context_alive())
        glDeleteProgram(m_program);
}

int Material::location(std::string_view name)
{
    std::string key(name);
    // Misses are cached too: a name the program lacks stays at -1, and set_uniform then ignores
    // it.
    if (auto const found = m_locations.find(key); found != m_locations.end())
        return found->second;
    int const at = glGetUniformLocation(m_program, key.c_str());
    m_locations.emplace(std::move(key), at);
    return at;
}

void Material::set_uniform(std::string_view name, float value)
{
    if (int const at = location(name); at >= 0)
        m_pending[at] = { 1, glm::vec3(value, 0, 0) };
}

void Material::set_uniform(std::string_view name, glm::vec3 value)
{
    if (int const at = location(name); at >= 0)
        m_pending[at] = { 3, value };
}

// The program must already be in use, since glUniform calls act on the current one.
void Material::apply_uniforms()
{
    for (auto const& [at, pending] : m_pending) {
        if (pending.components == 1)
            glUniform1f(at, pending.value.x);
        else
            glUniform3f(at, pending.value.x, pending.value.y, pending.value.z);
    }
    // GL keeps uniform values in the program, so each is sent once and holds until it is set
    // again.
    m_pending.clear();
}

} // namespace orvane::gamekit
