// The assistant's commands against a loopback fake of the local model server and a real data folder: what a turn
// streams, runs, stores and returns; that a stop stores exactly what was said; and that an applied change is
// checked, recorded and undone once.
#include "operations/assistant/assistant_rows.hpp"
#include "operations/assistant/tool_calls.hpp"
#include "operations/assistant/tool_execution.hpp"
#include "commands/assistant/assistant_commands.hpp"
#include "recording_sink.hpp"
#include "bridge/records/events.hpp"
#include "state/accessors.hpp"
#include "state_fixture.hpp"

#include "file_text.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/fakes/model_server.hpp>
#include <orvane/minecraft/instance_store.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

using namespace orvane;
using namespace orvane::launcher;
using orvane::fakes::ChatScript;
using orvane::fakes::done_line;
using orvane::fakes::token_line;
namespace fs = std::filesystem;

namespace {

// Builds the fenced block in which the model asks for a tool. The argument goes in as raw JSON
// without quotes, so callers pass a complete JSON value; the doubled braces are fmt's way to write
// a single one.
std::string action_line(std::string_view tool, std::string_view argument)
{
    return fmt::format("```action\n{{\"tool\": \"{}\", \"argument\": {}}}\n```\n", tool, argument);
}

// Keeps what it was given and lets a test wait until a number of tokens has been streamed: a stop must come after
// the client has taken them, or it rightly drops them unread.
class TokenSink final : public launcher::testing::ListSink {
public:
    // Forwards every event to the list and counts the tokens among them. The lock is held over
    // both steps, so a waiter that sees the new count also finds the event already in the list.
    void emit(std::string_view event, std::string payload) override
    {
        std::lock_guard const lock(m_mutex);
        if (event == "ai:token")
            ++m_tokens;
        ListSink::emit(event, std::move(payload));
        m_changed.notify_all();
    }
    // Returns as soon as at least count tokens have arrived, at once if they already have. There
    // is no time limit, so a count the script never reaches hangs the test.
    void wait_for_tokens(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_tokens >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Guarded by m_mutex and never set back, so a test that runs several turns on one sink must
    // wait for the running total.
    std::size_t m_tokens = 0;
};

// Gives each test a fresh fake model server, an application state that points at it, and one
// instance "pack" that exists both on disk and in the database. Turns are run through
// answer_question with the shared emitter, and their effects are read back through stored and
// delivered.
class AssistantCommands : public launcher::testing::StateFixture {
protected:
    void SetUp() override
    {
        auto fake = fakes::FakeModelServer::start();
        ASSERT_TRUE(fake);
        model = std::move(*fake);
        state = build();
        ASSERT_TRUE(state);
        // The endpoint is known only once the fake has started, so the settings are changed in the
        // built state and not prepared before it.
        state->settings.with([&](core::Settings& settings) {
            settings.ai_endpoint = model->endpoint();
            settings.ai_model = "llama3.2:3b";
        });
        dir = layout().instances_dir() / "pack";
        ASSERT_TRUE(minecraft::ensure_instance_folders(dir));
        ASSERT_TRUE(core::create_folders(dir / "crash-reports"));
        // The instance's heap, name and version are held twice, in its config and in its database
        // row. Both start with the same values, so that a test can tell whether a change reached
        // both.
        minecraft::InstanceConfig config;
        config.id = "pack";
        config.name = "Pack";
        config.mc_version = "1.20.1";
        config.memory_mb = 2048;
        config.created_at = "2026-01-01T00:00:00Z";
        ASSERT_TRUE(minecraft::write_instance_config(dir, config));
        db::InstanceRow row;
        row.id = "pack";
        row.name = "Pack";
        row.mc_version = "1.20.1";
        row.loader = "fabric";
        row.dir = dir.string();
        row.memory_mb = 2048;
        row.created_at = row.updated_at = "2026-01-01T00:00:00Z";
        ASSERT_TRUE(state->db.upsert_instance(row));
        ASSERT_TRUE(core::write_file_bytes(dir / "mods/sodium.jar", "jar"));
        // The second line looks like a launch argument with a secret; the first test checks that
        // this text never reaches the model.
        ASSERT_TRUE(core::write_file_bytes(dir / "logs/latest.log", "[main/INFO]: started\n--accessToken secret123\n"));
    }

    // The conversation is "conv" and the instance "pack" throughout, which is why the other
    // helpers default to that conversation and why a stop is requested under "ai:conv".
    args::AiChat question(std::string text, bool include_log = true) const
    {
        return args::AiChat { "conv", std::move(text), std::string("pack"), std::nullopt, include_log };
    }

    // One turn on its own thread, so the test can stop it while the fake holds the stream.
    struct Running {
        std::thread thread;
        // Holds an error until the thread has written the real result. It has no lock of its own,
        // so it may be read only after the thread was joined.
        CommandResult<ChatReply> reply = tl::unexpected(CommandError {});
    };
    // The thread keeps a reference to running and to the fixture, so both must outlive it and the
    // caller must join it. The arguments are moved into the closure, and mutable lets them be
    // moved on from there.
    void start(Running& running, args::AiChat args)
    {
        running.thread = std::thread([&, args = std::move(args)]() mutable {
            running.reply = answer_question(*state, events, std::move(args), {});
        });
    }

