#include <orvane/shell/application.hpp>

#include "asset_scheme.hpp"
#include "bridge.hpp"
#include "gtk_dialogs.hpp"
#include "guarded_call.hpp"
#include "main_thread.hpp"
#include "main_window.hpp"
#include "navigation_policy.hpp"
#include "outbox.hpp"
#include "page_dialogs.hpp"
#include "shell_commands.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/log.hpp>

#include <glib-unix.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <thread>

namespace orvane::shell {

using core::CoreError;

struct Application::State {
    ShellConfig config;
    AssetSite site;
    std::shared_ptr<Outbox> outbox;

    InvokeHandler invoke_handler;
    SetupHook setup_hook;
    ExitCallback exit_callback;
    SecondInstanceHandler second_instance_handler;
    StayCheck stay_check;
    std::unique_ptr<DialogProvider> custom_dialogs;
    GtkDialogProvider gtk_dialogs;
    PageDialogs page_dialogs;

    // While running (main thread).
    std::optional<InstanceLock> instance;
    // Threads reading a second start's handover, by number; each ends within handover_read_limit.
    std::map<std::uint64_t, std::jthread> handover_readers;
    std::uint64_t next_reader = 0;
    // Expires when run() ends, so a handover posted late finds no one to hand to.
    std::shared_ptr<bool> running;
    GtkWindow* window = nullptr;
    std::unique_ptr<Bridge> bridge;
    bool ran = false;
    bool loop_running = false; // While the loop runs; end_if_hidden acts only then.

    [[nodiscard]] DialogProvider& dialogs()
    {
        return custom_dialogs ? *custom_dialogs : static_cast<DialogProvider&>(gtk_dialogs);
    }

