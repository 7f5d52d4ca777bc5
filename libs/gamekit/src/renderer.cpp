/*
 * Collects shapes, meshes and text into one vertex and index queue and draws it in as few GL calls
 * as it can. Draw methods append through prepare, which flushes when the primitive or texture
 * changes or the queue is full; changes of material or of 3D mode flush as well. flush picks the
 * program and matrix, uploads the queue and empties it. A frame starts with begin_frame, 3D
 * drawing sits between begin_3d and end_3d, and a final flush sends what is left.
 */
#include <orvane/gamekit/material.hpp>
#include <orvane/gamekit/renderer.hpp>
#include <orvane/gamekit/texture.hpp>

#include "font.hpp"
#include "gl_shader.hpp"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <map>

namespace orvane::gamekit {
namespace {

// A material's own shaders meet the renderer through these names: the attributes are bound by name
// when linking, and flush looks up u_mvp and u_texture.
constexpr std::string_view default_vertex_shader = R"(
attribute vec3 a_position;
attribute vec2 a_uv;
attribute vec4 a_color;
uniform mat4 u_mvp;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = u_mvp * vec4(a_position, 1.0);
}
)";

constexpr std::string_view default_fragment_shader = R"(
precision mediump float;
varying vec2 v_uv;
varying vec4 v_color;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = texture2D(u_texture, v_uv) * v_color;
}
)";

// 16-bit indices address at most this many vertices in one call.
constexpr std::size_t max_addressable_vertices = 65'536;

std::array<std::uint8_t, 4> color_bytes(ColorF color)
{
    return { channel_byte(color.r), channel_byte(color.g), channel_byte(color.b), channel_byte(color.a) };
}

} // namespace

// The queue and the GL objects that draw it. primitive, texture, material and in_3d hold for the
// whole queue, not for a single shape: flush reads them once for everything queued.
struct Renderer::State {
    std::size_t max_vertices = 0;
    std::size_t max_indices = 0;
    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> indices;
    GLenum primitive = GL_TRIANGLES;
    GLuint texture = 0; // 0: the white texel.
    std::shared_ptr<Material> material;
    GLuint default_program = 0;
    GLint default_mvp = -1;
    GLint default_sampler = -1;
    GLuint white = 0;
    GLuint vertex_buffer = 0;
    GLuint index_buffer = 0;
    bool in_3d = false;
    glm::mat4 screen_matrix { 1 };
    glm::mat4 world_matrix { 1 };
    int logical_width = 1;
    int logical_height = 1;
    int framebuffer_width = 1;
    int framebuffer_height = 1;
    std::size_t draw_calls = 0;
    // Keyed by whole pixel size. A map never moves its entries, so a pointer from font() stays
    // valid while other sizes are added.
    std::map<int, BakedFont> fonts;

    // Needs the context to be current. When create fails early the names are still 0, which GL's
    // delete calls ignore.
    ~State()
    {
        glDeleteBuffers(1, &vertex_buffer);
        glDeleteBuffers(1, &index_buffer);
        glDeleteTextures(1, &white);
        glDeleteProgram(default_program);
    }

    // GL state outlasts a draw, so each setting is written both ways, on or off, and nothing
    // carries over from the previous material.
    void apply_pipeline()
    {
        Pipeline const pipeline = material ? material->pipeline() : Pipeline {};
        if (pipeline.blend_alpha) {
            glEnable(GL_BLEND);
            glBlendEquation(GL_FUNC_ADD);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        } else {
            glDisable(GL_BLEND);
        }
        if (in_3d && pipeline.depth_test) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        // Depth is neither tested nor written outside 3D, so 2D shapes simply cover each other in
        // drawing order.
        glDepthMask(in_3d && pipeline.depth_write ? GL_TRUE : GL_FALSE);
    }

