/*
 * Walks the unfinished download tasks and rewrites those of kind "version" as failed, but only
 * when this process does not share the data folder. The outcome is logged at most, so a caller
 * cannot tell whether the step succeeded.
 */
#include "state/install_task_reconcile.hpp"

#include <orvane/core/log.hpp>
#include <orvane/core/time.hpp>

#include <string>

namespace orvane::launcher {

namespace {

Status fail_orphaned_installs(db::Database& database)
{
    auto tasks = ORVANE_TRY(database.active_download_tasks());
    for (auto& task : tasks) {
        if (task.kind != "version")
            continue;
        task.status = db::DownloadStatus::Failed;
        task.error = std::string(interrupted_install_error);
        task.updated_at = core::now_rfc3339();
        // A failure here returns at once, so the later rows stay active and a later call finds
        // them again.
        ORVANE_TRY(database.upsert_download_task(task));
    }
    return {};
}

} // namespace

void reconcile_version_installs(db::Database& database, FolderUse use)
{
    // Another process on this data folder may be installing right now; its rows are its own.
    if (use == FolderUse::Shared)
        return;
    if (auto const done = fail_orphaned_installs(database); !done)
        ORVANE_LOG_WARN("orvane_launcher::state", "could not settle interrupted version installs",
            { { "error", done.error().message() } });
}

} // namespace orvane::launcher
