/*
 * Stores the assistant's actions, reads them back singly or as a list, and marks them undone. Each
 * method locks the connection and uses that one session to its end, so the new id or the change
 * count it reads belongs to its own statement. Looking up and marking share one NotFound error for
 * an id without a row.
 */
#include "connection.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace orvane::db {

namespace {

core::CoreError action_not_found(std::int64_t id)
{
    return core::CoreError::not_found(fmt::format("action {}", id));
}

// Serves two SELECTs, in get_ai_action and recent_ai_actions; both must list their columns in this
// order.
Result<AiActionRow> read_action(Row const& row)
{
    AiActionRow action;
    action.id = ORVANE_TRY(row.integer(0));
    action.at = ORVANE_TRY(row.text(1));
    action.tool = ORVANE_TRY(row.text(2));
    action.payload = ORVANE_TRY(row.text(3));
    action.outcome = ORVANE_TRY(row.text(4));
    action.detail = ORVANE_TRY(row.optional_text(5));
    return action;
}

} // namespace

Result<std::int64_t> Database::insert_ai_action(std::string_view at, std::string_view tool, std::string_view payload,
                                                std::string_view outcome, std::optional<std::string_view> detail)
{
    auto session = ORVANE_TRY(m_connection->lock());
    ORVANE_TRY(session.execute("INSERT INTO ai_actions (at, tool, payload, outcome, detail) "
                               "VALUES (?1, ?2, ?3, ?4, ?5)",
                               at, tool, payload, outcome, detail));
    // Read while the session is still held, so an insert from another thread cannot replace the id
    // first.
    return session.last_insert_id();
}

Result<AiActionRow> Database::get_ai_action(std::int64_t id)
{
    auto session = ORVANE_TRY(m_connection->lock());
    auto statement
        = ORVANE_TRY(session.query("SELECT id, at, tool, payload, outcome, detail FROM ai_actions WHERE id = ?1", id));
    auto action = ORVANE_TRY(statement.read_first(read_action));
    // No matching row is not an engine failure: the read succeeds with an empty result, turned
    // into NotFound here.
    if (!action)
        return fail(action_not_found(id));
    return std::move(*action);
}

Result<std::vector<AiActionRow>> Database::recent_ai_actions(std::uint32_t limit)
{
    auto session = ORVANE_TRY(m_connection->lock());
    // A limit of 1000 is cut to 200, while 50 stays 50.
    auto statement = ORVANE_TRY(session.query(
        "SELECT id, at, tool, payload, outcome, detail FROM ai_actions ORDER BY id DESC LIMIT ?1",
        std::min(limit, max_listed_actions)));
    return statement.read_all(read_action);
}

Status Database::mark_ai_action_undone(std::int64_t id)
{
    auto session = ORVANE_TRY(m_connection->lock());
    ORVANE_TRY(session.execute("UPDATE ai_actions SET outcome = 'undone' WHERE id = ?1", id));
    // SQLite counts the rows an UPDATE matches even if the value stays the same, so zero means an
    // unknown id, and marking an undone action again succeeds.
    if (session.changes() == 0)
        return fail(action_not_found(id));
    return {};
}

} // namespace orvane::db
