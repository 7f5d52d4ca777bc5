/*
 * Hands out queued answers first in, first out under a mutex; the file picker and the confirmer
 * each use up one answer per dialog, even one they reject.
 */
#include "dialog_answers.hpp"

#include <orvane/core/json.hpp>

#include <fmt/format.h>

namespace orvane::launcher {

void DialogAnswers::push(std::string answer)
{
    std::lock_guard const lock(m_mutex);
    m_answers.push_back(std::move(answer));
}

std::string DialogAnswers::next()
{
    std::lock_guard const lock(m_mutex);
    if (m_answers.empty())
        return "null";
    auto answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}

Result<std::optional<std::filesystem::path>> QueuedFilePicker::pick_file(FilePickRequest const&)
{
    auto const text = m_answers->next();
    auto answer = json::parse(text);
    if (answer && answer->is_null())
        return std::optional<std::filesystem::path>();
    // A text that fails to parse becomes a null pointer and so meets the same error as an answer
    // of the wrong type.
    auto const* chosen = answer ? &*answer : nullptr;
    // ["/a/b"] is unwrapped to its path; a list of two stays a list and is refused below.
    if (chosen != nullptr && chosen->is_array() && chosen->items().size() == 1)
        chosen = &chosen->items().front();
    if (chosen == nullptr || !chosen->is_string() || !std::filesystem::path(chosen->as_string()).is_absolute())
        return fail(core::CoreError::invalid_input(fmt::format("{} is not a local file path", text)));
    return std::optional(std::filesystem::path(chosen->as_string()));
}

bool QueuedConfirmer::confirm(ConfirmRequest const&)
{
    // Compares the exact text, so "null" from an empty queue declines.
    return m_answers->next() == "0";
}

} // namespace orvane::launcher
