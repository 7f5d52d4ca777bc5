// The six commands the setup page calls. Failures reach the page as a plain JSON string holding the message.
#pragma once

#include "engine/payload.hpp"

#include <orvane/shell/invocation.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvane::setup {

// What the commands need of the window around them; the window program gives the shell's, tests their own.
class SetupHost {
public:
    using FolderChosen = std::function<void(std::optional<std::filesystem::path>)>;

    virtual ~SetupHost() = default;
    // Main thread. Ends the setup with exit code 0 once the command has answered.
    virtual void end_setup() = 0;
    // Main thread. Shows the folder chooser; `done` runs once on the main thread, empty when cancelled.
    virtual void choose_folder(std::string const& title, std::filesystem::path const& start, FolderChosen done) = 0;
};

// "uninstall" when an argument (the program path included) is exactly "--uninstall" or the program's file stem
// is "uninstall" in any letter case, so the copy an install leaves opens as the uninstaller.
[[nodiscard]] std::string_view setup_mode(std::vector<std::string> const& command_line,
                                          std::optional<std::filesystem::path> const& program);

// The setup_info record as JSON, read afresh.
[[nodiscard]] std::string setup_info_json(std::string_view mode);

class SetupCommands {
public:
    // `command_line` holds the program path first. The host and payload must outlive the commands.
    SetupCommands(SetupHost& host, Payload const& payload, std::vector<std::string> command_line);
    SetupCommands(SetupCommands const&) = delete;
    SetupCommands& operator=(SetupCommands const&) = delete;
    // Waits for a running install or uninstall: leaving under it would cut a program file in half.
    ~SetupCommands();

    // Main thread.
    void handle(shell::Invocation invocation);

private:
    void pick_folder(shell::Invocation invocation);
    void install(shell::Invocation invocation);
    void uninstall(shell::Invocation invocation);
    void launch_launcher(shell::Invocation invocation);
    // Runs `work` on a thread of its own so the window stays responsive; it answers the call itself.
    template <class Work>
    void run_in_background(Work work);

    // One install or uninstall; `thread` is declared last so it is joined before `finished` goes.
    struct Task {
        std::atomic<bool> finished = false;
        std::jthread thread;
    };

    SetupHost& m_host;
    Payload const& m_payload;
    std::vector<std::string> m_command_line;
    std::mutex m_tasks_mutex;
    // A list, so a running task's flag keeps its address while finished ones are joined and dropped.
    std::list<Task> m_tasks;
};

} // namespace orvane::setup
