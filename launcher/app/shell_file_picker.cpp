/*
 * Lets a command on a task thread ask for a file: the request becomes a shell dialog posted to the
 * main thread, and its answer comes back through shared state under the hub's mutex. Closing the
 * picker ends the wait and counts as a cancel.
 */
#include "app/shell_file_picker.hpp"

#include <fmt/format.h>

namespace orvane::launcher {

namespace fs = std::filesystem;

Result<std::optional<fs::path>> ShellFilePicker::pick_file(FilePickRequest const& request)
{
    shell::FileDialog dialog;
    dialog.kind = shell::FileDialogKind::OpenFile;
    dialog.title = request.title;
    shell::FileFilter filter { request.filter_name, {} };
    // Extensions are given without the dot: `zip` becomes the pattern `*.zip`.
    for (auto const& extension : request.extensions)
        filter.patterns.push_back("*." + extension);
    dialog.filters.push_back(std::move(filter));

    using Paths = std::vector<fs::path>;
    // An empty optional means not answered yet, an empty list means answered without a file; the
    // wait below needs the difference.
    auto answer = std::make_shared<std::optional<Paths>>();
    m_app.run_on_main_thread([&app = m_app, hub = m_hub, answer, dialog = std::move(dialog)]() mutable {
        app.dialogs().show_file_dialog(std::move(dialog), [hub, answer](Paths paths) {
            std::lock_guard const lock(hub->mutex);
            *answer = std::move(paths);
            hub->changed.notify_all();
        });
    });

    std::unique_lock lock(m_hub->mutex);
    m_hub->changed.wait(lock, [&] { return answer->has_value() || m_hub->closed; });
    // The answer is looked at before `closed`, so a file chosen just ahead of close() still
    // counts.
    if (!answer->has_value() || (*answer)->empty())
        return std::optional<fs::path>();
    auto chosen = (*answer)->front();
    if (!chosen.is_absolute())
        return fail(core::CoreError::invalid_input(fmt::format("{} is not a file on this computer", chosen.string())));
    return std::optional(std::move(chosen));
}

void ShellFilePicker::close()
{
    std::lock_guard const lock(m_hub->mutex);
    m_hub->closed = true;
    m_hub->changed.notify_all();
}

} // namespace orvane::launcher