    // A failed read gives an empty list, so a test that expects messages fails on the count. The
    // limit of 1000 is far above what these turns store.
    std::vector<db::AiMessageRow> stored(std::string_view conversation = "conv")
    {
        return state->db.recent_ai_messages(conversation, 1000).value_or(std::vector<db::AiMessageRow>());
    }

    // Returns the payloads of one event in the order they were delivered. It destroys the emitter
    // first, so call it only after the last turn of a test; calling it again for another event is
    // fine.
    std::vector<std::string> delivered(std::string_view event)
    {
        events_done();
        std::vector<std::string> payloads;
        // The list is read without the sink's lock, which is why the emitter has to be gone by
        // now.
        for (auto const& item : sink.delivered)
            if (item.target == event)
                payloads.push_back(item.json);
        return payloads;
    }
    // Afterwards events refers to a destroyed object and must not be used. A second call finds the
    // pointer empty and does nothing.
    void events_done() { emitter.reset(); }

    std::unique_ptr<fakes::FakeModelServer> model;
    std::shared_ptr<AppState> state;
    fs::path dir;
    TokenSink sink;
    // Declared after the sink it writes to, so it is destroyed before it, and before events, whose
    // reference is bound to it. Changing the order of these three members breaks one or the other.
    std::unique_ptr<EventEmitter> emitter = std::make_unique<EventEmitter>(sink);
    EventEmitter& events = *emitter;
};

} // namespace

// Follows one whole turn: a first pass that asks for two log reads, then a second pass that gets
// their results and proposes a change. It then checks the reply, the requests, the stored rows and
// the events against each other.
TEST_F(AssistantCommands, ATurnStreamsRunsItsReadingActionsAndAnswersAgain)
{
    auto const read_log = action_line("read_latest_log", R"({"instanceId": "pack"})");
    // The first answer asks for the same log twice, to show that a repeated action is run again
    // and not merged. The second ends in a change, which has to come back as a proposal.
    model->script_chat({
        ChatScript::lines({ token_line("Let me "), token_line("look.\n" + read_log + read_log), done_line() }),
        ChatScript::lines({ token_line("Raise "), token_line("the heap.\n" + action_line("set_instance_memory",
                                                              R"({"instanceId": "pack", "memoryMb": 4096})")) }),
    });
    // The spaces around the question must be gone both in the request and in the stored message.
    auto const reply = answer_question(*state, events, question("  Why does it crash?  "), {});
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_FALSE(reply->cancelled);
    EXPECT_EQ(reply->conversation_id, "conv");
    EXPECT_EQ(reply->tools, (std::vector<std::string> { "Read the latest log", "Read the latest log" }));
    // The change to 4096 MB is only described here; nothing in the turn applies it.
    ASSERT_EQ(reply->proposals.size(), 1u);
    EXPECT_TRUE(reply->proposals[0].valid);
    EXPECT_EQ(reply->proposals[0].summary, "Set the heap of instance pack to 4096 MB");

    auto const bodies = model->chat_bodies();
    ASSERT_EQ(bodies.size(), 2u);
    // The closing quote and brace are part of the search, so the text must end right after the
    // question mark, without the trailing spaces.
    EXPECT_NE(bodies[0].find("Why does it crash?\"}"), std::string::npos);
    // The log reached the model masked, and the second pass carries the results read.
    EXPECT_EQ(bodies[0].find("secret123"), std::string::npos);
    // The body is JSON text, so a line break in the message appears as a backslash and an n; hence
    // the doubled backslashes.
    EXPECT_NE(bodies[1].find("Tool results you asked for:\\n\\nread_latest_log:\\nLast lines of logs/latest.log:"),
              std::string::npos);

    auto const messages = stored();
    // One question, two tool results and one answer. The text of the first pass has no row of its
    // own, although it was streamed.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].content, "Why does it crash?");
    EXPECT_EQ(messages[1].role, "tool");
    EXPECT_EQ(messages[3].role, "assistant");
    EXPECT_EQ(messages[3].content, reply->content);

    // The turn is over, so the emitter can be given up. No call below may use events.
    auto const tokens = delivered("ai:token");
    std::string streamed;
    for (auto const& payload : tokens) {
        auto const event = json::from_json<AiTokenEvent>(payload);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->conversation_id, "conv");
        streamed += event->token;
    }
    // Both passes streamed in order; the stored answer is the second one.
    EXPECT_EQ(streamed, "Let me look.\n" + read_log + read_log + reply->content);
    EXPECT_EQ(delivered("ai:tool").size(), 2u);
    EXPECT_EQ(state->db.get_ai_conversation("conv")->model, "llama3.2:3b");
}

