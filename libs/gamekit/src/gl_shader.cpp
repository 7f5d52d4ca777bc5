/*
 * Builds GL programs from shader source and hands back the driver's log when that fails.
 * build_program compiles both stages through compile, fixes the attribute slots and links. The
 * shader objects are released on success and failure alike, so the caller owns just the returned
 * program.
 */
#include "gl_shader.hpp"

#include <epoxy/gl.h>

#include <string>

namespace orvane::gamekit {
namespace {

std::string shader_log(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the closing NUL and is 0 without a log; the minimum of one byte
    // leaves an empty string then.
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    return log.c_str();
}

Result<GLuint> compile(GLenum kind, std::string_view source)
{
    GLuint const shader = glCreateShader(kind);
    char const* text = source.data();
    // A string_view need not end in NUL, so GL is told the length.
    auto const length = static_cast<GLint>(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        auto log = shader_log(shader);
        glDeleteShader(shader);
        return fail(core::CoreError::unsupported((kind == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + log));
    }
    return shader;
}

} // namespace

Result<unsigned> build_program(std::string_view vertex_source, std::string_view fragment_source)
{
    GLuint const vertex = ORVANE_TRY(compile(GL_VERTEX_SHADER, vertex_source));
    auto fragment = compile(GL_FRAGMENT_SHADER, fragment_source);
    // Handled by hand because ORVANE_TRY would return without deleting the vertex shader.
    if (!fragment) {
        glDeleteShader(vertex);
        return fail(fragment.error());
    }
    GLuint const program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, *fragment);
    // Locations take effect at linking, so they are bound before it.
    glBindAttribLocation(program, attribute_position, "a_position");
    glBindAttribLocation(program, attribute_uv, "a_uv");
    glBindAttribLocation(program, attribute_color, "a_color");
    glLinkProgram(program);
    // A shader still attached is only marked for deletion and goes away with the program.
    glDeleteShader(vertex);
    glDeleteShader(*fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
        glGetProgramInfoLog(program, length, nullptr, log.data());
        glDeleteProgram(program);
        return fail(core::CoreError::unsupported("shader program: " + std::string(log.c_str())));
    }
    return program;
}

} // namespace orvane::gamekit
