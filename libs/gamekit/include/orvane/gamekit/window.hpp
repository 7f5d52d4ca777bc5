// The game window on GLFW with an OpenGL ES 2 context: the frame loop, keyboard and mouse state per frame,
// cursor grab, the frame clock and the renderer. One window per program; game thread only.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/gamekit/image.hpp>
#include <orvane/gamekit/input.hpp>
#include <orvane/gamekit/renderer.hpp>

#include <glm/vec2.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace orvane::gamekit {

struct WindowSettings {
    std::string title;
    int width = 1024; // Logical pixels.
    int height = 640;
    int samples = 4; // Multisampling; 0 for none.
    // The window's icon in several sizes (16, 32 and 64 pixels, say): the desktop takes the one that fits where
    // it shows it, so a title bar and a task switcher both get a sharp picture. Empty images are left out.
    std::vector<Image> icons;
    // What one draw call may carry; 16-bit indices cap the vertices at 65,536.
    std::size_t max_batch_vertices = 8192;
    std::size_t max_batch_indices = 12288;
};

class Window {
public:
    // Unsupported with GLFW's text when there is no display or no OpenGL ES 2 context.
    [[nodiscard]] static Result<Window> open(WindowSettings const& settings);
    Window(Window&&) noexcept;
    Window& operator=(Window&&) noexcept;
    ~Window();

    // True once the player asked to close the window.
    [[nodiscard]] bool should_close() const;

    // Ends the frame: submits the batch, shows the picture, waits for the display's next refresh (vsync) and
    // collects input. Then "pressed" holds what went down since the previous call.
    void next_frame();

    [[nodiscard]] bool key_held(Key key) const;
    [[nodiscard]] bool key_pressed(Key key) const;
    [[nodiscard]] bool mouse_pressed(MouseButton button) const;
    [[nodiscard]] glm::vec2 mouse_position() const;
    [[nodiscard]] float wheel() const;            // Scroll steps since the previous frame; up is positive.

    // A grabbed cursor is hidden and held in the window, for looking around with the mouse.
    void set_cursor_grabbed(bool grabbed);

    [[nodiscard]] double time() const;      // Seconds since the window opened.
    [[nodiscard]] float frame_time() const; // Seconds the last frame took.
    [[nodiscard]] int width() const;        // Logical pixels, read every frame.
    [[nodiscard]] int height() const;

    [[nodiscard]] Renderer& renderer();

private:
    struct State;
    explicit Window(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace orvane::gamekit
