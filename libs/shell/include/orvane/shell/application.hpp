// The webview application shell: one GTK window holding a WebKit view of the embedded front end, the bridge that
// carries commands and events between page and host, dialogs, the opener and single-instance handling.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/shell/config.hpp>
#include <orvane/shell/dialogs.hpp>
#include <orvane/shell/event_emitter.hpp>
#include <orvane/shell/invocation.hpp>
#include <orvane/shell/single_instance.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane::shell {

class Application {
public:
    using SetupHook = std::function<void(Application&)>;
    using ExitCallback = std::function<void()>;
    using SecondInstanceHandler = std::function<void(Application&, Handover)>;
    using StayCheck = std::function<bool()>;

    // Checks the configuration; starts nothing. InvalidInput for an empty application id or product name, a
    // page missing from the asset table, a window smaller than its own minimum, or a website data folder that is
    // not an absolute path. On a machine without a GPU it sets the web process's painting to the CPU through the
    // environment, so call it before other threads start.
    [[nodiscard]] static Result<Application> create(ShellConfig config);
    Application(Application&&) noexcept;
    Application& operator=(Application&&) noexcept;
    ~Application();

    // Set these before run(). The invoke handler runs on the main thread for every command of the page, never
    // before the setup hook has returned. The setup hook runs once the window exists. The exit callback runs
    // once, after the loop has ended and before run() returns. The single-instance lock is held until the
    // Application goes, so a start during the exit hands over (and fails) instead of running beside it.
    void set_invoke_handler(InvokeHandler handler);
    void set_setup_hook(SetupHook hook);
    void set_exit_callback(ExitCallback callback);
    void set_second_instance_handler(SecondInstanceHandler handler);
    // Asked on the main thread when the window is closed. True hides the window instead: the loop and the
    // single-instance lock stay until end_if_hidden(), and a second start's handler can show the window again.
    // Without a check, closing the window ends the loop.
    void set_stay_check(StayCheck check);
    // Replaces the GTK dialogs (tests answer them from a script). Before run().
    void set_dialog_provider(std::unique_ptr<DialogProvider> provider);

    // Takes the single-instance lock; a second start hands `arguments` and its working folder to the first and
    // returns 0 without a window. Otherwise opens the window, runs the GTK main loop until it closes and returns
    // 0. While the loop runs, SIGTERM, SIGINT and SIGHUP close the window as quit() does, and end the loop when a
    // close has hidden it; once the loop has ended they are held off until the process ends, so the exit callback
    // and the program's last steps run whole and its status stays 0. Other when GTK cannot start (no
    // display); Io or Auth from the single-instance lock. Main thread, once;
    // the Application must not move while it runs (the hooks and the socket watch hold on to it).
    [[nodiscard]] Result<int> run(std::vector<std::string> arguments);

    // Any thread.
    [[nodiscard]] EventEmitter emitter() const;
    void emit(std::string_view event_name, std::string payload_json) const;

    // Main thread, while running. Shows the main window, lifts it out of the minimised state and focuses it.
    // NotFound when the window no longer exists.
    [[nodiscard]] Status restore_main_window();
    // Main thread, while running. Closes the window, which ends run() (or hides it; see set_stay_check).
    void quit();
    // Any thread, while running. Ends the loop when the window is hidden by a close; nothing otherwise.
    void end_if_hidden();
    [[nodiscard]] DialogProvider& dialogs();
    // Any thread. Queues `task` for a later turn of the main loop; a task queued after the loop ended never runs.
    void run_on_main_thread(std::function<void()> task) const;

private:
    struct State;
    explicit Application(std::unique_ptr<State> state);
    void read_handover_off_thread();
    std::unique_ptr<State> m_state;
};

} // namespace orvane::shell
