#include "main_window.hpp"

#include "asset_scheme.hpp"

#include <fmt/format.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace orvane::shell {

namespace {

void paint_background(GtkWindow* window, WebKitWebView* view, Colour colour)
{
    GdkRGBA rgba { colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0 };
    webkit_web_view_set_background_color(view, &rgba);
    // The window behind the view shows the same colour until the web process has painted once.
    auto css = fmt::format("window {{ background-color: rgba({},{},{},{}); }}", colour.red, colour.green,
                           colour.blue, colour.alpha / 255.0);
    auto* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

// The work area of the monitor the window opens on (a centred window: the primary one), or nothing when the
// display names no monitor.
std::optional<GdkRectangle> primary_work_area()
{
    auto* display = gdk_display_get_default();
    if (display == nullptr)
        return std::nullopt;
    auto* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr)
        return std::nullopt;
    GdkRectangle area {};
    gdk_monitor_get_workarea(monitor, &area);
    return area;
}

// The size the window opens at: its own where that fits the primary monitor's work area. A larger window would put
// its own title bar's buttons off-screen, so it takes the work area's size instead, yet never goes below its
// minimum, which the page's layout needs.
std::pair<int, int> opening_size(WindowConfig const& config)
{
    auto const area = primary_work_area();
    if (!area)
        return { config.width, config.height };
    return { std::max(config.min_width, std::min(config.width, area->width)),
             std::max(config.min_height, std::min(config.height, area->height)) };
}

} // namespace

void paint_on_cpu_without_gpu()
{
    // Without a render node WebKit's GPU painting runs on a software GL stack: it costs more memory and time than
    // painting on the CPU, and looks the same. A choice the user made in the environment stays.
    std::error_code ignored;
    for (auto const& entry : std::filesystem::directory_iterator("/dev/dri", ignored))
        if (entry.path().filename().string().starts_with("renderD"))
            return;
    g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
    // One painting thread instead of one per two cores: each holds its own tile buffers and allocator arena, and
    // one keeps up with a launcher's page.
    g_setenv("WEBKIT_SKIA_CPU_PAINTING_THREADS", "1", FALSE);
}

WebKitWebContext* create_web_context(std::filesystem::path const& data_dir, AssetSite const& site)
{
    auto cache_dir = data_dir / "cache";
    auto* manager = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                                    cache_dir.c_str(), nullptr);
    auto* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    register_asset_scheme(context, site);
    return context;
}

MainWindow create_main_window(WindowConfig const& config, WebKitWebContext* context)
{
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", config.theme == Theme::Dark,
                 nullptr);
    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_role(window, config.label.c_str());
    gtk_window_set_decorated(window, config.decorated);
    gtk_window_set_resizable(window, config.resizable);
    auto const [width, height] = opening_size(config);
    gtk_window_set_default_size(window, width, height);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);

    GdkGeometry limits {};
    limits.min_width = config.min_width;
    limits.min_height = config.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    // Without a window manager the hints are advisory; the view's own request keeps GTK from going smaller.
    gtk_widget_set_size_request(GTK_WIDGET(view), config.min_width, config.min_height);
    auto* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    paint_background(window, view, config.background);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    return { window, view };
}

void toggle_maximize(GtkWindow* window)
{
    if (gtk_window_is_maximized(window))
        gtk_window_unmaximize(window);
    else
        gtk_window_maximize(window);
}

bool is_maximized(GtkWindow* window)
{
    return gtk_window_is_maximized(window);
}

void start_dragging(GtkWindow* window)
{
    auto* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
    auto* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr)
        return;
    gint x = 0;
    gint y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
}

void restore_window(GtkWindow* window)
{
    gtk_widget_show(GTK_WIDGET(window));
    gtk_window_deiconify(window);
    gtk_window_present(window);
}

} // namespace orvane::shell