TEST_F(AssistantCommands, RunsOnlyThreeReadingActionsAndOnlyForItsOwnInstance)
{
    auto const mods = action_line("list_instance_mods", R"({"instanceId": "pack"})");
    struct Case {
        std::string_view name;
        std::string answer;
        bool include_log;
        std::size_t ran;
    };
    // Four good requests run three times. The second case puts a report read that must fail among
    // three mod lists and still expects 3. In the other cases nothing runs: the instance is not
    // the one of the question, the player did not share the log, or the action would change
    // something.
    Case const cases[] = {
        { "four blocks", mods + mods + mods + mods, true, 3 },
        { "a failing one lets the fourth run",
          mods + action_line("analyze_crash_report", R"({"instanceId": "pack", "filename": "none.txt"})") + mods + mods,
          true, 3 },
        { "another instance", action_line("list_instance_mods", R"({"instanceId": "other"})"), true, 0 },
        { "log not shared", action_line("read_latest_log", R"({"instanceId": "pack"})"), false, 0 },
        { "a change is never run", action_line("disable_mod", R"({"instanceId": "pack", "filename": "sodium.jar"})"), true, 0 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The second answer is there for the pass that follows when tool results have to be sent
        // back.
        model->script_chat({ ChatScript::lines({ token_line(c.answer) }), ChatScript::lines({ token_line("ok") }) });
        auto const reply = answer_question(*state, events, question("Mods?", c.include_log), {});
        ASSERT_TRUE(reply) << reply.error().message;
        EXPECT_EQ(reply->tools.size(), c.ran);
    }
    // The last case asked for this very file to be disabled, so finding it under its old name
    // shows that the request was not carried out.
    EXPECT_TRUE(fs::exists(dir / "mods/sodium.jar"));
}

// Stops a turn at three points: before the first token, in the first pass and in the second. The
// fake holds its stream at a chosen piece, so the point of the stop does not depend on timing.
TEST_F(AssistantCommands, AStopStoresExactlyWhatWasSaid)
{
    auto const read_log = action_line("read_latest_log", R"({"instanceId": "pack"})");
    struct Case {
        std::string_view name;
        std::vector<ChatScript> scripts;
        std::size_t holds; // Holds reached before the stop.
        std::size_t tokens; // Tokens streamed before the stop, counted over the cases.
        std::string content;
        std::string stored; // Empty: no answer stored.
    };
    // Builds a script that pauses before the piece with the given index: 0 pauses before anything
    // is sent, 1 after the first piece.
    auto held = [](std::vector<std::string> pieces, std::size_t before) {
        auto script = ChatScript::lines(std::move(pieces));
        script.hold_before = before;
        return script;
    };
    // Holds and tokens are running totals over the cases. The second case adds one token, "Half an
    // ", for a total of 1; the third adds the whole first answer and "Sec", for a total of 3.
    // After a stop in the second pass, the text holds both passes with a blank line between them.
    Case const cases[] = {
        { "before any token", { held({ token_line("never") }, 0) }, 1, 0, "", "" },
        { "during the first pass", { held({ token_line("Half an "), token_line("answer") }, 1) }, 2, 1, "Half an ",
          "Half an \n\n[stopped by you]" },
        { "during the second pass",
          { ChatScript::lines({ token_line("First.\n" + read_log) }), held({ token_line("Sec"), token_line("ond") }, 1) },
          3, 3, "First.\n" + read_log + "\n\nSec\n\n[stopped by you]", "First.\n" + read_log + "\n\nSec\n\n[stopped by you]" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        (void)state->db.delete_ai_conversation("conv");
        model->script_chat(c.scripts);
        Running running;
        start(running, question("Stop me"));
        // Both waits are needed: the first tells that the server has reached its pause, the second
        // that the client has taken the pieces sent before it. With the first alone, the stop
        // could arrive ahead of a token and the expected text would vary.
        model->wait_for_hold(c.holds);
        sink.wait_for_tokens(c.tokens);
        EXPECT_TRUE(request_cancel(*state, "ai:conv"));
        // The join comes before the release on purpose: the turn must end through the stop while
        // the stream is still held. Released first, the remaining pieces could arrive and change
        // the answer.
        running.thread.join();
        model->release();
        ASSERT_TRUE(running.reply) << running.reply.error().message;
        EXPECT_TRUE(running.reply->cancelled);
        EXPECT_EQ(running.reply->content, c.content);
        EXPECT_TRUE(running.reply->proposals.empty());
        auto const messages = stored();
        ASSERT_FALSE(messages.empty());
        // When no answer was stored, the last row is not the assistant's, and this gives the empty
        // text that the first case expects.
        EXPECT_EQ(messages.back().role == "assistant" ? messages.back().content : std::string(), c.stored);
        EXPECT_FALSE(request_cancel(*state, "ai:conv")) << "the turn's stop request outlived it";
    }
}

// An answer past its limit is no failure: the player gets and keeps what came, with the note saying it was cut.
TEST_F(AssistantCommands, ACutAnswerIsStoredWithItsNote)
{
    // Twenty digits in two pieces against a limit of 15 bytes: the first piece fits whole and the
    // second is cut after five digits.
    model->script_chat({ ChatScript::lines({ token_line("0123456789"), token_line("0123456789"), done_line() }) });
    AssistantOptions options;
    options.client.max_answer_bytes = 15;
    auto const reply = answer_question(*state, events, question("Talk", false), options);
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_FALSE(reply->cancelled);
    // The note is built from the same limit as the cut, and the player gets the same text that is
    // stored.
    EXPECT_EQ(reply->content, "012345678901234" + ai::answer_cut_note(15));
    auto const messages = stored();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().content, reply->content);
}

// Checks the error code of each refusal and how much of the turn stays in the conversation.
TEST_F(AssistantCommands, RefusesTurnsThatCannotBeAnswered)
{
    ChatScript dropped = ChatScript::lines({ token_line("partial") });
    // The connection breaks after one token, so the turn fails in the middle of an answer and not
    // before it.
    dropped.drop_at_end = true;
    model->script_chat({ dropped });
    struct Case {
        std::string_view name;
        std::function<void(core::Settings&)> settings;
        std::string question;
        std::string code;
        std::size_t stored;
    };
    // The disabled case also has a remote endpoint, so it shows that the switch is checked first:
    // the code is ai_disabled and not invalid_input. The first four cases store nothing. The
    // broken stream leaves one row, so the question and a partial answer are not both kept.
    Case const cases[] = {
        { "blank question", [](core::Settings&) { }, "   ", "empty_question", 0 },
        { "disabled", [](core::Settings& s) { s.ai_enabled = false; s.ai_endpoint = "http://10.0.0.1"; }, "Hi", "ai_disabled", 0 },
        { "no model", [](core::Settings& s) { s.ai_model = "  "; }, "Hi", "no_model", 0 },
        { "remote endpoint", [](core::Settings& s) { s.ai_endpoint = "http://10.0.0.1:11434"; }, "Hi", "invalid_input", 0 },
        { "drop mid-answer", [](core::Settings&) { }, "Hi", "http", 1 },
    };
    // Each case edits a new copy of these settings, so that one case's fault is not carried into
    // the next.
    auto const base = current_settings(*state);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto settings = base;
        c.settings(settings);
        state->settings.replace(settings);
        (void)state->db.delete_ai_conversation("conv");
        auto const reply = answer_question(*state, events, question(c.question), {});
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().code, c.code);
        auto const messages = stored();
        EXPECT_EQ(messages.size(), c.stored);
    }
}

