/*
 * Lets a worker thread ask the user something and wait for the answer. Both pick_file() and
 * confirm() go through ask(), which shows the dialog on the main thread and blocks its caller
 * until the dialog's callback delivers a value or close() is called. The hub's mutex guards the
 * answers and the closed flag.
 */
#include "app/shell_dialogs.hpp"

#include <fmt/format.h>

namespace orvane::launcher {

namespace fs = std::filesystem;

template <class Answer, class Show>
std::optional<Answer> ShellDialogs::ask(Show show)
{
    // Shared with the callback because close() can end the wait first; a late answer then still
    // has somewhere to be written.
    auto answer = std::make_shared<std::optional<Answer>>();
    auto deliver = [hub = m_hub, answer](Answer value) {
        std::lock_guard const lock(hub->mutex);
        *answer = std::move(value);
        hub->changed.notify_all();
    };
    m_app.run_on_main_thread([&app = m_app, show = std::move(show), deliver = std::move(deliver)]() mutable {
        show(app.dialogs(), std::move(deliver));
    });
    std::unique_lock lock(m_hub->mutex);
    // The condition is tested before sleeping, so an answer or a close that came earlier is not
    // missed.
    m_hub->changed.wait(lock, [&] { return answer->has_value() || m_hub->closed; });
    return *answer;
}

Result<std::optional<fs::path>> ShellDialogs::pick_file(FilePickRequest const& request)
{
    shell::FileDialog dialog;
    dialog.kind = shell::FileDialogKind::OpenFile;
    dialog.title = request.title;
    shell::FileFilter filter { request.filter_name, {} };
    // An extension "zip" becomes the pattern "*.zip".
    for (auto const& extension : request.extensions)
        filter.patterns.push_back("*." + extension);
    dialog.filters.push_back(std::move(filter));

    using Paths = std::vector<fs::path>;
    auto answer = ask<Paths>([dialog = std::move(dialog)](shell::DialogProvider& dialogs, auto deliver) mutable {
        dialogs.show_file_dialog(std::move(dialog), [deliver = std::move(deliver)](Paths paths) mutable {
            deliver(std::move(paths));
        });
    });
    // A closed hub and an empty selection both count as no choice, not as an error.
    if (!answer || answer->empty())
        return std::optional<fs::path>();
    auto chosen = answer->front();
    if (!chosen.is_absolute())
        return fail(core::CoreError::invalid_input(fmt::format("{} is not a file on this computer", chosen.string())));
    return std::optional(std::move(chosen));
}

bool ShellDialogs::confirm(ConfirmRequest const& request)
{
    shell::MessageBox box { request.title, request.text, shell::MessageLevel::Info,
                            { request.accept_label, request.decline_label } };
    using Button = std::optional<std::size_t>;
    auto answer = ask<Button>([box = std::move(box)](shell::DialogProvider& dialogs, auto deliver) mutable {
        dialogs.show_message(std::move(box), [deliver = std::move(deliver)](Button button) mutable {
            deliver(button);
        });
    });
    // Index 0 is the accept label. Index 1, a dialog ended without a button and a closed hub all
    // give false.
    return answer && *answer == std::size_t { 0 };
}

void ShellDialogs::close()
{
    std::lock_guard const lock(m_hub->mutex);
    // Nothing here clears the flag, so later calls to ask() do not wait either.
    m_hub->closed = true;
    m_hub->changed.notify_all();
}

} // namespace orvane::launcher
