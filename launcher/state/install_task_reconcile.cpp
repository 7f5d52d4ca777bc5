#include "state/install_task_reconcile.hpp"

#include <orvane/core/log.hpp>
#include <orvane/core/process_lookup.hpp>
#include <orvane/core/time.hpp>

#include <cstdint>
#include <string>

#include <unistd.h>

namespace orvane::launcher {

namespace {

Status fail_orphaned_installs(db::Database& database, std::filesystem::path const& proc_dir)
{
    auto tasks = ORVANE_TRY(database.active_download_tasks());
    std::erase_if(tasks, [](db::DownloadTask const& task) { return task.kind != "version"; });
    // Looked for only when there is a row to settle: reading every process's name delays each start.
    if (tasks.empty())
        return {};
    auto const own = ORVANE_TRY(core::current_executable_path());
    auto const program = own.filename().string();
    if (program.empty() || core::other_process_running(program, static_cast<std::uint32_t>(::getpid()), proc_dir))
        return {};
    for (auto& task : tasks) {
        task.status = db::DownloadStatus::Failed;
        task.error = std::string(interrupted_install_error);
        task.updated_at = core::now_rfc3339();
        ORVANE_TRY(database.upsert_download_task(task));
    }
    return {};
}

} // namespace

void reconcile_version_installs(db::Database& database, std::filesystem::path const& proc_dir)
{
    if (auto const done = fail_orphaned_installs(database, proc_dir); !done)
        ORVANE_LOG_WARN("orvane_launcher::state", "could not settle interrupted version installs",
            { { "error", done.error().message() } });
}

} // namespace orvane::launcher