    // Draws the whole queue as one call and empties it; an empty queue costs no call. The callers
    // that change state use this to have earlier shapes drawn under the old state.
    void flush()
    {
        if (indices.empty())
            return;
        GLuint program = default_program;
        GLint mvp = default_mvp;
        GLint sampler = default_sampler;
        if (material) {
            program = material->program();
            // Asked anew for each batch, as the material may differ. A program without one of
            // these uniforms gives -1, and GL ignores a set to -1.
            mvp = glGetUniformLocation(program, "u_mvp");
            sampler = glGetUniformLocation(program, "u_texture");
        }
        // Comes before any uniform is set, because those calls, also the ones in apply_uniforms,
        // go to the program in use.
        glUseProgram(program);
        if (material)
            material->apply_uniforms();
        glm::mat4 const& matrix = in_3d ? world_matrix : screen_matrix;
        glUniformMatrix4fv(mvp, 1, GL_FALSE, glm::value_ptr(matrix));
        // The 0 is the texture unit, matching GL_TEXTURE0 below, not a texture name.
        glUniform1i(sampler, 0);
        apply_pipeline();
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture != 0 ? texture : white);

        // The vertex buffer has to be bound before the attribute pointers are set, since each
        // pointer takes the buffer bound at that moment.
        glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STREAM_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)), indices.data(),
                     GL_STREAM_DRAW);
        glEnableVertexAttribArray(attribute_position);
        glEnableVertexAttribArray(attribute_uv);
        glEnableVertexAttribArray(attribute_color);
        glVertexAttribPointer(attribute_position, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<void const*>(offsetof(Vertex, position)));
        glVertexAttribPointer(attribute_uv, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void const*>(offsetof(Vertex, uv)));
        // GL_TRUE scales the bytes to 0..1 for the shader, so 255 arrives as 1.0.
        glVertexAttribPointer(attribute_color, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                              reinterpret_cast<void const*>(offsetof(Vertex, color)));
        // With an index buffer bound, the null pointer means offset 0 in it.
        glDrawElements(primitive, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, nullptr);
        ++draw_calls;
        vertices.clear();
        indices.clear();
    }

    // Makes room for a batch of this state; a batch larger than the capacity is drawn on its own.
    void prepare(GLenum new_primitive, GLuint new_texture, std::size_t vertex_count, std::size_t index_count)
    {
        // The flush has to come before the two assignments, as it draws the old shapes with the
        // old primitive and texture.
        if (new_primitive != primitive || new_texture != texture || vertices.size() + vertex_count > max_vertices
            || indices.size() + index_count > max_indices)
            flush();
        primitive = new_primitive;
        texture = new_texture;
    }

    // The corners go around the outline, in the same order as the uvs. Shapes without a texture
    // pass 0 as the texture, and flush then binds the white texel, which leaves the colour as it
    // is.
    void push_quad(std::array<glm::vec3, 4> const& corners, std::array<glm::vec2, 4> const& uvs, ColorF color, GLuint quad_texture)
    {
        prepare(GL_TRIANGLES, quad_texture, 4, 6);
        // Read after prepare, which may have emptied the queue. The vertex limit is at most
        // 65,536, so the base of a quad is at most 65,532 and all four indices fit 16 bits.
        auto const base = static_cast<std::uint16_t>(vertices.size());
        auto const bytes = color_bytes(color);
        for (std::size_t i = 0; i < 4; ++i) {
            Vertex vertex;
            vertex.position = { corners[i].x, corners[i].y, corners[i].z };
            vertex.uv = { uvs[i].x, uvs[i].y };
            vertex.color = bytes;
            vertices.push_back(vertex);
        }
        // Two triangles sharing the diagonal from corner 0 to corner 2: with base 8 they are 8, 9,
        // 10 and 8, 10, 11.
        for (std::uint16_t const offset : { 0, 1, 2, 0, 2, 3 })
            indices.push_back(static_cast<std::uint16_t>(base + offset));
    }

    void push_rect(Rect rect, std::array<glm::vec2, 4> const& uvs, ColorF color, GLuint quad_texture)
    {
        push_quad({ glm::vec3 { rect.x, rect.y, 0 }, { rect.x + rect.width, rect.y, 0 },
                    { rect.x + rect.width, rect.y + rect.height, 0 }, { rect.x, rect.y + rect.height, 0 } },
                  uvs, color, quad_texture);
    }

    // Bakes a size on first use, so the first text at a new size costs a texture. A failure gives
    // null and is not stored, so the next call tries again.
    BakedFont const* font(float size)
    {
        int const pixels = std::clamp(static_cast<int>(std::lround(size)), 1, 96);
        if (auto const found = fonts.find(pixels); found != fonts.end())
            return &found->second;
        auto baked = BakedFont::bake(pixels);
        if (!baked)
            return nullptr;
        return &fonts.emplace(pixels, std::move(*baked)).first->second;
    }
};

