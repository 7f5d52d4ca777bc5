// A DialogProvider for tests: every box and file dialog is answered from a script, on a later main-loop turn as
// a person would, and reported to an observer.
#pragma once

#include <orvane/shell/dialogs.hpp>

#include <deque>
#include <functional>

namespace orvane::shell {

class ScriptedDialogs final : public DialogProvider {
public:
    // Button indices for message boxes, in order; nullopt (dismissed) once they run out. File dialogs answer
    // with `file_answers` in order, then cancel.
    explicit ScriptedDialogs(std::deque<std::optional<std::size_t>> button_answers,
                             std::deque<std::vector<std::filesystem::path>> file_answers = {});

    // Called on the main thread for every box, before it is answered.
    void set_observer(std::function<void(MessageBox const&)> observer) { m_observer = std::move(observer); }

    void show_message(MessageBox box, MessageBoxDone done) override;
    void show_file_dialog(FileDialog dialog, FileDialogDone done) override;

private:
    std::deque<std::optional<std::size_t>> m_button_answers;
    std::deque<std::vector<std::filesystem::path>> m_file_answers;
    std::function<void(MessageBox const&)> m_observer;
};

} // namespace orvane::shell
