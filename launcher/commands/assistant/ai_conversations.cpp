/*
 * Reads stored AI conversations from the database in the app state: a list, searched when the
 * caller gives words to look for, or one conversation with its recent messages. A database error
 * ends the command and becomes its answer.
 */
#include "commands/assistant/assistant_commands.hpp"

#include "operations/assistant/assistant_rows.hpp"

#include <orvane/core/utf8.hpp>

namespace orvane::launcher {

namespace {

constexpr std::uint32_t default_listed_conversations = 60;
constexpr std::uint32_t shown_messages = 500;

} // namespace

CommandResult<std::vector<db::ConversationSummary>> ai_conversations(AppState& state, args::AiConversations args)
{
    auto const limit = args.limit.value_or(default_listed_conversations);
    // A query of nothing but whitespace trims to empty, so it lists conversations just as a
    // missing query does.
    auto const query = args.query ? core::trim_unicode_whitespace(*args.query) : std::string_view();
    return ORVANE_TRY_COMMAND(query.empty() ? state.db.list_ai_conversations(limit)
                                            : state.db.search_ai_conversations(query, limit));
}

CommandResult<ConversationDetail> ai_conversation(AppState& state, args::AiConversation args)
{
    auto conversation = ORVANE_TRY_COMMAND(state.db.get_ai_conversation(args.id));
    // Read after the conversation itself, so a failed lookup ends the command before any messages
    // are fetched.
    auto rows = ORVANE_TRY_COMMAND(state.db.recent_ai_messages(args.id, shown_messages));
    return ConversationDetail { std::move(conversation), to_conversation_messages(rows) };
}

} // namespace orvane::launcher
