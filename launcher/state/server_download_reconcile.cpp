/*
 * Finds server downloads whose launcher is gone by the process id written into each task id, and
 * marks them cancelled. A task is kept only when that id belongs to a running process with this
 * executable's file name, which spares the downloads of another live launcher. The first error
 * ends the pass and is logged.
 */
#include "state/server_download_reconcile.hpp"

#include <orvane/core/log.hpp>
#include <orvane/core/process_lookup.hpp>
#include <orvane/core/time.hpp>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

namespace orvane::launcher {

namespace {

// The third ':'-separated field as an unsigned 32-bit process id: ASCII digits, one optional leading '+'.
std::optional<std::uint32_t> launcher_pid_of(std::string_view task_id)
{
    // For "server:abc:4242:u1" the two rounds leave "4242:u1", and the cut at the next colon
    // leaves "4242".
    for (int field = 0; field < 2; ++field) {
        auto const colon = task_id.find(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        task_id.remove_prefix(colon + 1);
    }
    auto digits = task_id.substr(0, task_id.find(':'));
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    std::uint32_t pid = 0;
    auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    // The parse stops at the first character that is not a digit, so `end` is checked too: "42x"
    // is refused rather than read as 42. 4294967296 is refused as out of range.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return pid;
}

Status cancel_orphaned_tasks(db::Database& database)
{
    auto const own = ORVANE_TRY(core::current_executable_path());
    auto const program = own.filename().string();
    // Without a program name there is nothing to compare processes with, so no task is touched.
    if (program.empty())
        return {};
    for (auto task : ORVANE_TRY(database.active_download_tasks())) {
        if (task.kind != "server")
            continue;
        // A task id without a readable process id is not skipped below and is cancelled as well.
        auto const pid = launcher_pid_of(task.id);
        if (pid && core::process_is_running(*pid, program))
            continue;
        task.status = db::DownloadStatus::Cancelled;
        task.error = std::string(interrupted_download_error);
        task.updated_at = core::now_rfc3339();
        ORVANE_TRY(database.upsert_download_task(task));
    }
    return {};
}

} // namespace

void reconcile_server_downloads(db::Database& database)
{
    if (auto const done = cancel_orphaned_tasks(database); !done)
        ORVANE_LOG_WARN("orvane_launcher::state", "could not reconcile interrupted server downloads",
            { { "error", done.error().message() } });
}

} // namespace orvane::launcher
