/*
 * Checks the order, routing and overflow of events that pass through an emitter to a sink. Callers
 * only queue an event; a separate thread hands it to the sink. The tests close the emitter's scope
 * before reading the sink, because its destructor delivers what is still queued and nothing is
 * written afterwards.
 */
#include "bridge/events.hpp"
#include "bridge/records/updates.hpp"
#include "recording_sink.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <future>
#include <map>
#include <stdexcept>
#include <thread>

using namespace orvane;
using namespace orvane::launcher;
using launcher::testing::ListSink;

// Threads may interleave freely; only the order within each one is promised.
TEST(EventEmitter, FloodFromManyThreadsKeepsEachEmittersOrder)
{
    constexpr int threads = 8;
    constexpr int per_thread = 12'500; // 100,000 in all.
    ListSink sink;
    {
        // The limit equals the number of events, so none is dropped even if delivery has not
        // begun.
        EventEmitter emitter(sink, EventEmitterOptions { .max_pending = threads * per_thread });
        // Declared after the emitter and so destroyed first: the threads are joined before the
        // emitter drains its queue.
        std::vector<std::jthread> emitters;
        for (int t = 0; t < threads; ++t) {
            emitters.emplace_back([&emitter, t] {
                for (int i = 0; i < per_thread; ++i)
                    emitter.emit(events::game_log, GameLogLine { fmt::format("i{}", t), std::to_string(i), "stdout" });
            });
        }
    }
    ASSERT_EQ(sink.delivered.size(), static_cast<std::size_t>(threads * per_thread));
    std::map<std::string, int> next;
    for (auto const& event : sink.delivered) {
        ASSERT_EQ(event.target, "game:log");
        auto const line = json::from_json<GameLogLine>(event.json);
        ASSERT_TRUE(line) << event.json;
        // A new id starts at 0 in the map, so each thread's lines must read 0, 1, 2 and so on
        // without gaps.
        EXPECT_EQ(std::stoi(line->line), next[line->instance_id]++) << line->instance_id;
    }
    EXPECT_EQ(next.size(), static_cast<std::size_t>(threads));
}

// The named event sent between the two channel messages must keep its place, so both kinds share
// one order.
TEST(EventEmitter, ChannelMessagesGoOnlyToTheirChannelInOrder)
{
    ListSink sink;
    {
        EventEmitter emitter(sink);
        emitter.send(ProgressChannel { 3 }, UpdateDownloadProgress { 0, std::nullopt });
        emitter.emit(events::server_state, ServerStateEvent { "s", "crashed", "the server exited with code 1", 1 });
        emitter.send(ProgressChannel { 3 }, UpdateDownloadProgress { 10, 20 });
    }
    ASSERT_EQ(sink.delivered.size(), 3u);
    EXPECT_EQ(sink.delivered[0].target, "channel 3");
    // A missing total is written as null, not left out.
    EXPECT_EQ(sink.delivered[0].json, R"({"received":0,"total":null})");
    EXPECT_EQ(sink.delivered[1].target, "server:state");
    EXPECT_EQ(sink.delivered[1].json,
              R"({"serverId":"s","state":"crashed","detail":"the server exited with code 1","exitCode":1})");
    EXPECT_EQ(sink.delivered[2].json, R"({"received":10,"total":20})");
}

namespace {

// Holds the delivery thread inside the first delivery until released, and throws on the payload "fail".
class GatedSink final : public ListSink {
public:
    std::promise<void> entered;
    std::shared_future<void> release;

    void emit(std::string_view event, std::string payload) override
    {
        // Only the first delivery waits. A second `set_value` on the same promise would throw.
        if (!m_entered_once) {
            m_entered_once = true;
            entered.set_value();
            release.wait();
        }
        // Throws before the event is recorded, so it never reaches the list.
        if (payload.find("\"fail\"") != std::string::npos)
            throw std::runtime_error("window gone");
        ListSink::emit(event, std::move(payload));
    }

private:
    bool m_entered_once = false;
};

} // namespace

// A stalled page must not stall the emitters or grow the queue without bound; a sink that fails loses only that
// one event.
TEST(EventEmitter, NeverWaitsForAStalledSinkAndDropsPastTheLimit)
{
    std::promise<void> release;
    GatedSink sink;
    sink.release = release.get_future().share();
    auto entered = sink.entered.get_future();
    {
        // "first" has left the queue and is held in the sink, so the four places go to "a",
        // "fail", "c" and "d". The two "over" tokens find no room and are dropped.
        EventEmitter emitter(sink, EventEmitterOptions { .max_pending = 4 });
        emitter.emit(events::ai_token, AiTokenEvent { "c", "first" });
        entered.wait(); // The delivery thread is now held inside the sink.
        for (auto token : { "a", "fail", "c", "d", "over1", "over2" })
            emitter.emit(events::ai_token, AiTokenEvent { "c", token });
        EXPECT_EQ(emitter.dropped(), 2u);
        // Must come before the scope ends, or the destructor would wait on a delivery that cannot
        // finish.
        release.set_value();
        // The destructor delivers what was queued before it.
    }
    std::vector<std::string> tokens;
    for (auto const& event : sink.delivered)
        tokens.push_back(json::from_json<AiTokenEvent>(event.json)->token);
    // "fail" used a place in the queue but was lost in the sink, and the events after it still
    // arrived.
    EXPECT_EQ(tokens, (std::vector<std::string> { "first", "a", "c", "d" }));
}