// Follows one change through its life: applied, listed as undoable, undone, then refused a second
// undo. The heap starts at the 2048 MB given in SetUp.
TEST_F(AssistantCommands, AppliesChecksRecordsAndUndoesOnce)
{
    auto apply = [&](std::string tool, std::string argument) {
        return ai_tool_apply(*state, events, args::AiToolApply { std::string("conv"), std::move(tool), std::move(argument) });
    };
    // No turn has run here to create the conversation, and the applied change is to leave a
    // message in it.
    ASSERT_TRUE(state->db.create_ai_conversation("conv", "New conversation", std::nullopt, "2026-01-01T00:00:00Z"));
    auto const applied = apply("set_instance_memory", R"({"instanceId": "pack", "memoryMb": 4096})");
    ASSERT_TRUE(applied) << applied.error().message;
    EXPECT_EQ(applied->summary, "Heap of Pack set to 4096 MB (was 2048 MB)");
    EXPECT_TRUE(applied->undoable);
    // The config on disk and the row in the database must change together; the undo below is
    // checked in both places too.
    EXPECT_EQ(minecraft::read_instance_config(dir)->memory_mb, 4096u);
    EXPECT_EQ(state->db.get_instance("pack")->memory_mb, 4096u);
    EXPECT_EQ(stored().back().content, "Applied: Heap of Pack set to 4096 MB (was 2048 MB)");

    auto recent = ai_actions_recent(*state, {});
    ASSERT_TRUE(recent);
    ASSERT_EQ(recent->size(), 1u);
    EXPECT_EQ((*recent)[0].outcome, "applied");
    EXPECT_TRUE((*recent)[0].undoable);

    UndoGate gate;
    // An undo of the same action already under way: the second one is refused instead of running again.
    gate.running.insert(applied->action_id);
    // The gate holds the ids of undos in progress. The id was put in by hand, which stands for a
    // second click while the first is still working.
    EXPECT_EQ(ai_action_undo(*state, gate, { applied->action_id }).error().code, "invalid_input");
    gate.running.clear();
    auto const undone = ai_action_undo(*state, gate, { applied->action_id });
    ASSERT_TRUE(undone) << undone.error().message;
    // The undo is itself a change back to the earlier value, so its summary has the two numbers
    // swapped.
    EXPECT_EQ(*undone, "Heap of Pack set to 2048 MB (was 4096 MB)");
    EXPECT_EQ(minecraft::read_instance_config(dir)->memory_mb, 2048u);
    EXPECT_EQ(state->db.get_instance("pack")->memory_mb, 2048u);
    // The same record changes its outcome; it is not replaced by a new one at the front of the
    // list.
    recent = ai_actions_recent(*state, {});
    EXPECT_EQ((*recent)[0].outcome, "undone");
    EXPECT_FALSE((*recent)[0].undoable);
    auto const again = ai_action_undo(*state, gate, { applied->action_id });
    EXPECT_EQ(again.error().message, "invalid input: this action has already been undone");

    // A reading tool with good arguments is refused because it changes nothing. With the instance
    // missing, the next line gets invalid_input, so the arguments are checked before the kind of
    // tool.
    EXPECT_EQ(apply("read_instance_settings", R"({"instanceId": "pack"})").error().code, "not_mutating");
    EXPECT_EQ(apply("read_instance_settings", R"({})").error().code, "invalid_input");
    EXPECT_EQ(apply("enable_mod", R"({"instanceId": "pack", "filename": "a.jar.disabled"})").error().message,
              "invalid input: enable_mod is not a tool this launcher provides");
}

