#include "app/run.hpp"

#include "app/backend.hpp"
#include "app/context.hpp"
#include "app/setup.hpp"
#include "app/shell_bridge.hpp"
#include "app/shell_dialogs.hpp"

#include <front_end.hpp>

#include <orvane/core/log.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/shell/application.hpp>

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

namespace orvane::launcher {

namespace {

void report(std::string const& text)
{
    std::fputs((text + "\n").c_str(), stderr);
    std::fflush(stderr);
}

// A second start brings the running window forward. Once the window is gone there is nothing to restore and
// nothing worth a log line.
void restore_main_window(shell::Application& app, shell::Handover const&)
{
    auto restored = app.restore_main_window();
    if (!restored && restored.error().kind() != core::ErrorKind::NotFound)
        ORVANE_LOG_WARN("orvane_launcher", "could not restore the launcher window",
                        { { "error", restored.error().message() } });
}

} // namespace

int run(std::vector<std::string> arguments)
{
    // Resolved before the window: the page's own storage lives in the data folder too.
    auto layout = core::resolve_data_root();
    if (!layout) {
        report(setup_failure_text(layout.error()));
        return EXIT_FAILURE;
    }
    auto created = shell::Application::create(generate_context(embedded::front_end(), layout->root / "webview"));
    if (!created) {
        report(fmt::format("Orvane Launcher failed to start: {}", created.error().message()));
        return EXIT_FAILURE;
    }
    auto& app = *created;
    ShellBridge bridge(app.emitter());
    auto dialogs = std::make_shared<ShellDialogs>(app);
    // An accepted update ends the program the way a closed window does, so the exit callback runs as usual.
    auto end_launcher = [&app] { app.run_on_main_thread([&app] { app.quit(); }); };
    LauncherBackend backend(bridge, CommandServices { .file_picker = dialogs,
                                                      .update_handover = { dialogs, end_launcher } });

    app.set_invoke_handler([&](shell::Invocation invocation) { bridge.forward(std::move(invocation), backend); });
    app.set_setup_hook([&](shell::Application&) {
        // A game still running when the window closes keeps the process (windowless) until it ends, so its play
        // time and exit are recorded; the single-instance lock stays, and a new start shows the window again.
        StateOptions options { .layout = *layout };
        options.games_ended = [&app] { app.end_if_hidden(); };
        if (auto ready = setup_app(backend, std::move(options)); !ready) {
            // Nothing may answer commands without the state: stop here, before the loop turns once. Leaving
            // without unwinding keeps the runtime's threads and GTK from being torn down under each other.
            report(setup_failure_text(ready.error()));
            std::_Exit(EXIT_FAILURE);
        }
    });
    app.set_stay_check([&] {
        auto const& state = backend.state();
        return state && !state->running_games.copy().empty();
    });
    app.set_exit_callback([&] {
        dialogs->close(); // No dialog answers once the window is gone: a waiting import or update ends declined.
        if (!backend.shutdown()) {
            // A job ignored its stop request: leaving without unwinding is the only end that cannot run into it.
            report("Orvane Launcher ended with work still running");
            std::_Exit(EXIT_SUCCESS);
        }
    });
    app.set_second_instance_handler(restore_main_window);

    auto ran = app.run(std::move(arguments));
    if (!ran) {
        report(fmt::format("Orvane Launcher failed to start: {}", ran.error().message()));
        return EXIT_FAILURE;
    }
    return *ran;
}

} // namespace orvane::launcher
