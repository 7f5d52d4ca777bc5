/*
 * Checks the path of a call through the dispatcher: arguments are decoded, the registered body
 * runs inline, on a worker or on the blocking pool, and the reply is recorded as JSON. Most tests
 * register a small body for a real command name, dispatch an invoke and compare the recorded
 * answer literally. The rest cover what must hold under load or failure: a call is answered once
 * even if its body throws or its reply is dropped, waiting bodies do not starve quick ones, and a
 * body's event precedes its answer.
 */
#include "bridge/dispatcher.hpp"
#include "bridge/records/games.hpp"
#include "bridge/records/garden.hpp"
#include "recording_responder.hpp"
#include "recording_sink.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

using namespace orvane;
using namespace orvane::launcher;
using launcher::testing::Answers;
using launcher::testing::make_invoke;

namespace {

// Members are destroyed in reverse order, so the dispatcher goes first and the sink outlives
// everything that emits into it. The four workers are what the test of long bodies sizes its load
// against.
class Dispatcher : public ::testing::Test {
protected:
    // The runtime goes before the emitter: it waits for running tasks, which may still emit.
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
    launcher::testing::NullSink sink;
    EventEmitter events { sink };
    core::TaskRuntime runtime { core::RuntimeOptions { .worker_threads = 4 } };
    CommandDispatcher dispatcher { runtime, events };

    // Sends one call and returns its answer, found by position: with two answers already recorded
    // it waits for three and takes index 2. That holds only while no other call is recording into
    // `answers`, so tests with overlapping calls read the list themselves or use a separate one.
    launcher::testing::Answer call(std::string command, std::string arguments)
    {
        auto const before = answers->count();
        EXPECT_TRUE(dispatcher.dispatch_command(make_invoke(std::move(command), std::move(arguments), answers)));
        return answers->wait_for(before + 1).at(before);
    }
};

} // namespace

TEST_F(Dispatcher, MissingRequiredKeyRejectsWithoutRunningTheBody)
{
    // Atomic because the body runs on a pool thread while the test reads the count from its own.
    std::atomic<int> bodies { 0 };
    dispatcher.set_body<args::InstanceDelete>(
        BodyPace::Waits, [&](args::InstanceDelete, CommandContext const&) -> CommandResult<void> {
            ++bodies;
            return {};
        });
    auto const answer = call("instance_delete", R"({"id":"x"})");
    EXPECT_FALSE(answer.resolved);
    // Argument failures are rejected with a bare JSON string, unlike failures of a body, which are
    // objects with code, message and detail.
    EXPECT_EQ(answer.json, "\"invalid args `deleteFiles` for command `instance_delete`: command instance_delete "
                           "missing required key deleteFiles\"");
    EXPECT_EQ(bodies.load(), 0);

    // Unknown keys such as `extra` are ignored, and a body without a result answers null.
    EXPECT_EQ(call("instance_delete", R"({"id":"x","deleteFiles":true,"extra":[1]})").json, "null");
    EXPECT_EQ(bodies.load(), 1);
}

TEST_F(Dispatcher, OptionalLimitReadsOrRejectsBeforeTheBody)
{
    std::atomic<int> bodies { 0 };
    dispatcher.set_body<args::ActivityRecent>(BodyPace::Quick,
        [&](args::ActivityRecent a, CommandContext const&) -> CommandResult<std::string> {
            ++bodies;
            return a.limit ? std::to_string(*a.limit) : "none";
        });
    struct Case {
        std::string_view arguments;
        bool resolved;
        std::string_view json;
    };
    // A missing key and a null both read as no limit. The largest u32 is 4294967295, so 4294967296
    // is the first value too big. The last two cases fail before any key is looked at, so their
    // messages name no argument.
    Case const cases[] = {
        { "{}", true, R"("none")" },
        { R"({"limit":null})", true, R"("none")" },
        { R"({"limit":5})", true, R"("5")" },
        { R"({"limit":-1})", false,
          R"("invalid args `limit` for command `activity_recent`: invalid value: integer `-1`, expected u32")" },
        { R"({"limit":"5"})", false,
          R"("invalid args `limit` for command `activity_recent`: invalid type: string \"5\", expected u32")" },
        { R"({"limit":4294967296})", false,
          R"("invalid args `limit` for command `activity_recent`: invalid value: integer `4294967296`, expected u32")" },
        { "[]", false, R"("invalid args for command `activity_recent`: invalid type: sequence, expected a map")" },
        { "{", false, R"("invalid args for command `activity_recent`: EOF while parsing an object")" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.arguments);
        auto const answer = call("activity_recent", std::string(c.arguments));
        EXPECT_EQ(answer.resolved, c.resolved);
        EXPECT_EQ(answer.json, c.json);
    }
    // Only the three resolved cases reached the body; the other five were turned away while
    // decoding.
    EXPECT_EQ(bodies.load(), 3);
}

