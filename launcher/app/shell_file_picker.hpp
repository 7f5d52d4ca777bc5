// The window program's open-file dialog: the shell's dialog, shown on the main thread for a command that waits
// on a task thread.
#pragma once

#include "commands/file_picker.hpp"

#include <orvane/shell/application.hpp>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace orvane::launcher {

class ShellFilePicker final : public FilePicker {
public:
    // `app` must outlive every pick_file call; close() before it goes.
    explicit ShellFilePicker(shell::Application& app) : m_app(app) { }

    // Blocks until the dialog is answered, or until close(): then as if the user had cancelled.
    [[nodiscard]] Result<std::optional<std::filesystem::path>> pick_file(FilePickRequest const& request) override;

    // Once the window has closed no dialog answers: lets every waiting and later pick_file return.
    void close();

private:
    // Shared with the dialogs' answers, which may come after a caller stopped waiting.
    struct Hub {
        std::mutex mutex;
        std::condition_variable changed;
        bool closed = false;
    };

    shell::Application& m_app;
    std::shared_ptr<Hub> m_hub = std::make_shared<Hub>();
};

} // namespace orvane::launcher
