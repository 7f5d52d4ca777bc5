// Running a closure on the GTK main thread from any thread.
#pragma once

#include <functional>

namespace orvane::shell {

// Queues `task` for the next turn of the default main loop; returns at once. The task never runs inline, even when
// called on the main thread, so callers may post while holding their own state in an unfinished shape.
void post_to_main_thread(std::function<void()> task);

} // namespace orvane::shell
