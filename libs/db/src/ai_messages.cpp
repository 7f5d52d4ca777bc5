/*
 * Appends messages to a conversation and reads back its latest ones. Appending also keeps the
 * parent row current: updated_at takes the time of the new message, and a first message from the
 * user supplies the title through conversation_title.
 */
#include "connection.hpp"
#include "conversation_title.hpp"

namespace orvane::db {

namespace {

Result<AiMessageRow> read_message(Row const& row)
{
    AiMessageRow message;
    message.id = ORVANE_TRY(row.integer(0));
    message.conversation_id = ORVANE_TRY(row.text(1));
    message.role = ORVANE_TRY(row.text(2));
    message.content = ORVANE_TRY(row.text(3));
    message.created_at = ORVANE_TRY(row.text(4));
    return message;
}

} // namespace

Result<std::int64_t> Database::append_ai_message(std::string_view conversation_id, std::string_view role,
                                                 std::string_view content, std::string_view at)
{
    // One hold for count, insert and rename: two first questions racing cannot both rename the conversation.
    auto session = ORVANE_TRY(m_connection->lock());
    auto count_statement
        = ORVANE_TRY(session.query("SELECT COUNT(*) FROM ai_messages WHERE conversation_id = ?1", conversation_id));
    // Counted before the insert, so 0 means the new message is the first; after the insert the
    // same case would give 1.
    auto const earlier_messages = ORVANE_TRY(count_statement.read_one([](Row const& row) { return row.integer(0); }));

    ORVANE_TRY(session.execute("INSERT INTO ai_messages (conversation_id, role, content, created_at) "
                               "VALUES (?1, ?2, ?3, ?4)",
                               conversation_id, role, content, at));
    auto const id = session.last_insert_id();

    // Only the conversation's very first message can set the title. If a message with another role
    // came first, a later "user" message finds a count of 1 and the title stays.
    if (role == "user" && earlier_messages == 0)
        ORVANE_TRY(session.execute("UPDATE ai_conversations SET title = ?2, updated_at = ?3 WHERE id = ?1",
                                   conversation_id, conversation_title(content), at));
    else
        ORVANE_TRY(session.execute("UPDATE ai_conversations SET updated_at = ?2 WHERE id = ?1", conversation_id, at));
    return id;
}

Result<std::vector<AiMessageRow>> Database::recent_ai_messages(std::string_view conversation_id, std::uint32_t limit)
{
    auto session = ORVANE_TRY(m_connection->lock());
    // The inner query picks the newest rows and the outer one puts them back in reading order:
    // with ids 1 to 5 and a limit of 2 it picks 5 and 4, then returns 4 and 5.
    auto statement = ORVANE_TRY(session.query(
        "SELECT id, conversation_id, role, content, created_at FROM ("
        "SELECT id, conversation_id, role, content, created_at FROM ai_messages WHERE conversation_id = ?1 "
        "ORDER BY id DESC LIMIT ?2) ORDER BY id ASC",
        conversation_id, limit));
    return statement.read_all(read_message);
}

} // namespace orvane::db