// A server property goes through the server's own checks: a refused value leaves the file as it was, and the undo
// of a key that was absent writes it empty (a key the server does not check, so an empty value passes).
TEST_F(AssistantCommands, ServerPropertiesChangeThroughTheServersOwnChecks)
{
    // The row and the folder are made by hand, as the change needs both: the name for the summary
    // and the file to edit.
    db::ServerRow server;
    server.id = "srv";
    server.name = "Friends";
    server.software = "vanilla";
    server.mc_version = "1.20.4";
    server.dir = (layout().servers_dir() / "srv").string();
    server.created_at = "2026-01-01T00:00:00Z";
    ASSERT_TRUE(core::create_folders(server.dir));
    ASSERT_TRUE(state->db.save_server(server));
    fs::path const properties = fs::path(server.dir) / "server.properties";
    { std::ofstream(properties) << "motd=Old\nserver-port=25565\n"; }

    // No conversation is given; a change can be applied without one. The port 70000 is above
    // 65535, the largest a port can be.
    auto const refused = ai_tool_apply(*state, events, { std::nullopt, "set_server_property",
                                                         R"({"serverId":"srv","key":"server-port","value":"70000"})" });
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.starts_with("invalid input: the server refused this value \u2014 server-port: "))
        << refused.error().message;
    // The whole text is compared, so a refused value may not even reorder or reformat the file.
    EXPECT_EQ(orvane::testing::file_text(properties), "motd=Old\nserver-port=25565\n");

    auto const applied = ai_tool_apply(*state, events, { std::nullopt, "set_server_property",
                                                         R"({"serverId":"srv","key":"motd","value":"New"})" });
    ASSERT_TRUE(applied) << applied.error().message;
    EXPECT_EQ(applied->summary, "motd set to New in Friends");
    EXPECT_NE(orvane::testing::file_text(properties).find("motd=New"), std::string::npos);
    UndoGate gate;
    ASSERT_TRUE(ai_action_undo(*state, gate, { applied->action_id }));
    EXPECT_NE(orvane::testing::file_text(properties).find("motd=Old"), std::string::npos);

    // This key is not in the file yet, so there is no earlier value to put back.
    auto const added = ai_tool_apply(*state, events, { std::nullopt, "set_server_property",
                                                       R"({"serverId":"srv","key":"welcome-note","value":"hello"})" });
    ASSERT_TRUE(added) << added.error().message;
    ASSERT_TRUE(ai_action_undo(*state, gate, { added->action_id }));
    // The line break is part of the search: "welcome-note=hello" would also contain the name and
    // the equals sign, but only an empty value is followed directly by the end of the line.
    EXPECT_NE(orvane::testing::file_text(properties).find("welcome-note=\n"), std::string::npos);
}

TEST_F(AssistantCommands, ModsFollowTheirFilesAndARunningGameRefusesEveryChange)
{
    // The mod file from SetUp gets its row here, so that the test can watch the file's name and
    // the enabled flag move together.
    db::ModRow mod;
    mod.id = "m1";
    mod.instance_id = "pack";
    mod.filename = "sodium.jar";
    mod.kind = "mods";
    mod.source = "local";
    mod.installed_at = "2026-01-01T00:00:00Z";
    ASSERT_TRUE(state->db.upsert_mod(mod));
    auto const disabled = ai_tool_apply(*state, events, { std::nullopt, "disable_mod", R"({"instanceId":"pack","filename":"sodium.jar"})" });
    ASSERT_TRUE(disabled) << disabled.error().message;
    EXPECT_TRUE(fs::exists(dir / "mods/sodium.jar.disabled"));
    EXPECT_FALSE(state->db.list_mods("pack")->at(0).enabled);
    UndoGate gate;
    {
        // The Mods page's claim: the undo waits for the other change instead of renaming under it.
        auto const held = state->instance_claims.try_claim("pack");
        auto const busy = ai_action_undo(*state, gate, { disabled->action_id });
        ASSERT_FALSE(busy);
        EXPECT_EQ(busy.error().message, "invalid input: another change to this instance is under way; try again in a moment");
        EXPECT_TRUE(fs::exists(dir / "mods/sodium.jar.disabled"));
    }
    // The same action and the same gate are used again, so the refused attempt may neither have
    // spent the undo nor have left its id among the running ones.
    ASSERT_TRUE(ai_action_undo(*state, gate, { disabled->action_id }));
    EXPECT_TRUE(fs::exists(dir / "mods/sodium.jar"));
    EXPECT_TRUE(state->db.list_mods("pack")->at(0).enabled);

    // An entry in this map is enough for the instance to count as running; no process is started.
    state->running_games.with([](auto& games) { games["pack"] = RunningGame { 4242, {} }; });
    struct Case {
        std::string tool;
        std::string argument;
    };
    // One change of each kind an instance can get here: its heap, one of its mods and its JVM
    // arguments. Each would be valid if the game were closed.
    Case const changes[] = {
        { "set_instance_memory", R"({"instanceId":"pack","memoryMb":8192})" },
        { "disable_mod", R"({"instanceId":"pack","filename":"sodium.jar"})" },
        { "edit_instance_jvm_args", R"({"instanceId":"pack","jvmArgs":["-XX:+UseG1GC"]})" },
    };
    for (auto const& c : changes) {
        SCOPED_TRACE(c.tool);
        auto const refused = ai_tool_apply(*state, events, { std::nullopt, c.tool, c.argument });
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, "invalid input: close the game before changing this instance");
    }
    EXPECT_TRUE(fs::exists(dir / "mods/sodium.jar"));
    // 2048 MB is the value left by SetUp, as this test has changed only the mod so far.
    EXPECT_EQ(minecraft::read_instance_config(dir)->memory_mb, 2048u);
    EXPECT_TRUE(minecraft::read_instance_config(dir)->jvm_args.empty());
}