    // Ends the loop when a close has hidden the window; false, doing nothing, otherwise. Main thread.
    bool end_loop_if_hidden() const
    {
        if (!loop_running || window == nullptr || gtk_widget_get_visible(GTK_WIDGET(window)))
            return false;
        gtk_main_quit();
        return true;
    }
};

namespace {

// The outbox wakes the main loop at most once per batch; the loop then hands the batch to the bridge.
std::shared_ptr<Outbox> make_outbox()
{
    auto self = std::make_shared<std::weak_ptr<Outbox>>();
    auto outbox = std::make_shared<Outbox>([self] {
        post_to_main_thread([weak = *self] {
            if (auto alive = weak.lock())
                alive->drain();
        });
    });
    *self = outbox;
    return outbox;
}

Status check_config(ShellConfig const& config)
{
    if (config.product_name.empty() || config.application_id.empty())
        return fail(CoreError::invalid_input("the shell needs a product name and an application id"));
    if (!serve_asset(config.assets, "/" + config.page))
        return fail(CoreError::invalid_input("the page \"" + config.page + "\" is not among the embedded files"));
    auto const& window = config.window;
    if (window.width < window.min_width || window.height < window.min_height || window.min_width <= 0
        || window.min_height <= 0)
        return fail(CoreError::invalid_input("the window is smaller than its own minimum size"));
    if (config.website_data_dir.empty() || !config.website_data_dir.is_absolute())
        return fail(CoreError::invalid_input("the website data folder must be an absolute path"));
    return {};
}

void log_refused_start(CoreError const& error)
{
    ORVANE_LOG_WARN("orvane::shell", "refused a second start", { { "error", error.message() } });
}

// A second start sends its few bytes at once; a peer silent for this long is dropped.
constexpr std::chrono::milliseconds handover_read_limit { 1'000 };

} // namespace

Application::Application(std::unique_ptr<State> state) : m_state(std::move(state)) { }
Application::Application(Application&&) noexcept = default;
Application& Application::operator=(Application&&) noexcept = default;
Application::~Application() = default;

Result<Application> Application::create(ShellConfig config)
{
    ORVANE_TRY(check_config(config));
    paint_on_cpu_without_gpu();
    auto state = std::make_unique<State>();
    state->site = AssetSite { config.assets, config.content_policy,
                              config.unknown_paths_serve_page ? "/" + config.page : std::string() };
    state->page_dialogs.title = config.product_name;
    state->config = std::move(config);
    state->outbox = make_outbox();
    return Application(std::move(state));
}

void Application::set_invoke_handler(InvokeHandler handler)
{
    m_state->invoke_handler = std::move(handler);
}

void Application::set_setup_hook(SetupHook hook)
{
    m_state->setup_hook = std::move(hook);
}

void Application::set_exit_callback(ExitCallback callback)
{
    m_state->exit_callback = std::move(callback);
}

void Application::set_second_instance_handler(SecondInstanceHandler handler)
{
    m_state->second_instance_handler = std::move(handler);
}

void Application::set_stay_check(StayCheck check)
{
    m_state->stay_check = std::move(check);
}

void Application::set_dialog_provider(std::unique_ptr<DialogProvider> provider)
{
    m_state->custom_dialogs = std::move(provider);
}

Result<int> Application::run(std::vector<std::string> arguments)
{
    auto& state = *m_state;
    if (std::exchange(state.ran, true))
        return fail(CoreError::other("the application has already run"));

    auto runtime_dir = state.config.runtime_dir;
    if (runtime_dir.empty())
        runtime_dir = ORVANE_TRY(default_runtime_dir(core::process_environment));
    auto instance = ORVANE_TRY(InstanceLock::acquire(runtime_dir, state.config.application_id));
    if (instance.role() == InstanceLock::Role::Secondary) {
        std::error_code ignored;
        ORVANE_TRY(instance.hand_over(Handover { std::move(arguments), std::filesystem::current_path(ignored) }));
        return 0;
    }
    state.instance = std::move(instance);
    state.running = std::make_shared<bool>(true);

    if (!gtk_init_check(nullptr, nullptr))
        return fail(CoreError::other("could not start GTK: no display is available"));
    ORVANE_TRY(core::create_folders(state.config.website_data_dir));

    auto* context = create_web_context(state.config.website_data_dir, state.site);
    auto main_window = create_main_window(state.config.window, context);
    state.window = main_window.window;
    state.gtk_dialogs.set_parent(main_window.window);
    state.page_dialogs.provider = &state.dialogs();
    connect_page_dialogs(main_window.view, state.page_dialogs);
    connect_navigation_policy(main_window.view);

    BridgeHandlers handlers;
    handlers.invoke = [&state](Invocation invocation) {
        if (state.invoke_handler)
            state.invoke_handler(std::move(invocation));
    };
    handlers.shell = [&state](std::string const& name, std::string const& args, Reply reply) {
        run_shell_operation(ShellTarget { state.window, &state.dialogs() }, name, args, std::move(reply));
    };
    state.bridge = std::make_unique<Bridge>(main_window.view, state.outbox, std::move(handlers));

    g_signal_connect(main_window.window, "delete-event",
                     G_CALLBACK(+[](GtkWidget* window, GdkEvent*, gpointer data) -> gboolean {
                         auto& closing = *static_cast<State*>(data);
                         bool stays = false;
                         run_guarded("the stay check", [&] { stays = closing.stay_check && closing.stay_check(); });
                         if (!stays)
                             return FALSE;
                         gtk_widget_hide(window);
                         ORVANE_LOG_INFO("orvane::shell", "hid the window: work that outlives it still runs");
                         return TRUE;
                     }),
                     &state);
    g_signal_connect(main_window.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto& closing = *static_cast<State*>(data);
                         closing.bridge.reset();
                         closing.window = nullptr;
                         if (gtk_main_level() > 0) // Not when a hidden window goes after the loop has ended.
                             gtk_main_quit();
                     }),
                     &state);
    auto watch = g_unix_fd_add(
        state.instance->listen_fd(), G_IO_IN,
        +[](gint, GIOCondition, gpointer data) -> gboolean {
            run_guarded("a second start", [data] {
                auto* application = static_cast<Application*>(data);
                application->read_handover_off_thread();
            });
            return G_SOURCE_CONTINUE;
        },
        this);

