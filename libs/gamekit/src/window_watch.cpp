#include <orvane/gamekit/window_watch.hpp>

#include <GLFW/glfw3.h>

namespace orvane::gamekit {

namespace {

bool attribute(int which)
{
    auto* window = glfwGetCurrentContext();
    return window != nullptr && glfwGetWindowAttrib(window, which) == GLFW_TRUE;
}

} // namespace

WindowWatch::WindowWatch() : m_was_focused(attribute(GLFW_FOCUSED)) { }

bool WindowWatch::went_away()
{
    bool const focused = attribute(GLFW_FOCUSED);
    // Only a change counts: a window that never had focus (no window manager) is not paused over and over.
    bool const lost = m_was_focused && !focused;
    m_was_focused = focused;
    return lost || attribute(GLFW_ICONIFIED);
}

} // namespace orvane::gamekit
