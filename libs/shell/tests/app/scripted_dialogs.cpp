/*
 * Plays back dialog answers from two queues, one for message boxes and one for file dialogs, each
 * request using up the front entry of its own. The answer is posted to the main thread, so the
 * caller's callback does not run inside the show call.
 */
#include "scripted_dialogs.hpp"

#include "main_thread.hpp"

namespace orvane::shell {

ScriptedDialogs::ScriptedDialogs(std::deque<std::optional<std::size_t>> button_answers,
                                 std::deque<std::vector<std::filesystem::path>> file_answers)
    : m_button_answers(std::move(button_answers)), m_file_answers(std::move(file_answers))
{
}

void ScriptedDialogs::show_message(MessageBox box, MessageBoxDone done)
{
    if (m_observer)
        m_observer(box);
    std::optional<std::size_t> answer;
    // A scripted nullopt uses up an entry, unlike an empty queue.
    if (!m_button_answers.empty()) {
        answer = m_button_answers.front();
        m_button_answers.pop_front();
    }
    post_to_main_thread([done = std::move(done), answer] { done(answer); });
}

void ScriptedDialogs::show_file_dialog(FileDialog, FileDialogDone done)
{
    std::vector<std::filesystem::path> answer;
    if (!m_file_answers.empty()) {
        answer = std::move(m_file_answers.front());
        m_file_answers.pop_front();
    }
    post_to_main_thread([done = std::move(done), answer = std::move(answer)] { done(answer); });
}

} // namespace orvane::shell