Renderer::Renderer(std::unique_ptr<State> state) : m_state(std::move(state)) { }

Renderer::~Renderer() = default;

Result<std::unique_ptr<Renderer>> Renderer::create(std::size_t max_vertices, std::size_t max_indices)
{
    auto state = std::make_unique<State>();
    // The lower limits leave room for one quad, 4 vertices and 6 indices; the upper one keeps
    // vertex numbers within 16 bits.
    state->max_vertices = std::clamp<std::size_t>(max_vertices, 4, max_addressable_vertices);
    state->max_indices = std::max<std::size_t>(max_indices, 6);
    state->default_program = ORVANE_TRY(build_program(default_vertex_shader, default_fragment_shader));
    state->default_mvp = glGetUniformLocation(state->default_program, "u_mvp");
    state->default_sampler = glGetUniformLocation(state->default_program, "u_texture");
    glGenBuffers(1, &state->vertex_buffer);
    glGenBuffers(1, &state->index_buffer);
    glGenTextures(1, &state->white);
    glBindTexture(GL_TEXTURE_2D, state->white);
    std::array<std::uint8_t, 4> const white { 255, 255, 255, 255 };
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white.data());
    // GL's default minifying filter needs mipmaps, and this texture has none: without this line it
    // would be incomplete and would not sample as white.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return std::unique_ptr<Renderer>(new Renderer(std::move(state)));
}

// Sets the sizes that the rest of the frame uses and restarts the draw call count. Sizes below 1
// become 1, which keeps the projection and the 3D aspect ratio free of division by zero.
void Renderer::begin_frame(int logical_width, int logical_height, int framebuffer_width, int framebuffer_height)
{
    auto& s = *m_state;
    s.logical_width = std::max(logical_width, 1);
    s.logical_height = std::max(logical_height, 1);
    s.framebuffer_width = std::max(framebuffer_width, 1);
    s.framebuffer_height = std::max(framebuffer_height, 1);
    // Bottom is the height and top is 0, so y runs down from the upper left corner. With a logical
    // size of 1280 x 720 on a framebuffer of 2560 x 1440, one unit covers two pixels each way.
    s.screen_matrix = glm::ortho(0.0F, static_cast<float>(s.logical_width), static_cast<float>(s.logical_height), 0.0F, -1.0F, 1.0F);
    s.in_3d = false;
    s.draw_calls = 0;
    glViewport(0, 0, s.framebuffer_width, s.framebuffer_height);
}