TEST_F(Dispatcher, AnswersResultsErrorsAndUnregisteredCommands)
{
    dispatcher.set_body<args::VersionCancel>(
        BodyPace::Quick, [](args::VersionCancel a, CommandContext const&) -> CommandResult<McVersion> {
            if (a.mc_version.empty())
                return core_rejection(core::CoreError::not_found("Minecraft version "));
            return McVersion { a.mc_version, "release", std::nullopt, a.loader.has_value() };
        });
    EXPECT_EQ(call("version_cancel", R"({"mcVersion":"1.21","loader":null})").json,
              R"({"id":"1.21","versionType":"release","releaseTime":null,"installed":false})");
    // An empty string satisfies the required key, so this call does reach the body, and the
    // rejection is the body's own.
    auto const failed = call("version_cancel", R"({"mcVersion":""})");
    EXPECT_FALSE(failed.resolved);
    EXPECT_EQ(failed.json, R"({"code":"not_found","message":"not found: Minecraft version ","detail":null})");

    // No body was set for servers_list, yet the call is still handled and answered.
    auto const unregistered = call("servers_list", "{}");
    EXPECT_FALSE(unregistered.resolved);
    EXPECT_EQ(unregistered.json,
              R"({"code":"unsupported","message":"the command servers_list is not available in this build","detail":null})");
}

// A body that throws must still answer once, and the launcher must carry on serving calls.
TEST_F(Dispatcher, ThrowingBodyRejectsAndTheNextCallRuns)
{
    dispatcher.set_body<args::ServerStart>(
        BodyPace::Waits, [](args::ServerStart a, CommandContext const&) -> CommandResult<void> {
            if (a.id == "boom")
                throw std::runtime_error("exploded");
            // An int does not derive from std::exception, so it has no message to pass on and the
            // detail falls back to a fixed text.
            if (a.id == "odd")
                throw 42;
            return {};
        });
    auto const thrown = call("server_start", R"({"id":"boom"})");
    EXPECT_FALSE(thrown.resolved);
    EXPECT_EQ(thrown.json,
              R"({"code":"internal","message":"command server_start failed unexpectedly","detail":"exploded"})");
    EXPECT_EQ(call("server_start", R"({"id":"odd"})").json,
              R"({"code":"internal","message":"command server_start failed unexpectedly","detail":"unknown exception"})");
    EXPECT_TRUE(call("server_start", R"({"id":"fine"})").resolved);
    EXPECT_EQ(answers->count(), 3u);
}

// The blocks make each Reply end at a known point: the first is destroyed unanswered before the
// second exists, so its rejection is entry 0. The second keeps its first answer, 1, and ignores
// the later reject and resolve.
TEST(Reply, DroppedUnansweredRejectsOnceAndAnswersOnlyOnce)
{
    auto answers = std::make_shared<Answers>();
    {
        Reply dropped("voxmere_load", std::make_unique<launcher::testing::RecordingResponder>(answers));
    }
    {
        Reply twice("voxmere_load", std::make_unique<launcher::testing::RecordingResponder>(answers));
        twice.resolve("1");
        twice.reject("\"late\"");
        twice.resolve("2");
    }
    auto const all = answers->wait_for(2);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].json, R"({"code":"internal","message":"command voxmere_load ended without an answer","detail":null})");
    EXPECT_TRUE(all[1].resolved);
    EXPECT_EQ(all[1].json, "1");
}

