/*
 * Tests the assistant's storage: conversations with their messages, the search over both, and the
 * log of actions that can be marked undone. A conversation has to be created before messages are
 * appended, and an append also moves its updated_at, which in turn decides the order of listings.
 * Times are short strings such as "t0" and "t1", since the tests need them only to compare and
 * sort as text.
 */
#include "db_fixture.hpp"

#include <fmt/format.h>

using namespace orvane;
using namespace orvane::db;
using namespace orvane::db::testing;

namespace {

// Counts pieces, not bytes: forty "é" are 40 characters but 80 bytes in UTF-8, which is the
// difference the title test relies on.
std::string repeat(std::string_view piece, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

std::vector<std::string> ids(std::vector<ConversationSummary> const& rows)
{
    std::vector<std::string> out;
    for (auto const& row : rows)
        out.push_back(row.id);
    return out;
}

} // namespace

using Assistant = DatabaseTest;

TEST_F(Assistant, FirstQuestionNamesTheConversation)
{
    struct Case {
        std::string_view name;
        std::string content;
        std::string title;
    };
    auto const ellipsis = std::string("\u2026");
    // The title is the first line that holds text, with its ends trimmed and each run of blanks
    // made one space. Up to 80 characters stay whole; 81 become 79 plus the ellipsis, 80 again. In
    // the multi-byte case 40 + 41 characters are cut to 40 + 39.
    Case const cases[] = {
        { "words", "  How do I\tinstall   Fabric?\nsecond line", "How do I install Fabric?" },
        { "crlf", "first\r\nsecond", "first" },
        { "blank lines first", "\n \t\r\n  third line  \nfourth", "third line" },
        { "empty", "", "New conversation" },
        { "only blanks", " \t ", "New conversation" },
        { "80 characters", repeat("a", 80), repeat("a", 80) },
        { "81 characters", repeat("a", 81), repeat("a", 79) + ellipsis },
        // 2- and 3-byte characters: cut at the 79th character, never inside one.
        { "multi-byte", repeat("é", 40) + repeat("語", 41), repeat("é", 40) + repeat("語", 39) + ellipsis },
    };
    int next = 0;
    for (auto const& [name, content, title] : cases) {
        SCOPED_TRACE(name);
        // A conversation of its own for each case, so that the message is the first one in it.
        auto const id = "c" + std::to_string(++next);
        ASSERT_TRUE(db().create_ai_conversation(id, "New conversation", std::nullopt, "t0"));
        ASSERT_TRUE(db().append_ai_message(id, "user", content, "t1"));
        auto const summary = db().get_ai_conversation(id);
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->title, title);
        EXPECT_EQ(summary->updated_at, "t1");
    }
}

TEST_F(Assistant, OnlyTheFirstUserMessageRenames)
{
    ASSERT_TRUE(db().create_ai_conversation("a", "Kept", "llama3", "t0"));
    ASSERT_TRUE(db().append_ai_message("a", "assistant", "Hello there", "t1"));
    // A user message that comes after an assistant one leaves the title as it was created.
    ASSERT_TRUE(db().append_ai_message("a", "user", "Later question", "t2"));
    auto const summary = db().get_ai_conversation("a");
    ASSERT_TRUE(summary);
    // The last append supplies t2 as the update time, and both messages are counted, whatever
    // their role.
    EXPECT_EQ(*summary, (ConversationSummary { "a", "Kept", "llama3", "t0", "t2", 2 }));
    // Appending to an unknown conversation is a Database error, not NotFound as it is when one is
    // fetched or deleted.
    EXPECT_EQ(db().append_ai_message("nowhere", "user", "x", "t").error().kind(), core::ErrorKind::Database);
}

TEST_F(Assistant, RecentMessagesAreTheNewestOldestFirst)
{
    ASSERT_TRUE(db().create_ai_conversation("a", "A", std::nullopt, "t"));
    // An append returns the id of the new message, here 1 to 5.
    for (int i = 1; i <= 5; ++i)
        ASSERT_EQ(db().append_ai_message("a", "user", "m" + std::to_string(i), "t"), i);
    // The limit picks the newest two, ids 4 and 5, which then come back in the order they were
    // written.
    auto const messages = db().recent_ai_messages("a", 2);
    ASSERT_TRUE(messages);
    ASSERT_EQ(messages->size(), 2u);
    EXPECT_EQ(messages->at(0), (AiMessageRow { 4, "a", "user", "m4", "t" }));
    EXPECT_EQ(messages->at(1).id, 5);
    EXPECT_EQ(db().recent_ai_messages("nowhere", 2), std::vector<AiMessageRow> {});
}

