/*
 * Records update attempts in the update_history table and settles how each one ended. A row begins
 * as 'installer_requested'; it becomes 'installer_failed' through the id its insert returned, or
 * 'installed' or 'not_observed' when the history is reconciled with the running version. Each
 * method holds the connection's lock while its statement runs and hands errors back to the caller.
 */
#include "connection.hpp"

namespace orvane::db {

namespace {

// The indexes follow the SELECT list in recent_update_history, so the two must change together.
// Only from_version may be NULL.
Result<UpdateHistoryEntry> read_entry(Row const& row)
{
    UpdateHistoryEntry entry;
    entry.id = ORVANE_TRY(row.integer(0));
    entry.at = ORVANE_TRY(row.text(1));
    entry.from_version = ORVANE_TRY(row.optional_text(2));
    entry.to_version = ORVANE_TRY(row.text(3));
    entry.channel = ORVANE_TRY(row.text(4));
    entry.outcome = ORVANE_TRY(row.text(5));
    return entry;
}

} // namespace

Result<std::int64_t> Database::insert_update_request(std::string_view at, std::string_view from_version,
                                                     std::string_view to_version, std::string_view channel)
{
    auto session = ORVANE_TRY(m_connection->lock());
    ORVANE_TRY(session.execute("INSERT INTO update_history (at, from_version, to_version, channel, outcome) "
                               "VALUES (?1, ?2, ?3, ?4, 'installer_requested')",
                               at, from_version, to_version, channel));
    // Read under the same lock as the insert, as another insert on this connection would replace
    // the value.
    return session.last_insert_id();
}

Status Database::mark_update_installer_failed(std::int64_t id)
{
    auto session = ORVANE_TRY(m_connection->lock());
    return session.execute("UPDATE update_history SET outcome = 'installer_failed' WHERE id = ?1", id);
}

Status Database::reconcile_update_history(std::string_view running_version)
{
    auto session = ORVANE_TRY(m_connection->lock());
    // Touches waiting rows only, so settled outcomes survive repeated calls. With 1.3.0 running, a
    // waiting row for 1.3.0 becomes 'installed' and one for 1.2.0 'not_observed'.
    return session.execute("UPDATE update_history "
                           "SET outcome = CASE WHEN to_version = ?1 THEN 'installed' ELSE 'not_observed' END "
                           "WHERE outcome = 'installer_requested'",
                           running_version);
}

Result<std::vector<UpdateHistoryEntry>> Database::recent_update_history(std::uint32_t limit)
{
    auto session = ORVANE_TRY(m_connection->lock());
    auto statement = ORVANE_TRY(session.query("SELECT id, at, from_version, to_version, channel, outcome "
                                              "FROM update_history ORDER BY id DESC LIMIT ?1",
                                              limit));
    return statement.read_all(read_entry);
}

} // namespace orvane::db
