/*
 * Stores, lists, searches and deletes the rows of ai_conversations in SQLite. Each Database method
 * takes its session from m_connection->lock() and keeps it until it returns, so its statements run
 * under one hold. The reading methods share one SELECT prefix and one row reader, and differ in
 * the WHERE, ORDER BY and LIMIT text they append.
 */
#include "connection.hpp"

#include <orvane/core/utf8.hpp>

#include <algorithm>

namespace orvane::db {

namespace {

core::CoreError conversation_not_found(std::string_view id)
{
    return core::CoreError::not_found("conversation " + std::string(id));
}

// "%", "_" and the escape character itself match literally once preceded by "\".
std::string like_pattern(std::string_view query)
{
    // The bare "%" at each end makes this a substring match: the query 50%_a becomes %50\%\_a%.
    std::string pattern = "%";
    for (char const c : query) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    return pattern;
}

// read_conversation reads these columns by position, 0 to 5, so the two must change together. The
// count is a subquery so that a conversation without messages still gives a row, with 0. The text
// ends without a space, so each appended clause starts with one.
constexpr std::string_view select_conversations
    = "SELECT c.id, c.title, c.model, c.created_at, c.updated_at, "
      "(SELECT COUNT(*) FROM ai_messages m WHERE m.conversation_id = c.id) FROM ai_conversations c";

Result<ConversationSummary> read_conversation(Row const& row)
{
    ConversationSummary summary;
    summary.id = ORVANE_TRY(row.text(0));
    summary.title = ORVANE_TRY(row.text(1));
    summary.model = ORVANE_TRY(row.optional_text(2));
    summary.created_at = ORVANE_TRY(row.text(3));
    summary.updated_at = ORVANE_TRY(row.text(4));
    // SQLite integers are signed; without the floor at 0, a -1 would wrap to the largest 64-bit
    // value.
    summary.message_count = static_cast<std::uint64_t>(std::max<std::int64_t>(ORVANE_TRY(row.integer(5)), 0));
    return summary;
}

} // namespace

Status Database::create_ai_conversation(std::string_view id, std::string_view title,
                                        std::optional<std::string_view> model, std::string_view at)
{
    auto session = ORVANE_TRY(m_connection->lock());
    // ?4 is bound once and used twice, so a new row starts with updated_at equal to created_at.
    return session.execute("INSERT INTO ai_conversations (id, title, model, created_at, updated_at) "
                           "VALUES (?1, ?2, ?3, ?4, ?4)",
                           id, title, model, at);
}

Result<std::vector<ConversationSummary>> Database::list_ai_conversations(std::uint32_t limit)
{
    auto session = ORVANE_TRY(m_connection->lock());
    auto statement
        = ORVANE_TRY(session.query(std::string(select_conversations) + " ORDER BY c.updated_at DESC LIMIT ?1",
                                   std::min(limit, max_listed_conversations)));
    return statement.read_all(read_conversation);
}

Result<std::vector<ConversationSummary>> Database::search_ai_conversations(std::string_view query, std::uint32_t limit)
{
    auto const trimmed = core::trim_unicode_whitespace(query);
    // A blank query would match every title, so it becomes a plain listing. This comes before the
    // lock because list_ai_conversations takes the lock itself.
    if (trimmed.empty())
        return list_ai_conversations(limit);
    auto session = ORVANE_TRY(m_connection->lock());
    // EXISTS lists a conversation once however many of its messages match. ?1 serves both LIKE
    // tests, and each needs its own ESCAPE clause for the backslashes from like_pattern to count.
    auto statement = ORVANE_TRY(session.query(
        std::string(select_conversations)
            + " WHERE c.title LIKE ?1 ESCAPE '\\' OR EXISTS (SELECT 1 FROM ai_messages m "
              "WHERE m.conversation_id = c.id AND m.content LIKE ?1 ESCAPE '\\') "
              "ORDER BY c.updated_at DESC LIMIT ?2",
        like_pattern(trimmed), std::min(limit, max_listed_conversations)));
    return statement.read_all(read_conversation);
}

Result<ConversationSummary> Database::get_ai_conversation(std::string_view id)
{
    auto session = ORVANE_TRY(m_connection->lock());
    auto statement = ORVANE_TRY(session.query(std::string(select_conversations) + " WHERE c.id = ?1", id));
    auto summary = ORVANE_TRY(statement.read_first(read_conversation));
    if (!summary)
        return fail(conversation_not_found(id));
    return std::move(*summary);
}

Status Database::set_ai_conversation_model(std::string_view id, std::string_view model, std::string_view at)
{
    auto session = ORVANE_TRY(m_connection->lock());
    // An id that matches no row changes nothing and still returns success.
    return session.execute("UPDATE ai_conversations SET model = ?2, updated_at = ?3 WHERE id = ?1", id, model, at);
}

Status Database::delete_ai_conversation(std::string_view id)
{
    auto session = ORVANE_TRY(m_connection->lock());
    ORVANE_TRY(session.execute("DELETE FROM ai_conversations WHERE id = ?1", id));
    // A DELETE that matches no row is not an SQL error, so the change count is what reveals an
    // unknown id.
    if (session.changes() == 0)
        return fail(conversation_not_found(id));
    return {};
}

} // namespace orvane::db
