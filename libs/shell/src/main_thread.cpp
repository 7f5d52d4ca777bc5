#include "main_thread.hpp"

#include "guarded_call.hpp"

#include <glib.h>

#include <memory>

namespace orvane::shell {

void post_to_main_thread(std::function<void()> task)
{
    auto owned = std::make_unique<std::function<void()>>(std::move(task));
    GSource* source = g_idle_source_new();
    // Default priority, not idle: events must not wait behind a busy page's redraws.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            run_guarded("a main-loop task", *static_cast<std::function<void()>*>(data));
            return G_SOURCE_REMOVE;
        },
        owned.release(), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

} // namespace orvane::shell
