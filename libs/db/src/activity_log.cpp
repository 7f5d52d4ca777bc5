/*
 * Writes, lists and prunes the rows of activity_log. Each statement runs in a session obtained
 * from the connection's lock. Listing and pruning both take the id, not the timestamp, as the
 * measure of age. A failed write ends in a warning, while listing and pruning return their errors
 * to the caller.
 */
#include "connection.hpp"

#include <orvane/core/time.hpp>
#include <orvane/core/warn_on_failure.hpp>

namespace orvane::db {

namespace {

// The column numbers follow the SELECT list in recent_activity; change the two together.
Result<ActivityEntry> read_entry(Row const& row)
{
    ActivityEntry entry;
    entry.id = ORVANE_TRY(row.integer(0));
    entry.at = ORVANE_TRY(row.text(1));
    entry.level = ORVANE_TRY(row.text(2));
    entry.source = ORVANE_TRY(row.text(3));
    entry.message = ORVANE_TRY(row.text(4));
    entry.details = ORVANE_TRY(row.optional_text(5));
    return entry;
}

} // namespace

void Database::insert_activity(std::string_view at, std::string_view level, std::string_view source,
                               std::string_view message, std::optional<std::string_view> details)
{
    // The lambda gives ORVANE_TRY a Status-returning function to leave early, which the void
    // method cannot be. Its session is gone before the warning is logged.
    auto const written = [&]() -> Status {
        auto session = ORVANE_TRY(m_connection->lock());
        return session.execute("INSERT INTO activity_log (at, level, source, message, details) "
                               "VALUES (?1, ?2, ?3, ?4, ?5)",
                               at, level, source, message, details);
    }();
    core::warn_on_failure(written, "orvane::db", "an activity row was not written");
}

void Database::log_activity(std::string_view level, std::string_view source, std::string_view message,
                            std::optional<std::string_view> details)
{
    insert_activity(core::now_rfc3339(), level, source, message, details);
}

Result<std::vector<ActivityEntry>> Database::recent_activity(std::uint32_t limit)
{
    auto session = ORVANE_TRY(m_connection->lock());
    auto statement = ORVANE_TRY(session.query(
        "SELECT id, at, level, source, message, details FROM activity_log ORDER BY id DESC LIMIT ?1", limit));
    return statement.read_all(read_entry);
}

Result<std::uint64_t> Database::prune_activity_log(std::uint32_t keep)
{
    auto session = ORVANE_TRY(m_connection->lock());
    // With ids 5, 7 and 9 and a keep of 2, the subquery picks 9 and 7, so row 5 is deleted. A keep
    // of 0 empties the table.
    ORVANE_TRY(session.execute(
        "DELETE FROM activity_log WHERE id NOT IN (SELECT id FROM activity_log ORDER BY id DESC LIMIT ?1)", keep));
    return session.changes();
}

} // namespace orvane::db