TEST_F(Dispatcher, InlineCommandsAnswerOnTheCallingThreadBeforeReturning)
{
    // Needs no lock, since the inline body writes it on this same thread before the dispatch
    // returns.
    std::thread::id ran_on;
    dispatcher.set_body<args::VoxmerePlay>(
        BodyPace::Quick, [&](args::VoxmerePlay a, CommandContext const&) -> CommandResult<std::uint32_t> {
            ran_on = std::this_thread::get_id();
            return a.edition == Edition::Prototype ? 7u : 9u;
        });
    EXPECT_TRUE(dispatcher.dispatch_command(make_invoke("voxmere_play", R"({"edition":"prototype"})", answers)));
    // Reads the count without waiting: an answer still on its way from another thread would fail
    // here.
    ASSERT_EQ(answers->count(), 1u);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    EXPECT_EQ(answers->wait_for(1)[0].json, "7");

    // Variant names are matched by exact case, so `Prototype` is refused although `prototype` was
    // accepted above.
    auto const unknown = call("voxmere_play", R"({"edition":"Prototype"})");
    EXPECT_EQ(unknown.json, "\"invalid args `edition` for command `voxmere_play`: unknown variant `Prototype`, "
                            "expected `tarrow` or `prototype`\"");
}

// Many calls of one command at once: each gets its own answer, exactly once.
TEST_F(Dispatcher, ConcurrentCallsEachAnswerOnce)
{
    dispatcher.set_body<args::InstanceLaunch>(
        BodyPace::Waits, [](args::InstanceLaunch a, CommandContext const&) -> CommandResult<std::string> {
            return a.id;
        });
    constexpr int calls = 2000;
    std::vector<std::jthread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&, t] {
            // Each thread takes every fourth number, thread 1 sending i1, i5, i9 and so on, so the
            // 2000 ids are all distinct and none is sent twice.
            for (int i = t; i < calls; i += 4)
                EXPECT_TRUE(dispatcher.dispatch_command(
                    make_invoke("instance_launch", fmt::format(R"({{"id":"i{}"}})", i), answers)));
        });
    }
    // Destroying a jthread joins it, so all calls have been dispatched past this line.
    callers.clear();
    auto const all = answers->wait_for(calls);
    std::set<std::string> ids;
    for (auto const& answer : all)
        ids.insert(answer.json);
    // The body echoes its id, so a lost answer or one given to the wrong call would leave the set
    // short of 2000.
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(calls));
}

// Long bodies run on the blocking pool: with every worker's worth of them waiting, a quick command still answers.
TEST_F(Dispatcher, LongBodiesLeaveTheWorkersToQuickCommands)
{
    // Guards `waiting` and `released`, which the bodies and the test share. The bodies capture
    // these locals by reference, so the test must not return before all of them have ended.
    std::mutex mutex;
    std::condition_variable changed;
    int waiting = 0;
    bool released = false;
    dispatcher.set_body<args::VersionInstall>(
        BodyPace::Waits, [&](args::VersionInstall, CommandContext const&) -> CommandResult<void> {
            std::unique_lock lock(mutex);
            ++waiting;
            // The test and the bodies already waiting share one condition variable; waking just
            // one could pick a body and leave the test asleep.
            changed.notify_all();
            // Waiting gives up the mutex, which is what lets all eight bodies be in here at the
            // same time.
            changed.wait(lock, [&] { return released; });
            return {};
        });
    dispatcher.set_body<args::SettingsGet>(
        BodyPace::Quick, [](args::SettingsGet, CommandContext const&) -> CommandResult<int> {
            return 5;
        });
    constexpr int long_calls = 8; // Twice the workers.
    // A list of their own keeps the long answers out of `answers`, where `call` finds its answer
    // by position.
    auto const held = std::make_shared<Answers>();
    for (int i = 0; i < long_calls; ++i)
        EXPECT_TRUE(dispatcher.dispatch_command(make_invoke("version_install", R"({"mcVersion":"1.20.4"})", held)));
    {
        std::unique_lock lock(mutex);
        // Passes only once all eight bodies are blocked together, so the quick call below meets
        // the full load.
        changed.wait(lock, [&] { return waiting == long_calls; });
    }

    EXPECT_EQ(call("settings_get", "{}").json, "5");
    // Shows that the quick answer came while every long body was still held, not after they had
    // finished.
    EXPECT_EQ(held->count(), 0u);

    {
        // Set under the mutex so that a body cannot test the flag, miss the notification and then
        // sleep for good.
        std::lock_guard const lock(mutex);
        released = true;
    }
    changed.notify_all();
    EXPECT_EQ(held->wait_for(long_calls).size(), static_cast<std::size_t>(long_calls));
}

