// The harness's scripted answers to dialogs, in the order tests queue them: shared by the page's own dialog calls
// and the file dialogs commands ask for, as one desktop would show them one after another.
#pragma once

#include "bridge/confirmation.hpp"
#include "bridge/file_picker.hpp"

#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace orvane::launcher {

class DialogAnswers {
public:
    // Answers are JSON texts.
    void push(std::string answer);
    // The next answer, or "null" (a person closing the dialog) once they run out.
    [[nodiscard]] std::string next();

private:
    std::mutex m_mutex;
    std::deque<std::string> m_answers;
};

// Takes a command's file dialog answer from the queue: a path text, a list holding one, or null for a cancel.
// Any other answer, or a path that is not absolute, is not a local file path.
class QueuedFilePicker final : public FilePicker {
public:
    explicit QueuedFilePicker(std::shared_ptr<DialogAnswers> answers) : m_answers(std::move(answers)) { }
    [[nodiscard]] Result<std::optional<std::filesystem::path>> pick_file(FilePickRequest const& request) override;

private:
    std::shared_ptr<DialogAnswers> m_answers;
};

// Takes a command's message box answer from the queue, as the page's boxes are answered: 0 (the first button)
// confirms; anything else declines.
class QueuedConfirmer final : public Confirmer {
public:
    explicit QueuedConfirmer(std::shared_ptr<DialogAnswers> answers) : m_answers(std::move(answers)) { }
    [[nodiscard]] bool confirm(ConfirmRequest const& request) override;

private:
    std::shared_ptr<DialogAnswers> m_answers;
};

} // namespace orvane::launcher
