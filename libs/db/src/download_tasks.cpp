/*
 * Keeps the records of downloads in download_tasks: an upsert keyed on id writes them, read_task
 * turns rows back into tasks, and pruning drops old finished ones. Statuses are stored as the
 * words of json::Codec<DownloadStatus>, but the active and prune queries spell those words out in
 * SQL, so a renamed status has to change in both places.
 */
#include "connection.hpp"

#include <algorithm>

namespace orvane::db {

namespace {

// read_task reads these columns by position, 0 to 11; a column added in the middle shifts every
// index after it.
constexpr std::string_view select_tasks = "SELECT id, kind, label, url, dest, expected_sha1, bytes_total, "
                                          "bytes_done, status, error, created_at, updated_at FROM download_tasks";

// Unknown texts read as queued, so a row written by another version never fails the downloads page.
DownloadStatus status_from_text(std::string_view text)
{
    auto const status = json::Codec<DownloadStatus>::from_word(text);
    return status.value_or(DownloadStatus::Queued);
}

Result<DownloadTask> read_task(Row const& row)
{
    auto const status = ORVANE_TRY(row.text(8));
    DownloadTask task;
    task.id = ORVANE_TRY(row.text(0));
    task.kind = ORVANE_TRY(row.text(1));
    task.label = ORVANE_TRY(row.text(2));
    task.url = ORVANE_TRY(row.text(3));
    task.dest = ORVANE_TRY(row.text(4));
    task.expected_sha1 = ORVANE_TRY(row.optional_text(5));
    auto const bytes_total = ORVANE_TRY(row.optional_integer(6));
    auto const bytes_done = ORVANE_TRY(row.integer(7));
    task.status = status_from_text(status);
    task.error = ORVANE_TRY(row.optional_text(9));
    task.created_at = ORVANE_TRY(row.text(10));
    task.updated_at = ORVANE_TRY(row.text(11));
    // A NULL total stays unset, which keeps it distinct from a total of 0; a negative one becomes
    // 0 instead of wrapping.
    if (bytes_total)
        task.bytes_total = static_cast<std::uint64_t>(std::max<std::int64_t>(*bytes_total, 0));
    task.bytes_done = static_cast<std::uint64_t>(std::max<std::int64_t>(bytes_done, 0));
    return task;
}

} // namespace

Status Database::upsert_download_task(DownloadTask const& task)
{
    auto session = ORVANE_TRY(m_connection->lock());
    // kind, label and created_at are not in the SET list, so saving a known id again keeps their
    // first values. A progress update therefore does not move the task in recent_download_tasks,
    // which sorts by created_at.
    return session.execute(
        "INSERT INTO download_tasks (id, kind, label, url, dest, expected_sha1, bytes_total, bytes_done, status, "
        "error, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) "
        "ON CONFLICT(id) DO UPDATE SET url = excluded.url, dest = excluded.dest, "
        "expected_sha1 = excluded.expected_sha1, bytes_total = excluded.bytes_total, "
        "bytes_done = excluded.bytes_done, status = excluded.status, error = excluded.error, "
        "updated_at = excluded.updated_at",
        task.id, task.kind, task.label, task.url, task.dest, task.expected_sha1, task.bytes_total, task.bytes_done,
        json::Codec<DownloadStatus>::to_word(task.status), task.error, task.created_at, task.updated_at);
}

Result<std::vector<DownloadTask>> Database::recent_download_tasks(std::uint32_t limit)
{
    auto session = ORVANE_TRY(m_connection->lock());
    auto statement = ORVANE_TRY(
        session.query(std::string(select_tasks) + " ORDER BY created_at DESC, rowid DESC LIMIT ?1", limit));
    return statement.read_all(read_task);
}

Result<std::vector<DownloadTask>> Database::active_download_tasks()
{
    auto session = ORVANE_TRY(m_connection->lock());
    // The filter tests the stored word, so a row with an unknown status, which read_task would
    // give as queued, is not returned here.
    auto statement = ORVANE_TRY(session.query(std::string(select_tasks) + " WHERE status IN ('queued', 'running')"));
    return statement.read_all(read_task);
}

Result<std::uint64_t> Database::prune_download_tasks(std::uint32_t keep)
{
    auto session = ORVANE_TRY(m_connection->lock());
    // The subquery names the finished rows to keep. With `keep` 2 and finished tasks updated at
    // times 1, 2 and 3, the one from time 1 goes; queued and running tasks are neither counted nor
    // deleted. With `keep` 0 the subquery is empty and every finished task goes.
    ORVANE_TRY(session.execute("DELETE FROM download_tasks WHERE status IN ('done', 'failed', 'cancelled') "
                               "AND id NOT IN (SELECT id FROM download_tasks "
                               "WHERE status IN ('done', 'failed', 'cancelled') ORDER BY updated_at DESC LIMIT ?1)",
                               keep));
    // Read under the same hold as the DELETE, so that no other statement on the connection can
    // replace the count.
    return session.changes();
}

} // namespace orvane::db
