#include <orvane/gamekit/window.hpp>

#include "gl_context.hpp"

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <array>
#include <bitset>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

namespace orvane::gamekit {
namespace {

constexpr std::size_t key_slots = GLFW_KEY_LAST + 1;
constexpr std::size_t button_slots = GLFW_MOUSE_BUTTON_LAST + 1;

// GLFW reports errors through a callback; the last one becomes the text of a failed open.
thread_local std::string last_glfw_error;

void record_glfw_error(int, char const* description)
{
    last_glfw_error = description != nullptr ? description : "unknown GLFW error";
}

int open_windows = 0;

// GLFW writes the legacy window title (WM_NAME, what xdotool and older window managers read) in the locale's
// character set, so under the C locale, as on a machine that sets no LANG, the title's non-ASCII letters vanish.
// The character type then becomes UTF-8; a locale the program or the environment chose stays.
void use_utf8_ctype_under_c_locale()
{
    char const* current = std::setlocale(LC_CTYPE, nullptr);
    if (current == nullptr || std::strcmp(current, "C") != 0)
        return;
    char const* chosen = std::setlocale(LC_CTYPE, "");
    if (chosen == nullptr || std::strcmp(chosen, "C") == 0 || std::strcmp(chosen, "POSIX") == 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

} // namespace

bool gl_context_alive()
{
    return open_windows > 0;
}

struct Window::State {
    GLFWwindow* window = nullptr;
    std::unique_ptr<Renderer> renderer;
    // Held is the state now; pressed is what went down during the last event poll, so a press and release
    // between two frames still counts as pressed once.
    std::bitset<key_slots> keys_down;
    std::bitset<key_slots> keys_went_down;
    std::bitset<key_slots> keys_pressed;
    std::bitset<button_slots> buttons_went_down;
    std::bitset<button_slots> buttons_pressed;
    glm::vec2 mouse {};
    float wheel_accumulated = 0;
    float wheel_frame = 0;
    double opened_at = 0;
    double frame_started = 0;
    float frame_seconds = 0;
    int width = 0;
    int height = 0;

    ~State()
    {
        renderer.reset(); // Its GL objects go while the context still exists.
        if (window != nullptr) {
            glfwDestroyWindow(window);
            if (--open_windows == 0)
                glfwTerminate();
        }
    }

    static State& of(GLFWwindow* window) { return *static_cast<State*>(glfwGetWindowUserPointer(window)); }

    void begin_frame()
    {
        glfwGetWindowSize(window, &width, &height);
        int framebuffer_width = 0;
        int framebuffer_height = 0;
        glfwGetFramebufferSize(window, &framebuffer_width, &framebuffer_height);
        renderer->begin_frame(width, height, framebuffer_width, framebuffer_height);
    }

    void collect_input()
    {
        keys_went_down.reset();
        buttons_went_down.reset();
        wheel_accumulated = 0;
        glfwPollEvents();
        keys_pressed = keys_went_down;
        buttons_pressed = buttons_went_down;
        wheel_frame = wheel_accumulated;
    }
};

Window::Window(std::unique_ptr<State> state) : m_state(std::move(state)) { }
Window::Window(Window&&) noexcept = default;
Window& Window::operator=(Window&&) noexcept = default;
Window::~Window() = default;

Result<Window> Window::open(WindowSettings const& settings)
{
    glfwSetErrorCallback(record_glfw_error);
    if (open_windows == 0)
        use_utf8_ctype_under_c_locale();
    if (open_windows == 0 && glfwInit() == GLFW_FALSE)
        return fail(core::CoreError::unsupported("no display: " + last_glfw_error));
    auto state = std::make_unique<State>();
    ++open_windows; // From here the state's destructor ends GLFW again when it must.

    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_SAMPLES, std::max(settings.samples, 0));
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    state->window = glfwCreateWindow(settings.width, settings.height, settings.title.c_str(), nullptr, nullptr);
    if (state->window == nullptr) {
        // Some drivers offer ES contexts only through EGL.
        glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
        state->window = glfwCreateWindow(settings.width, settings.height, settings.title.c_str(), nullptr, nullptr);
    }
    if (state->window == nullptr) {
        --open_windows;
        if (open_windows == 0)
            glfwTerminate();
        return fail(core::CoreError::unsupported("no OpenGL ES 2 window: " + last_glfw_error));
    }
    glfwMakeContextCurrent(state->window);
    glfwSwapInterval(1);
    glfwSetWindowUserPointer(state->window, state.get());
    std::vector<GLFWimage> icons;
    for (auto const& icon : settings.icons) {
        if (icon.width > 0 && icon.height > 0)
            icons.push_back({ icon.width, icon.height, const_cast<unsigned char*>(icon.pixels.data()) });
    }
    if (!icons.empty())
        glfwSetWindowIcon(state->window, static_cast<int>(icons.size()), icons.data());

    glfwSetKeyCallback(state->window, [](GLFWwindow* window, int key, int, int action, int) {
        if (key < 0 || static_cast<std::size_t>(key) >= key_slots)
            return;
        auto& s = State::of(window);
        if (action == GLFW_PRESS) {
            s.keys_down.set(static_cast<std::size_t>(key));
            s.keys_went_down.set(static_cast<std::size_t>(key));
        } else if (action == GLFW_RELEASE) {
            s.keys_down.reset(static_cast<std::size_t>(key));
        }
    });
    glfwSetMouseButtonCallback(state->window, [](GLFWwindow* window, int button, int action, int) {
        if (button < 0 || static_cast<std::size_t>(button) >= button_slots)
            return;
        auto& s = State::of(window);
        if (action == GLFW_PRESS)
            s.buttons_went_down.set(static_cast<std::size_t>(button));
    });
    glfwSetCursorPosCallback(state->window, [](GLFWwindow* window, double x, double y) {
        State::of(window).mouse = { static_cast<float>(x), static_cast<float>(y) };
    });
    glfwSetScrollCallback(state->window, [](GLFWwindow* window, double, double y) {
        State::of(window).wheel_accumulated += static_cast<float>(y);
    });
    // Losing focus releases every key: its release would go to another window and the key would stick.
    glfwSetWindowFocusCallback(state->window, [](GLFWwindow* window, int focused) {
        if (focused == GLFW_FALSE)
            State::of(window).keys_down.reset();
    });

    auto renderer = Renderer::create(settings.max_batch_vertices, settings.max_batch_indices);
    if (!renderer)
        return fail(renderer.error());
    state->renderer = std::move(*renderer);
    double x = 0;
    double y = 0;
    glfwGetCursorPos(state->window, &x, &y);
    state->mouse = { static_cast<float>(x), static_cast<float>(y) };
    state->opened_at = glfwGetTime();
    state->frame_started = state->opened_at;
    state->begin_frame();
    return Window(std::move(state));
}

bool Window::should_close() const
{
    return glfwWindowShouldClose(m_state->window) == GLFW_TRUE;
}

void Window::next_frame()
{
    auto& s = *m_state;
    s.renderer->flush();
    glfwSwapBuffers(s.window);
    s.collect_input();
    double const now = glfwGetTime();
    s.frame_seconds = static_cast<float>(now - s.frame_started);
    s.frame_started = now;
    s.begin_frame();
}

bool Window::key_held(Key key) const
{
    auto const code = static_cast<std::size_t>(key);
    return code < key_slots && m_state->keys_down.test(code);
}

bool Window::key_pressed(Key key) const
{
    auto const code = static_cast<std::size_t>(key);
    return code < key_slots && m_state->keys_pressed.test(code);
}

bool Window::mouse_pressed(MouseButton button) const
{
    return m_state->buttons_pressed.test(static_cast<std::size_t>(button));
}

glm::vec2 Window::mouse_position() const
{
    return m_state->mouse;
}

float Window::wheel() const
{
    return m_state->wheel_frame;
}

void Window::set_cursor_grabbed(bool grabbed)
{
    auto& s = *m_state;
    // Raw motion first, so its request reaches the X server with the grab's, before the pointer is centred. Asked
    // for after the grab, it waits in the client's buffer until the frame ends, and a move meanwhile is dropped.
    if (grabbed && glfwRawMouseMotionSupported() == GLFW_TRUE)
        glfwSetInputMode(s.window, GLFW_RAW_MOUSE_MOTION, GLFW_TRUE);
    glfwSetInputMode(s.window, GLFW_CURSOR, grabbed ? GLFW_CURSOR_DISABLED : GLFW_CURSOR_NORMAL);
    // Where the grab left the cursor: the position the next frame starts from.
    double x = 0;
    double y = 0;
    glfwGetCursorPos(s.window, &x, &y);
    s.mouse = { static_cast<float>(x), static_cast<float>(y) };
}

double Window::time() const
{
    return glfwGetTime() - m_state->opened_at;
}

float Window::frame_time() const
{
    return m_state->frame_seconds;
}

int Window::width() const
{
    return m_state->width;
}

int Window::height() const
{
    return m_state->height;
}

Renderer& Window::renderer()
{
    return *m_state->renderer;
}

} // namespace orvane::gamekit