TEST_F(AssistantCommands, ReadsLogsOnlyAsFilesInsideTheirFolder)
{
    auto const outside = m_dir.path() / "secret.txt";
    ASSERT_TRUE(core::write_file_bytes(outside, "password"));
    fs::create_symlink(outside, dir / "crash-reports/linked.txt");
    ASSERT_TRUE(core::write_file_bytes(dir / "crash-reports/real.txt", "crash"));
    // This link stays inside the folder, so it is not an escape, yet it is still refused: a log
    // must be a regular file itself and not a link to one.
    fs::create_symlink(dir / "crash-reports/real.txt", dir / "crash-reports/alias.txt");
    fs::create_directory(dir / "crash-reports/folder.txt");
    fs::create_symlink(m_dir.path(), dir / "crash-reports/up");
    // 70,000 letters and a closing END make 70,003 bytes, more than the reader keeps, so the
    // result shows which end of the file was cut.
    ASSERT_TRUE(core::write_file_bytes(dir / "crash-reports/big.txt", std::string(70'000, 'a') + "END"));
    struct Case {
        std::string relative;
        std::string failure; // Empty: read.
    };
    // Two kinds of refusal are told apart. A path that leads outside, by its own link, by a linked
    // folder on the way or by dots, escapes its directory. A path that stays inside but names a
    // link or a folder is not a regular file.
    Case const cases[] = {
        { "linked.txt", "path escapes its managed directory: linked.txt" },
        { "alias.txt", "invalid input: the selected log is not a regular file" },
        { "folder.txt", "invalid input: the selected log is not a regular file" },
        { "up/secret.txt", "path escapes its managed directory: up/secret.txt" },
        { "../../../../secret.txt", "path escapes its managed directory: ../../../../secret.txt" },
        { "big.txt", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.relative);
        auto const tail = read_log_tail_redacted(dir / "crash-reports", c.relative);
        if (c.failure.empty()) {
            ASSERT_TRUE(tail) << tail.error().message();
            // The size must be exactly the limit, and END must still be there: the last part of
            // the log is kept and the beginning dropped.
            EXPECT_EQ(tail->size(), tool_log_tail_bytes);
            EXPECT_TRUE(tail->ends_with("END"));
        } else {
            ASSERT_FALSE(tail);
            EXPECT_EQ(tail.error().message(), c.failure);
        }
    }
    // The same rule has to hold when the model asks for the report through its tool, not only when
    // the reader is called directly.
    auto const through_link = execute_tool_call(*state, ai::AnalyzeCrashReport { "pack", "linked.txt" });
    EXPECT_EQ(through_link.error().message(), "path escapes its managed directory: linked.txt");

    // The folder itself linked elsewhere read /etc/passwd as a crash report.
    auto const elsewhere = m_dir.path() / "elsewhere";
    ASSERT_TRUE(core::create_folders(elsewhere));
    ASSERT_TRUE(core::write_file_bytes(elsewhere / "passwd", "root:x:0:0"));
    // Removing the tree deletes the links in it and not what they point to, so the folder's name
    // is free for the next link.
    fs::remove_all(dir / "crash-reports");
    fs::create_directory_symlink(elsewhere, dir / "crash-reports");
    // The file is a regular one directly inside the linked folder, so a check of the file name
    // alone would let it through; the folder itself has to be checked as well.
    auto const linked_folder = execute_tool_call(*state, ai::AnalyzeCrashReport { "pack", "passwd" });
    ASSERT_FALSE(linked_folder);
    EXPECT_EQ(linked_folder.error().message(),
              "invalid input: " + (dir / "crash-reports").string() + " is a link, not a folder");
}

TEST_F(AssistantCommands, ListsAndSearchesConversations)
{
    ASSERT_TRUE(state->db.create_ai_conversation("long", "New conversation", std::nullopt, "2026-01-01T00:00:00Z"));
    // Messages m0 to m599, with the player's on the even numbers.
    for (int index = 0; index < 600; ++index)
        ASSERT_TRUE(state->db.append_ai_message("long", index % 2 == 0 ? "user" : "assistant", fmt::format("m{}", index),
                                                "2026-01-01T00:00:00Z"));
    auto const detail = ai_conversation(*state, { "long" });
    ASSERT_TRUE(detail);
    // The count covers the whole conversation, while the list holds the newest 500 in their old
    // order: 600 less 500 leaves out m0 to m99, so it begins with m100.
    EXPECT_EQ(detail->conversation.message_count, 600u);
    ASSERT_EQ(detail->messages.size(), 500u);
    EXPECT_EQ(detail->messages.front().content, "m100");
    EXPECT_EQ(detail->messages.back().content, "m599");

    ASSERT_TRUE(state->db.create_ai_conversation("pct", "New conversation", std::nullopt, "2026-01-02T00:00:00Z"));
    ASSERT_TRUE(state->db.append_ai_message("pct", "user", "Is 100% heap_size ok?", "2026-01-02T00:00:00Z"));
    ASSERT_TRUE(state->db.create_ai_conversation("plain", "New conversation", std::nullopt, "2026-01-03T00:00:00Z"));
    // Differs from the text before it just where a percent sign and an underscore stand, which are
    // wildcards in an SQL LIKE pattern. Taken as wildcards, "0%" would match the 1000 here and
    // "heap_size" would match heapXsize.
    ASSERT_TRUE(state->db.append_ai_message("plain", "user", "Is 1000 heapXsize ok?", "2026-01-03T00:00:00Z"));
    struct Case {
        std::optional<std::string> query;
        std::vector<std::string> ids;
    };
    // The search takes its text literally but ignores case, as heapxsize shows. A blank query is
    // the same as none, and the conversations come newest first: the 3rd, the 2nd and the 1st of
    // January.
    Case const cases[] = {
        { "0%", { "pct" } },
        { "heap_size", { "pct" } },
        { "heapxsize", { "plain" } },
        { "   ", { "plain", "pct", "long" } },
        { std::nullopt, { "plain", "pct", "long" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.query.value_or("(none)"));
        auto const found = ai_conversations(*state, { c.query, std::nullopt });
        ASSERT_TRUE(found);
        std::vector<std::string> ids;
        for (auto const& summary : *found)
            ids.push_back(summary.id);
        EXPECT_EQ(ids, c.ids);
    }
    // A limit of zero is obeyed and not read as "no limit".
    EXPECT_TRUE(ai_conversations(*state, { std::nullopt, 0u })->empty());
}

TEST_F(AssistantCommands, StatusTellsWhatIsMissing)
{
    // Sets the endpoint and asks for the status at once, so each step below sees its own address
    // together with the tags set just before it.
    auto status_with = [&](std::string endpoint) {
        state->settings.with([&](core::Settings& settings) { settings.ai_endpoint = std::move(endpoint); });
        return ai_status(*state, {});
    };
    auto const remote = status_with("http://192.168.1.2:11434");
    EXPECT_FALSE(remote.available);
    // The refused address is not repeated in the status; a fixed text takes its place.
    EXPECT_EQ(remote.endpoint, "Local Ollama endpoint required");
    EXPECT_EQ(remote.hint, "Use localhost or a loopback IP address in Settings.");

    model->set_tags(404, "");
    // The slash added at the end must be gone from the reported endpoint.
    auto const missing = status_with(model->endpoint() + "/");
    EXPECT_EQ(missing.endpoint, model->endpoint());
    EXPECT_EQ(missing.error, "network error: Ollama returned HTTP 404 Not Found");
    EXPECT_TRUE(missing.hint->starts_with("Orvane Launcher uses local inference only."));

    model->set_tags(200, R"({"models":[]})");
    // An empty list is an answer from a working server, so the message differs from the one for a
    // failed request.
    EXPECT_EQ(status_with(model->endpoint()).error, "Ollama is running but no model is installed");

    model->set_tags(200, R"({"models":[{"name":"qwen","size":5,"details":{"family":"qwen2","parameter_size":"7B"}},{"name":"bare"}]})");
    auto const ready = status_with(model->endpoint());
    EXPECT_TRUE(ready.available);
    // The second model gives only its name, and its other fields stay empty without spoiling the
    // list. The parameter size comes before the family in ModelInfo, the other way round than in
    // the JSON.
    EXPECT_EQ(ready.models, (std::vector<ModelInfo> { { "qwen", 5, "7B", "qwen2" }, { "bare", std::nullopt, std::nullopt, std::nullopt } }));
}

TEST(AssistantRows, ProposalsHistoryAndRecordsFollowTheirRows)
{
    // Each request the model made becomes a proposal in the same place, also when it cannot be
    // applied; the fault is then put in its error field.
    auto const proposals = to_proposals({
        { "read_latest_log", R"({"instanceId":"a"})" },
        { "enable_mod", R"({"instanceId":"a","filename":"x.jar.disabled"})" },
        { "disable_mod", R"({"instanceId":"a","filename":"x.jar"})" },
        { "set_instance_memory", R"("lots")" },
    });
    ASSERT_EQ(proposals.size(), 4u);
    EXPECT_FALSE(proposals[0].mutating);
    EXPECT_FALSE(proposals[0].valid);
    EXPECT_EQ(proposals[0].error, "this action only reads data and is run automatically; ask again if the answer did not include its result");
    EXPECT_EQ(proposals[1].description, "Unknown action");
    // A name that is not known counts as a change, so it is not taken for an action that merely
    // reads.
    EXPECT_TRUE(proposals[1].mutating);
    EXPECT_FALSE(proposals[1].valid);
    EXPECT_EQ(proposals[2], (Proposal { "disable_mod", "Disable one installed mod by renaming it to .disabled.",
                                        R"({"instanceId":"a","filename":"x.jar"})", "Disable x.jar in instance a", true, true, std::nullopt }));
    // The argument is valid JSON, a string, but not an object, so it fails on its type and not as
    // broken text.
    EXPECT_TRUE(proposals[3].error->starts_with("invalid input: the action arguments are not the expected JSON object: invalid type"));

    // Only rows whose role is exactly "user" or "assistant" go back to the model. The tool row is
    // dropped, and so is "User" with its capital letter.
    auto const history = to_chat_history({ { 1, "c", "user", "q", "t" }, { 2, "c", "assistant", "a", "t" },
                                           { 3, "c", "tool", "r", "t" }, { 4, "c", "User", "x", "t" }, { 5, "c", "user", "q2", "t" } });
    EXPECT_EQ(history, (std::vector<ai::ChatMessage> { { "user", "q" }, { "assistant", "a" }, { "user", "q2" } }));

    auto const records = to_action_records({ { 1, "t", "disable_mod", "not json", "applied", std::string("{}") },
                                             { 2, "t", "set_instance_memory", R"({"tool":"setInstanceMemory","instanceId":"a","memoryMb":1024})", "applied", std::nullopt } });
    // A payload that cannot be read still gives a line in the list, named after the tool. Whether
    // it can be undone follows from the stored undo data: present in the first record, absent in
    // the second, although both have the outcome "applied".
    EXPECT_EQ(records[0].summary, "disable_mod (unreadable payload)");
    EXPECT_TRUE(records[0].undoable);
    EXPECT_EQ(records[1].summary, "Set the heap of instance a to 1024 MB");
    EXPECT_FALSE(records[1].undoable);
}

TEST(ToolCalls, ParseChecksEveryArgument)
{
    struct Case {
        std::string_view tool;
        std::string_view argument;
        std::string result; // A description, or the failure's text.
    };
    // Spaces around an instance id or a key are cut off, but a property's value keeps its own,
    // hence the two spaces after Hi. An array fills the members by position. A null member counts
    // as missing, while an empty jvmArgs list is a real value that sets no arguments. Tool names
    // must match in case. The parser accepts "." as a report name, but not a mod name with a path
    // in it.
    Case const cases[] = {
        { "set_instance_memory", R"(  {"instanceId": " pack ", "memoryMb": 4096}  )", "Set the heap of instance pack to 4096 MB" },
        { "set_instance_memory", R"(["pack", 1024, null, null])", "Set the heap of instance pack to 1024 MB" },
        { "set_instance_memory", R"({"instanceId": "pack", "memoryMb": null})", "invalid input: the action is missing its memoryMb argument" },
        { "set_instance_memory", R"({"instanceId": "pack"} x)", "invalid input: the action arguments are not the expected JSON object: " },
        { "Set_instance_memory", R"({})", "invalid input: Set_instance_memory is not a tool this launcher provides" },
        { "disable_mod", R"({"instanceId": "pack", "filename": "../../x.jar"})", "invalid input: ../../x.jar is not a mod file name inside the instance" },
        { "edit_instance_jvm_args", R"({"instanceId": "pack", "jvmArgs": []})", "Set 0 extra JVM argument(s) on instance pack" },
        { "edit_instance_jvm_args", R"({"instanceId": "pack"})", "invalid input: the action is missing its jvmArgs argument" },
        { "analyze_crash_report", R"({"instanceId": "pack", "filename": "."})", "Analyse . from instance pack" },
        { "set_server_property", R"({"serverId": "s", "key": " motd ", "value": " Hi "})", "Set motd= Hi  in the properties of server s" },
        { "set_server_property", R"({"serverId": "s", "key": "a b", "value": ""})", "invalid input: a b is not a server.properties key" },
        { "read_instance_settings", R"({"instanceId": "a", "instanceId": "b"})", "invalid input: the action arguments are not the expected JSON object: duplicate field `instanceId`" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.tool, c.argument));
        auto const call = parse_tool_call(c.tool, c.argument);
        auto const text = call ? describe_tool_call(*call) : call.error().message();
        // Only as much of the text is compared as the case gives, so a case can end before the
        // JSON parser's own wording. A text that is shorter than expected still fails.
        EXPECT_EQ(text.substr(0, c.result.size()), c.result);
    }
}

TEST(ToolCalls, EveryOfferedToolParsesIntoItsOwnCallWithEveryArgument)
{
    // One argument object holding what any tool asks for: each tool takes its own keys and skips the rest.
    std::string_view const text = R"({"instanceId":"a","memoryMb":1024,"filename":"x.jar","jvmArgs":["-Xss2M"],)"
                                  R"("serverId":"s","key":"motd","value":"Hi"})";
    auto const argument = json::parse(text);
    ASSERT_TRUE(argument);
    // The loop runs over the table itself, so a tool added there is tested without a change here,
    // as long as the object above holds the keys it needs.
    for (auto const& spec : ai::tool_table) {
        SCOPED_TRACE(spec.name);
        auto const call = parse_tool_call(spec.name, text);
        if (!spec.offered) {
            ASSERT_FALSE(call);
            // A tool that is listed but not offered gets the same answer as a name that does not
            // exist.
            EXPECT_EQ(call.error().message(), fmt::format("invalid input: {} is not a tool this launcher provides", spec.name));
            continue;
        }
        ASSERT_TRUE(call) << call.error().message();
        EXPECT_EQ(tool_name(*call), spec.name);
        // Ties two separate sources together: the flag in the table and the kind of the parsed
        // call. If they disagreed, a change could be taken for an action that may run by itself.
        EXPECT_EQ(is_read_only(*call), !spec.mutating);
        // Every member of the call came from the argument of the same key: none was left empty.
        auto const stored = json::parse(json::to_json(*call));
        ASSERT_TRUE(stored);
        for (auto const& member : stored->members()) {
            // This member names the kind of call and is written by the conversion to JSON; the
            // argument has no such key.
            if (member.key == "tool")
                continue;
            auto const* given = argument->find(member.key);
            // Fatal, because the next line reads through the pointer. A member stored under
            // another name than the argument's key ends the test here.
            ASSERT_NE(given, nullptr) << member.key;
            EXPECT_TRUE(*given == member.value) << member.key;
        }
    }
}