void Renderer::clear(ColorF color)
{
    // Shapes queued earlier are drawn first and then wiped; left in the queue, they would appear
    // on top of the cleared screen.
    m_state->flush();
    // glClear obeys the depth mask, and apply_pipeline turns it off for 2D, so without this line
    // the old depths would remain.
    glDepthMask(GL_TRUE);
    glClearColor(color.r, color.g, color.b, color.a);
    glClearDepthf(1.0F);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void Renderer::begin_3d(Camera3D const& camera)
{
    // What is queued so far belongs to the screen matrix, so it is drawn before in_3d switches
    // flush to the world matrix.
    m_state->flush();
    m_state->in_3d = true;
    // Taken from the framebuffer, the area the viewport covers, and not from the logical size.
    float const aspect = static_cast<float>(m_state->framebuffer_width) / static_cast<float>(m_state->framebuffer_height);
    m_state->world_matrix = camera_matrix(camera, aspect);
}

void Renderer::end_3d()
{
    // The 3D shapes still need the world matrix and depth settings, so they are drawn before the
    // mode changes.
    m_state->flush();
    m_state->in_3d = false;
}

void Renderer::set_material(std::shared_ptr<Material> material)
{
    // Flushes even when the same material is set again; shapes already queued keep the material
    // they were drawn under.
    m_state->flush();
    m_state->material = std::move(material);
}

void Renderer::reset_material()
{
    set_material(nullptr);
}

// Copies the mesh into the queue, so its vertices and indices may change afterwards. Only the
// texture's GL handle is kept, so the texture itself has to live until the flush.
void Renderer::draw_mesh(Mesh const& mesh)
{
    if (mesh.indices.empty())
        return;
    auto& s = *m_state;
    GLuint const texture = mesh.texture ? mesh.texture->handle() : 0;
    s.prepare(GL_TRIANGLES, texture, mesh.vertices.size(), mesh.indices.size());
    if (!s.vertices.empty() && s.vertices.size() + mesh.vertices.size() > max_addressable_vertices)
        s.flush();
    auto const base = static_cast<std::uint16_t>(s.vertices.size());
    s.vertices.insert(s.vertices.end(), mesh.vertices.begin(), mesh.vertices.end());
    // Mesh indices count from the mesh's own first vertex: with 100 vertices already queued, index
    // 2 becomes 102.
    for (auto const index : mesh.indices)
        s.indices.push_back(static_cast<std::uint16_t>(base + index));
}

void Renderer::draw_rectangle(Rect rect, ColorF color)
{
    m_state->push_rect(rect, {}, color, 0);
}

void Renderer::draw_rectangle_lines(Rect rect, float thickness, ColorF color)
{
    // Half the smaller side is the limit: a 100 x 40 rectangle with thickness 30 gets 20, and the
    // top and bottom strips fill it.
    float const t = std::min({ thickness, rect.width / 2, rect.height / 2 });
    draw_rectangle({ rect.x, rect.y, rect.width, t }, color);
    draw_rectangle({ rect.x, rect.y + rect.height - t, rect.width, t }, color);
    // The side strips start below the top one and end above the bottom one, so no corner is
    // covered twice, which would show with a translucent colour.
    draw_rectangle({ rect.x, rect.y + t, t, rect.height - 2 * t }, color);
    draw_rectangle({ rect.x + rect.width - t, rect.y + t, t, rect.height - 2 * t }, color);
}

void Renderer::draw_line(glm::vec2 from, glm::vec2 to, float thickness, ColorF color)
{
    glm::vec2 const along = to - from;
    float const length = std::hypot(along.x, along.y);
    // A line of no length has no direction, and the division below would be by zero.
    if (length <= 0)
        return;
    // The line's normal, scaled to half the thickness: from (0, 0) to (10, 0) with thickness 2 it
    // is (0, 1), so the quad spans y from -1 to 1.
    glm::vec2 const side = glm::vec2(-along.y, along.x) * (thickness / 2 / length);
    m_state->push_quad({ glm::vec3(from + side, 0), glm::vec3(to + side, 0), glm::vec3(to - side, 0), glm::vec3(from - side, 0) },
                       {}, color, 0);
}

void Renderer::draw_line_3d(glm::vec3 from, glm::vec3 to, ColorF color)
{
    auto& s = *m_state;
    // Lines use another primitive than the filled shapes, so switching between the two ends the
    // batch.
    s.prepare(GL_LINES, 0, 2, 2);
    auto const base = static_cast<std::uint16_t>(s.vertices.size());
    for (auto const& point : { from, to }) {
        Vertex vertex;
        vertex.position = { point.x, point.y, point.z };
        vertex.color = color_bytes(color);
        s.vertices.push_back(vertex);
    }
    s.indices.push_back(base);
    s.indices.push_back(static_cast<std::uint16_t>(base + 1));
}

// The quad's second triangle has two equal corners and thus no area, so only a, b, c is filled.
void Renderer::draw_triangle(glm::vec2 a, glm::vec2 b, glm::vec2 c, ColorF color)
{
    // A quad with two equal corners: one batcher path for every filled shape.
    m_state->push_quad({ glm::vec3(a, 0), glm::vec3(b, 0), glm::vec3(c, 0), glm::vec3(c, 0) }, {}, color, 0);
}

// A fan of triangles around the centre. The end angle of one is computed exactly like the start
// angle of the next, so neighbours share an edge without gaps.
void Renderer::draw_disc(glm::vec2 center, float radius, int sides, ColorF color)
{
    sides = std::max(sides, 3);
    float const step = 6.2831853F / static_cast<float>(sides);
    for (int i = 0; i < sides; ++i) {
        auto const a = static_cast<float>(i) * step;
        auto const b = static_cast<float>(i + 1) * step;
        draw_triangle(center, center + radius * glm::vec2(std::cos(a), std::sin(a)),
                      center + radius * glm::vec2(std::cos(b), std::sin(b)), color);
    }
}

// Steps theta from the top pole, at +y, to the bottom one, and phi around the y axis; 8 rings of
// 12 slices give 96 quads. At the poles one side of the quad shrinks to a point. The colour is
// flat, without shading.
void Renderer::draw_sphere(glm::vec3 center, float radius, int rings, int slices, ColorF color)
{
    rings = std::max(rings, 2);
    slices = std::max(slices, 3);
    auto point = [&](int ring, int slice) {
        float const theta = 3.14159265F * static_cast<float>(ring) / static_cast<float>(rings);
        float const phi = 6.2831853F * static_cast<float>(slice) / static_cast<float>(slices);
        return center + radius * glm::vec3(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
    };
    for (int ring = 0; ring < rings; ++ring) {
        for (int slice = 0; slice < slices; ++slice) {
            m_state->push_quad({ point(ring, slice), point(ring + 1, slice), point(ring + 1, slice + 1), point(ring, slice + 1) },
                               {}, color, 0);
        }
    }
}

void Renderer::draw_cube_wires(glm::vec3 center, float size, ColorF color)
{
    float const h = size / 2;
    // The bits of i choose the side on each axis, 1 for x, 2 for y and 4 for z: corner 5 is at +x,
    // -y, +z.
    auto corner = [&](int i) {
        return center + glm::vec3((i & 1) != 0 ? h : -h, (i & 2) != 0 ? h : -h, (i & 4) != 0 ? h : -h);
    };
    // Every pair of corners that differ in exactly one axis.
    for (int i = 0; i < 8; ++i) {
        for (int bit : { 1, 2, 4 }) {
            // Starting only from the corner whose bit is clear draws each of the 12 edges once;
            // corner 1 leads to 3 and 5.
            if ((i & bit) == 0)
                draw_line_3d(corner(i), corner(i | bit), color);
        }
    }
}

void Renderer::draw_box(glm::vec3 center, glm::vec3 size, ColorF color)
{
    glm::vec3 const lo = center - size / 2.0F;
    glm::vec3 const hi = center + size / 2.0F;
    // Takes 0 for the low side and 1 for the high side of each axis. With a positive size, every
    // face below runs counter-clockwise as seen from outside.
    auto at = [&](int x, int y, int z) { return glm::vec3(x != 0 ? hi.x : lo.x, y != 0 ? hi.y : lo.y, z != 0 ? hi.z : lo.z); };
    std::array<std::array<glm::vec3, 4>, 6> const faces { {
        { at(0, 0, 0), at(0, 1, 0), at(1, 1, 0), at(1, 0, 0) },
        { at(0, 0, 1), at(1, 0, 1), at(1, 1, 1), at(0, 1, 1) },
        { at(0, 0, 0), at(0, 0, 1), at(0, 1, 1), at(0, 1, 0) },
        { at(1, 0, 0), at(1, 1, 0), at(1, 1, 1), at(1, 0, 1) },
        { at(0, 0, 0), at(1, 0, 0), at(1, 0, 1), at(0, 0, 1) },
        { at(0, 1, 0), at(0, 1, 1), at(1, 1, 1), at(1, 1, 0) },
    } };
    for (auto const& face : faces)
        m_state->push_quad(face, {}, color, 0);
}

void Renderer::draw_texture(Texture const& texture, Rect source, Rect destination, ColorF tint)
{
    auto const w = static_cast<float>(texture.width());
    auto const h = static_cast<float>(texture.height());
    // The source rectangle is in texels: in a texture 256 wide, x 64 and width 32 give u from 0.25
    // to 0.375.
    float const u0 = source.x / w;
    float const v0 = source.y / h;
    float const u1 = (source.x + source.width) / w;
    float const v1 = (source.y + source.height) / h;
    m_state->push_rect(destination, { glm::vec2 { u0, v0 }, { u1, v0 }, { u1, v1 }, { u0, v1 } }, tint, texture.handle());
}

// position.y is the baseline, not the top of the text, because glyphs are placed at baseline 0 and
// then shifted. Without a font nothing is drawn.
void Renderer::draw_text(std::string_view text, glm::vec2 position, float size, ColorF color)
{
    auto const* font = m_state->font(size);
    if (font == nullptr)
        return;
    // Glyphs are baked at whole pixel sizes and scaled to the asked size.
    float const scale = size / static_cast<float>(std::clamp(static_cast<int>(std::lround(size)), 1, 96));
    // The pen runs in baked pixels, and the scale is applied only to the finished quad. Size 120
    // uses the 96 pixel font at scale 1.25.
    float pen = 0;
    for (char32_t const codepoint : decode_utf8(text)) {
        auto const q = font->place(codepoint, pen, 0);
        // A glyph without width, such as a space, needs no quad; place has already moved the pen
        // past it.
        if (q.x1 <= q.x0)
            continue;
        Rect const rect { position.x + q.x0 * scale, position.y + q.y0 * scale, (q.x1 - q.x0) * scale, (q.y1 - q.y0) * scale };
        m_state->push_rect(rect, { glm::vec2 { q.u0, q.v0 }, { q.u1, q.v0 }, { q.u1, q.v1 }, { q.u0, q.v1 } }, color,
                           font->texture()->handle());
    }
}

// Walks the text with the same font, scale and pen as draw_text, so the width agrees with what is
// drawn. It is the sum of the advances, not the edge of the last glyph's ink.
float Renderer::measure_text(std::string_view text, float size)
{
    auto const* font = m_state->font(size);
    if (font == nullptr)
        return 0;
    float const scale = size / static_cast<float>(std::clamp(static_cast<int>(std::lround(size)), 1, 96));
    float pen = 0;
    for (char32_t const codepoint : decode_utf8(text))
        (void)font->place(codepoint, pen, 0);
    return pen * scale;
}

void Renderer::flush()
{
    m_state->flush();
}

std::size_t Renderer::draw_calls() const
{
    return m_state->draw_calls;
}

Image Renderer::read_pixels()
{
    // Shapes still in the queue would otherwise be missing from the picture.
    m_state->flush();
    int const w = m_state->framebuffer_width;
    int const h = m_state->framebuffer_height;
    Image image { w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) };
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    // GL counts rows from the bottom.
    auto const row = static_cast<std::size_t>(w) * 4;
    // Swaps rows from the outside in: with 5 rows, 0 trades with 4 and 1 with 3, while the middle
    // row stays. Going past half would swap them back.
    for (int y = 0; y < h / 2; ++y) {
        std::swap_ranges(image.pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * row),
                         image.pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y + 1) * row),
                         image.pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(h - 1 - y) * row));
    }
    return image;
}

} // namespace orvane::gamekit