namespace {

// Writes each event into the same log the answers go to, so the log shows which arrived first.
class EventsIntoAnswers final : public EventSink {
public:
    explicit EventsIntoAnswers(std::shared_ptr<Answers> log) : m_log(std::move(log)) { }
    // The "event " prefix tells events from answers in the shared log. An answer here is a JSON
    // string and so starts with a quote, which means it cannot be taken for an event.
    void emit(std::string_view, std::string payload) override { m_log->add({ false, "event " + payload }); }
    void send(ProgressChannel, std::string) override { }

private:
    std::shared_ptr<Answers> m_log;
};

// Carries a string, as the answers do, so an id has the same JSON text in both and the two can be
// matched directly.
constexpr EventName<std::string> body_event { "test:body" };

} // namespace

// A body that emits and returns at once races its answer against the delivery of its event; on a worker and on
// the blocking pool alike, the answer must come second, every time.
TEST(DispatcherOrder, AnAnswerNeverArrivesBeforeAnEventItsBodyEmitted)
{
    auto const log = std::make_shared<Answers>();
    EventsIntoAnswers sink(log);
    EventEmitter events { sink };
    core::TaskRuntime runtime { core::RuntimeOptions { .worker_threads = 4 } };
    CommandDispatcher dispatcher { runtime, events };
    // The two bodies differ only in pace, so both routes are tested: Quick on a worker, Waits on
    // the blocking pool.
    dispatcher.set_body<args::InstanceConfig>(BodyPace::Quick,
        [](args::InstanceConfig a, CommandContext const& context) -> CommandResult<std::string> {
            context.events.emit(body_event, a.id);
            return a.id;
        });
    dispatcher.set_body<args::InstanceLaunch>(BodyPace::Waits,
        [](args::InstanceLaunch a, CommandContext const& context) -> CommandResult<std::string> {
            context.events.emit(body_event, a.id);
            return a.id;
        });
    constexpr int runs = 2000;
    for (int run = 0; run < runs; ++run) {
        // Even runs take the quick command and odd runs the waiting one. Nothing waits between
        // dispatches, so calls overlap, and order is checked per id, not across runs.
        auto const command = run % 2 == 0 ? "instance_config" : "instance_launch";
        ASSERT_TRUE(dispatcher.dispatch_command(make_invoke(command, fmt::format(R"({{"id":"r{}"}})", run), log)));
    }
    std::set<std::string> delivered;
    int early = 0;
    // Each run leaves two entries, 4000 in all, read in order of arrival. For run 7 the event
    // entry puts "r7", quotes included, into the set; the answer "r7" must then find it there, or
    // it counts as early.
    for (auto const& entry : log->wait_for(2 * runs)) {
        if (entry.json.starts_with("event "))
            delivered.insert(entry.json.substr(6));
        else if (!delivered.contains(entry.json))
            ++early;
    }
    EXPECT_EQ(early, 0) << "answers that arrived before their body's event";
    // Guards the check above: all 2000 distinct events must have been delivered, not merely the
    // ones whose answers were looked up.
    EXPECT_EQ(delivered.size(), static_cast<std::size_t>(runs));
}