    // Ctrl-C, a closed terminal, a log-out or `kill` is a close like a click on the close button: the stay check and
    // the exit callback run as they do then. A window that a close only hid is asked again: the loop ends, so no
    // signal is ever ignored while it runs. GLib's own handler only wakes the loop, which then runs this.
    // The watches are made once and kept until the process ends: GLib puts the default action back when the last
    // one goes, and a signal after that (a second Ctrl-C or `kill` while the program ends) ended it half-way through
    // its last steps with a failure status. Once the loop has ended, a signal closes nothing: it stays with GLib,
    // whose loop no longer turns, until the process has ended.
    static State* signal_target = nullptr; // Main thread, as GLib runs the watches there.
    static bool const end_signals_watched = [] {
        auto* const close_on_signal = +[](gpointer) -> gboolean {
            if (signal_target == nullptr)
                return G_SOURCE_CONTINUE;
            auto& closing = *signal_target;
            if (closing.end_loop_if_hidden()) {
                ORVANE_LOG_INFO("orvane::shell", "asked to end by a signal with the window hidden: ending");
            } else if (closing.window != nullptr) {
                ORVANE_LOG_INFO("orvane::shell", "asked to end by a signal: closing the window");
                gtk_window_close(closing.window);
            }
            return G_SOURCE_CONTINUE;
        };
        for (int const signal : { SIGTERM, SIGINT, SIGHUP })
            g_unix_signal_add(signal, close_on_signal, nullptr);
        return true;
    }();
    static_cast<void>(end_signals_watched);

    // Marks of the start-up's stages, read by the start-up benchmark.
    g_signal_connect(main_window.window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                         ORVANE_LOG_DEBUG("orvane::shell", "showed the window");
                         return FALSE;
                     }),
                     nullptr);
    g_signal_connect(main_window.view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                         if (event == WEBKIT_LOAD_FINISHED)
                             ORVANE_LOG_DEBUG("orvane::shell", "loaded the page");
                     }),
                     nullptr);

    auto page = std::string(asset_origin) + "/" + state.config.page;
    webkit_web_view_load_uri(main_window.view, page.c_str());
    gtk_widget_show_all(GTK_WIDGET(main_window.window));
    if (state.setup_hook)
        run_guarded("the setup hook", [&] { state.setup_hook(*this); });

    signal_target = &state;
    state.loop_running = true;
    gtk_main();
    state.loop_running = false;
    signal_target = nullptr;

    g_source_remove(watch);
    state.handover_readers.clear(); // Joins them; each ends within its read limit.
    state.running.reset();
    state.outbox->close();
    if (state.window != nullptr)
        gtk_widget_destroy(GTK_WIDGET(state.window));
    g_object_unref(context);
    if (state.exit_callback)
        run_guarded("the exit callback", state.exit_callback);
    return 0;
}

// Accepts on the window's thread (it never waits) and reads on a thread of its own; the handover comes back to the
// window's thread to be handled.
void Application::read_handover_off_thread()
{
    auto& state = *m_state;
    auto peer = state.instance->accept_peer();
    if (!peer) {
        log_refused_start(peer.error());
        return;
    }
    auto const number = state.next_reader++;
    std::weak_ptr<bool> const running = state.running;
    state.handover_readers.emplace(number, std::jthread([this, number, running, peer = std::move(*peer)] {
        auto handover = InstanceLock::read_handover(peer.get(), handover_read_limit);
        post_to_main_thread([this, number, running, handover = std::move(handover)]() mutable {
            if (running.expired())
                return;
            auto& handling = *m_state;
            handling.handover_readers.erase(number); // Its thread has nothing left to do but end.
            if (!handover)
                log_refused_start(handover.error());
            else if (handling.second_instance_handler)
                run_guarded("a second start", [&] { handling.second_instance_handler(*this, std::move(*handover)); });
        });
    }));
}

EventEmitter Application::emitter() const
{
    return EventEmitter(m_state->outbox);
}

void Application::emit(std::string_view event_name, std::string payload_json) const
{
    emitter().emit(event_name, std::move(payload_json));
}

Status Application::restore_main_window()
{
    if (m_state->window == nullptr)
        return fail(CoreError::not_found("the main window"));
    restore_window(m_state->window);
    return {};
}

void Application::quit()
{
    if (m_state->window != nullptr)
        gtk_window_close(m_state->window);
}

void Application::end_if_hidden()
{
    // The State does not move while run() runs, and run() returns only after the loop has ended: a task posted
    // now runs inside the loop or never.
    post_to_main_thread([&state = *m_state] { (void)state.end_loop_if_hidden(); });
}

DialogProvider& Application::dialogs()
{
    return m_state->dialogs();
}

void Application::run_on_main_thread(std::function<void()> task) const
{
    post_to_main_thread(std::move(task));
}

} // namespace orvane::shell