TEST_F(Assistant, SearchMatchesTextLiterally)
{
    ASSERT_TRUE(db().create_ai_conversation("percent", "Progress at 100% now", std::nullopt, "t1"));
    ASSERT_TRUE(db().create_ai_conversation("under", "Keep a_b here", std::nullopt, "t2"));
    // The decoy for both wildcards of LIKE: an unescaped a_b would match "axb", and an unescaped
    // 100% would match "1000".
    ASSERT_TRUE(db().create_ai_conversation("axb", "Keep axb and 1000 here", std::nullopt, "t3"));
    ASSERT_TRUE(db().create_ai_conversation("slash", "Path C:\\Games", std::nullopt, "t4"));
    ASSERT_TRUE(db().create_ai_conversation("body", "Untitled", std::nullopt, "t5"));
    // Only the message holds the word, so a hit proves that message text is searched too. The
    // append also sets the conversation's time back from t5 to t0, which puts it last in the blank
    // search below.
    ASSERT_TRUE(db().append_ai_message("body", "assistant", "Try the FABRIC loader", "t0"));

    struct Case {
        std::string_view query;
        std::vector<std::string> ids;
    };
    // Queries are trimmed and ignore case, as "  fabric " finds "FABRIC". A blank query lists
    // every conversation, latest update first: t4, t3, t2, t1, t0.
    Case const cases[] = {
        { "100%", { "percent" } },
        { "a_b", { "under" } },
        { "C:\\G", { "slash" } },
        { "  fabric ", { "body" } },
        { "'; DROP TABLE ai_messages; --", {} },
        { " \t ", { "slash", "axb", "under", "percent", "body" } },
    };
    for (auto const& [query, expected] : cases) {
        SCOPED_TRACE(query);
        auto const found = db().search_ai_conversations(query, 10);
        ASSERT_TRUE(found);
        EXPECT_EQ(ids(*found), expected);
    }
    // Two titles contain "Keep", so it is the limit that leaves one.
    EXPECT_EQ(db().search_ai_conversations("keep", 1)->size(), 1u);
}

TEST_F(Assistant, ConversationLifecycle)
{
    ASSERT_TRUE(db().create_ai_conversation("a", "A", std::nullopt, "t0"));
    // Creating is no upsert: a taken id is refused.
    EXPECT_EQ(db().create_ai_conversation("a", "again", std::nullopt, "t0").error().kind(),
              core::ErrorKind::Database);
    ASSERT_TRUE(db().set_ai_conversation_model("a", "qwen", "t1"));
    // Setting the model of an unknown conversation succeeds and changes nothing, unlike deleting
    // one.
    ASSERT_TRUE(db().set_ai_conversation_model("nowhere", "qwen", "t1"));
    EXPECT_EQ(json::to_json(*db().get_ai_conversation("a")),
              R"({"id":"a","title":"A","model":"qwen","createdAt":"t0","updatedAt":"t1","messageCount":0})");

    ASSERT_TRUE(db().delete_ai_conversation("a"));
    EXPECT_EQ(db().delete_ai_conversation("a").error(), core::CoreError::not_found("conversation a"));
    EXPECT_EQ(db().get_ai_conversation("a").error(), core::CoreError::not_found("conversation a"));
}

TEST_F(Assistant, ActionsAreListedAndUndone)
{
    auto const first
        = db().insert_ai_action("t1", "set_instance_memory", R"({"memoryMb":4096})", "applied", std::nullopt);
    auto const second = db().insert_ai_action("t2", "disable_mod", "{}", "applied", "mod a.jar");
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(db().mark_ai_action_undone(*first));
    // Marking an action twice is accepted; only an id without a row, like 99 below, gives
    // NotFound.
    ASSERT_TRUE(db().mark_ai_action_undone(*first));
    EXPECT_EQ(db().get_ai_action(*first),
              (AiActionRow { *first, "t1", "set_instance_memory", R"({"memoryMb":4096})", "undone", std::nullopt }));
    auto const recent = db().recent_ai_actions(5);
    ASSERT_TRUE(recent);
    ASSERT_EQ(recent->size(), 2u);
    EXPECT_EQ(recent->front().id, *second);
    EXPECT_EQ(db().mark_ai_action_undone(99).error(), core::CoreError::not_found("action 99"));
    EXPECT_EQ(db().get_ai_action(99).error(), core::CoreError::not_found("action 99"));
}

TEST_F(Assistant, ListingsStopAtTheirCapsWhateverTheLimit)
{
    // The <= makes one row more than the cap, here and in the loop for actions, so a listing
    // without a cap would return too many.
    for (std::uint32_t i = 0; i <= max_listed_conversations; ++i)
        ASSERT_TRUE(db().create_ai_conversation(fmt::format("c{}", i), "Chat", std::nullopt, "t0"));
    for (std::uint32_t i = 0; i <= max_listed_actions; ++i)
        ASSERT_TRUE(db().insert_ai_action("t0", "disable_mod", "{}", "applied", std::nullopt));

    // The expected sizes are literals, so a change to either cap constant has to be made here as
    // well.
    EXPECT_EQ(db().list_ai_conversations(1000)->size(), 500u);
    EXPECT_EQ(db().search_ai_conversations("chat", 1000)->size(), 500u);
    EXPECT_EQ(db().search_ai_conversations(" ", 1000)->size(), 500u);
    EXPECT_EQ(db().list_ai_conversations(0)->size(), 0u);
    EXPECT_EQ(db().recent_ai_actions(300)->size(), 200u);
    EXPECT_EQ(db().recent_ai_actions(7)->size(), 7u);
}
