#include "app/run.hpp"

#include "app/backend.hpp"
#include "app/context.hpp"
#include "app/server_shutdown.hpp"
#include "app/setup.hpp"
#include "app/shell_bridge.hpp"
#include "app/shell_file_picker.hpp"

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
    auto picker = std::make_shared<ShellFilePicker>(app);
    LauncherBackend backend(bridge, CommandServices { .file_picker = picker });

    app.set_invoke_handler([&](shell::Invocation invocation) { bridge.forward(std::move(invocation), backend); });
    app.set_setup_hook([&](shell::Application&) {
        if (auto ready = setup_app(backend, StateOptions { .layout = *layout }); !ready) {
            // Nothing may answer commands without the state: stop here, before the loop turns once. Leaving
            // without unwinding keeps the runtime's threads and GTK from being torn down under each other.
            report(setup_failure_text(ready.error()));
            std::_Exit(EXIT_FAILURE);
        }
    });
    app.set_exit_callback([&] {
        picker->close(); // No dialog answers once the window is gone: a waiting import ends as cancelled.
        if (backend.state())
            stop_servers_before_exit(*backend.state());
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
