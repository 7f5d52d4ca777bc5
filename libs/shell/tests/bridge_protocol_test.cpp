/*
 * Checks the path from native code to the page: messages queue in an Outbox, delivery_script turns
 * a batch into one script, and answer_text wraps each command's result. The script tests read the
 * batch back as JSON instead of comparing script text, so they check the data the page receives.
 * The last test covers the origin check that decides which pages count as the app's own.
 */
#include "asset_scheme.hpp"
#include "bridge.hpp"
#include "outbox.hpp"

#include <orvane/core/json.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvane::shell {
namespace {

// The array handed to __deliver, read back as JSON: what the page will see.
json::Value delivered_batch(std::string const& script)
{
    // The search for the closing mark runs from the end, because a payload may itself contain the
    // same characters.
    auto open = script.find("__deliver(");
    auto close = script.rfind(");");
    EXPECT_NE(open, std::string::npos);
    // The opening mark is 10 characters long. In "x.__deliver([1]);" open is 2 and close is 15, so
    // 3 characters from position 12 are parsed: "[1]".
    auto parsed = json::parse(std::string_view(script).substr(open + 10, close - open - 10));
    EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().text());
    // EXPECT lets this function return a value, which ASSERT does not allow; after a failed parse
    // the caller gets a default JSON value.
    return parsed ? *parsed : json::Value();
}

TEST(Outbox, KeepsEachThreadsOrderAndWakesOncePerBatch)
{
    // Atomic because the wake callback may run on whichever sender thread pushes.
    std::atomic<int> wakes = 0;
    Outbox outbox([&] { ++wakes; });
    constexpr int threads = 4;
    constexpr int per_thread = 250;
    std::vector<std::jthread> senders;
    for (int sender = 0; sender < threads; ++sender)
        senders.emplace_back([&outbox, sender] {
            // The payload encodes sender and position: the fifth event of sender 2 is 2004.
            // Positions stay below 1000, so the two parts cannot mix.
            for (int index = 0; index < per_thread; ++index)
                outbox.push(OutgoingEvent { "tick", std::to_string(sender * 1000 + index) });
        });
    // Destroying the jthreads joins them, so all pushes are finished before the counts are read.
    senders.clear();

    // Nothing was taken during the 1000 pushes, so they form one batch and need one wake.
    EXPECT_EQ(wakes.load(), 1);
    auto items = outbox.take();
    ASSERT_EQ(items.size(), std::size_t { threads * per_thread });
    // Holds the next position expected from each sender. Value 3007 must find next[3] at 7 and
    // then moves it to 8; senders may interleave freely.
    std::vector<int> next(threads, 0);
    for (auto const& item : items) {
        int value = std::stoi(std::get<OutgoingEvent>(item).payload_json);
        EXPECT_EQ(value % 1000, next[value / 1000]++);
    }

    // The batch has been taken, so the next push must wake the receiver again.
    outbox.push(OutgoingEvent { "tick", "1" });
    EXPECT_EQ(wakes.load(), 2);
    outbox.close();
    outbox.push(OutgoingEvent { "tick", "2" });
    // Closing discards event "1", which was still waiting, and event "2" is dropped on arrival.
    EXPECT_TRUE(outbox.take().empty());
}

TEST(Outbox, SinkGetsTheBacklogOnceItExists)
{
    Outbox outbox([] { });
    outbox.push(OutgoingEvent { "early", "1" });
    // Draining without a sink must leave the event queued; set_sink then delivers it before
    // returning.
    outbox.drain();
    std::vector<Outgoing> seen;
    outbox.set_sink([&](std::vector<Outgoing> items) { seen = std::move(items); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(std::get<OutgoingEvent>(seen[0]).name, "early");
}

// Payloads come from game output, server logs and catalogue text: none of it may run as script.
TEST(DeliveryScript, CarriesHostileTextAsInertStrings)
{
    // Pasted in raw, this text would end the string, the array and the call, and then close the
    // script element.
    std::string hostile = R"("]);alert(1);//</script>)";
    // 0xC3 opens a two-byte sequence but a space follows, and 0xFF never occurs in UTF-8. Each bad
    // byte must become one U+FFFD, the bytes EF BF BD.
    std::string bad_utf8 = "caf\xC3 \xFF";
    std::vector<Outgoing> items {
        OutgoingEvent { "game:log", hostile },
        OutgoingAnswer { 7, Answer { Outcome::Resolved, "1" } },
        OutgoingProgress { 3, "{\"done\":1}" },
        OutgoingEvent { hostile, bad_utf8 },
    };
    auto batch = delivered_batch(delivery_script(items));
    ASSERT_EQ(batch.items().size(), 4u);
    auto const& event = batch.items()[0].items();
    EXPECT_EQ(event[0].as_string(), "e");
    EXPECT_EQ(event[1].as_string(), "game:log");
    EXPECT_EQ(event[2].as_string(), hostile);
    // The answer keeps its place between what was sent before and after it.
    auto const& answer = batch.items()[1].items();
    EXPECT_EQ(answer[0].as_string(), "a");
    EXPECT_EQ(answer[1].as_unsigned(), 7u);
    // The wrapped answer travels as a string of JSON text, so it needs a second parse after the
    // batch itself.
    EXPECT_EQ(answer[2].as_string(), R"({"ok":true,"value":1})");
    auto const& progress = batch.items()[2].items();
    EXPECT_EQ(progress[0].as_string(), "p");
    EXPECT_EQ(progress[1].as_unsigned(), 3u);
    EXPECT_EQ(progress[2].as_string(), "{\"done\":1}");
    EXPECT_EQ(batch.items()[3].items()[1].as_string(), hostile);
    EXPECT_EQ(batch.items()[3].items()[2].as_string(), "caf\xEF\xBF\xBD \xEF\xBF\xBD");
}

TEST(AnswerText, WrapsResultsAndErrorsAndNeverPassesBrokenJson)
{
    struct Case {
        Answer answer;
        std::string_view text;
    };
    // A result that is not valid JSON still resolves, but its value becomes null, so the broken
    // text never reaches the page.
    for (auto const& [answer, text] : {
             Case { { Outcome::Resolved, R"({"id":"a"})" }, R"({"ok":true,"value":{"id":"a"}})" },
             Case { { Outcome::Rejected, R"({"code":"x","message":"m","detail":null})" },
                    R"({"ok":false,"error":{"code":"x","message":"m","detail":null}})" },
             Case { { Outcome::Resolved, "1); alert(1" }, R"({"ok":true,"value":null})" },
         }) {
        SCOPED_TRACE(answer.json_text);
        EXPECT_EQ(answer_text(answer), text);
    }
    auto broken = json::parse(answer_text({ Outcome::Rejected, "not json" }));
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->find("error")->find("code")->as_string(), "internal");
}

// The bridge answers only pages of this origin; look-alike hosts and other schemes must not pass.
TEST(OwnOrigin, MatchesOnlyTheAppHostOfOurScheme)
{
    struct Case {
        std::string_view uri;
        bool own;
    };
    // The slash after the host is required. In "app@evil" the host is evil and app is only the
    // user part.
    for (auto [uri, own] : {
             Case { "orvane://app/index.html", true },
             Case { "orvane://app/", true },
             Case { "orvane://app", false },
             Case { "orvane://apple/index.html", false },
             Case { "orvane://app.example.com/index.html", false },
             Case { "orvane://app@evil/index.html", false },
             Case { "https://app/index.html", false },
             Case { "about:blank", false },
         }) {
        SCOPED_TRACE(uri);
        EXPECT_EQ(is_own_origin(uri), own);
    }
}

} // namespace
} // namespace orvane::shell
