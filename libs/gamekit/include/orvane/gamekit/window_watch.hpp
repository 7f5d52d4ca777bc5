// Notices, frame by frame, that the kit's window was minimized or lost focus, so a game can pause then. Reads
// the window that holds the current context (the kit has one window per program). Game thread only.
#pragma once

namespace orvane::gamekit {

class WindowWatch {
public:
    WindowWatch();
    // True when the window is minimized now, or has lost focus since the previous call.
    [[nodiscard]] bool went_away();

private:
    bool m_was_focused = false;
};

} // namespace orvane::gamekit
