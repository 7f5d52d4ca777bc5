// The window program's dialogs for commands: the shell's open-file dialog and message box, shown on the main
// thread for a command that waits on a task thread.
#pragma once

#include "bridge/confirmation.hpp"
#include "bridge/file_picker.hpp"

#include <orvane/shell/application.hpp>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace orvane::launcher {

class ShellDialogs final : public FilePicker, public Confirmer {
public:
    // `app` must outlive every call; close() before it goes.
    explicit ShellDialogs(shell::Application& app) : m_app(app) { }

    // Blocks until the dialog is answered, or until close(): then as if the user had cancelled.
    [[nodiscard]] Result<std::optional<std::filesystem::path>> pick_file(FilePickRequest const& request) override;
    // Blocks until the box is answered, or until close(): then as if the user had declined.
    [[nodiscard]] bool confirm(ConfirmRequest const& request) override;

    // Once the window has closed no dialog answers: lets every waiting and later call return.
    void close();

private:
    // Shared with the dialogs' answers, which may come after a caller stopped waiting.
    struct Hub {
        std::mutex mutex;
        std::condition_variable changed;
        bool closed = false;
    };

    // Shows a dialog through `show` on the main thread and waits for the answer it stores, or for close().
    template <class Answer, class Show>
    std::optional<Answer> ask(Show show);

    shell::Application& m_app;
    std::shared_ptr<Hub> m_hub = std::make_shared<Hub>();
};

} // namespace orvane::launcher
