// The one window: a GTK window holding the webview, and the window operations the page's title bar needs.
#pragma once

#include "asset_scheme.hpp"

#include <orvane/shell/config.hpp>

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace orvane::shell {

struct MainWindow {
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr; // Owned by the window.
};

// Picks CPU painting for the web process when the machine offers no GPU. Sets the environment the web process
// inherits: call before any other thread runs.
void paint_on_cpu_without_gpu();

// A web context whose website data (localStorage, caches) persists under `data_dir`, with our scheme registered
// to serve `site`. Main thread; the caller owns the returned reference.
[[nodiscard]] WebKitWebContext* create_web_context(std::filesystem::path const& data_dir, AssetSite const& site);

// Builds the window and its view, centred, at its size (made to fit the primary monitor's work area) with its
// minimum enforced, not yet shown. Main thread.
[[nodiscard]] MainWindow create_main_window(WindowConfig const& config, WebKitWebContext* context);

// Main thread.
void toggle_maximize(GtkWindow* window);
[[nodiscard]] bool is_maximized(GtkWindow* window);
// Starts a move under the pointer, as a press on a native title bar would.
void start_dragging(GtkWindow* window);
// Shows, un-minimises and focuses the window.
void restore_window(GtkWindow* window);

} // namespace orvane::shell
