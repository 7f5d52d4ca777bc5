// server_start, server_stop, server_command, server_backup and the launcher's end with the fake server jar on the machine's JDK
// 17: the server prints its command line and every console line it reads, so the tests read both back from its
// `server:log` events.
#include "command_calls.hpp"
#include "event_log.hpp"
#include "state_fixture.hpp"

#include "app/backend.hpp"
#include "app/server_shutdown.hpp"
#include "bridge/events.hpp"
#include "bridge/outcome_error.hpp"
#include "commands/servers/server_commands.hpp"
#include "recording_responder.hpp"
#include "state/accessors.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/json_codec.hpp>
#include <orvane/servers/eula.hpp>
#include <orvane/servers/server_folders.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <csignal>

using namespace orvane;
using namespace orvane::launcher;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Far beyond a JVM's start on a loaded machine; only a broken server waits this long.
constexpr std::chrono::seconds event_deadline { 60 };

// Yields "" for a file that cannot be read, so a search for text in a missing log fails as a plain
// mismatch.
std::string file_text_or_empty(fs::path const& file) { return core::read_file_bytes(file).value_or(""); }

// The fake's ready line in full. `wait_for_line` compares whole lines, so a changed character here
// would make a test wait until the deadline.
std::string const ready_text = "[12:00:00] [Server thread/INFO]: Done (0.123s)! For help, type \"help\"";

// Runs real server processes behind the commands. The fake jar echoes its arguments and its
// console input, the output readers turn that into `server:log` events, and the exit watcher
// reports the state changes. The tests wait on both kinds of event in `sink`, because a command's
// answer comes before the server has acted on it.
class ServerProcessCommands : public launcher::testing::StateFixture, public launcher::testing::CommandCalls {
    CommandDispatcher& command_dispatcher() override { return dispatcher; }

protected:
    void SetUp() override
    {
        auto options = this->options();
        options.runtime = &runtime;
        // Short intervals keep the tests quick: an exit is noticed within about 50 ms. They are
        // set before `build`; single tests shorten the stop limits later through
        // `state->server_timings`.
        options.server_timings.exit_watch.poll_interval = 50ms;
        options.server_timings.console_settle = 0ms;
        options.server_timings.exit_stop_poll = 20ms;
        state = build(std::move(options));
        ASSERT_TRUE(state);
        register_server_commands(dispatcher, state);
    }

    // Every server still running is stopped, so the runtime's end does not wait for a watcher for ever.
    void TearDown() override
    {
        // The state is null when SetUp failed before building it.
        if (state)
            stop_servers_before_exit(*state);
    }

    // A server ready to start: created, the fake jar as its server.jar, the EULA accepted, the test JDK as its Java
    // and `jvm_args` as its JVM arguments (the fake's switches).
    std::string installed_server(std::string const& name, std::uint16_t port, std::vector<std::string> jvm_args = {},
                                 std::uint32_t memory_mb = 1024)
    {
        // Creation comes first because it makes the folder that the jar is copied into. The memory
        // and port given here show up again in the JVM's command line and the activity log.
        auto const server = resolved<Server>(
            "server_create", fmt::format(R"({{"name": {}, "mcVersion": "1.20.4", "software": "vanilla", "port": {},
                                           "memoryMb": {}}})",
                                         json::to_json(name), port, memory_mb));
        fs::copy_file(ORVANE_FAKE_SERVER_JAR, layout().servers_dir() / server.id / "server.jar");
        resolved<EulaStatus>("server_eula_accept", id_arguments(server.id, R"(, "accepted": true)"));
        // Creation does not set the Java path or the JVM arguments here, so they are written into
        // the stored row directly. The start reads them from there.
        auto row = state->db.get_server(server.id);
        EXPECT_TRUE(row);
        row->java_path = ORVANE_TEST_JAVA;
        row->jvm_args = std::move(jvm_args);
        EXPECT_TRUE(state->db.save_server(*row));
        return server.id;
    }

    // `extra` is pasted in front of the closing brace and must bring its own comma: `, "accepted":
    // true` for server a gives {"id": "a", "accepted": true}.
    std::string id_arguments(std::string const& id, std::string const& extra = "") const
    {
        return fmt::format(R"({{"id": {}{}}})", json::to_json(id), extra);
    }

    // Returns as soon as the command is answered, when the server may still be starting. Callers
    // that need it ready wait for the "running" state.
    void start(std::string const& id) { call_ok("server_start", id_arguments(id)); }

    // For commands without a result, whose success is the JSON value null.
    void call_ok(std::string const& command, std::string const& arguments)
    {
        auto const answer = call(command, arguments);
        EXPECT_TRUE(answer.resolved) << answer.json;
        EXPECT_EQ(answer.json, "null");
    }

    // The server's log lines once one of them equals `text`.
    std::vector<std::string> wait_for_line(std::string const& id, std::string const& text)
    {
        // The sink keeps earlier lines, so a text the server has already printed ends the wait at
        // once. To wait for something new, a test has to pick a text that has not occurred yet.
        auto const lines = sink.wait_for(
            events::server_log,
            [&](std::vector<ServerLogLine> const& seen) {
                return std::any_of(seen.begin(), seen.end(),
                                   [&](auto const& line) { return line.server_id == id && line.line == text; });
            },
            event_deadline);
        std::vector<std::string> texts;
        // The result has the stream's name in front, as in "stdout: console: stop", while the text
        // waited for is given without it. Comparisons on the returned list need the prefix.
        for (auto const& line : lines)
            if (line.server_id == id)
                texts.push_back(line.stream + ": " + line.line);
        return texts;
    }

    // The server's states once the last one is `last`.
    std::vector<ServerStateEvent> wait_for_state(std::string const& id, std::string const& last)
    {
        // A single event with the wanted state is enough, even one from before the call. Each
        // server here is started at most once with success, so a state is not mistaken for that of
        // an earlier run.
        auto const all = sink.wait_for(
            events::server_state,
            [&](std::vector<ServerStateEvent> const& seen) {
                return std::any_of(seen.begin(), seen.end(),
                                   [&](auto const& event) { return event.server_id == id && event.state == last; });
            },
            event_deadline);
        std::vector<ServerStateEvent> mine;
        for (auto const& event : all)
            if (event.server_id == id)
                mine.push_back(event);
        return mine;
    }

    static std::vector<std::string> states_of(std::vector<ServerStateEvent> const& events)
    {
        std::vector<std::string> states;
        for (auto const& event : events)
            states.push_back(event.state);
        return states;
    }

    // `text` is the level and the message joined by a space, as in "info started Main on port
    // 25565". Without `details` an entry matches whatever its details are.
    bool has_activity(std::string const& text, std::optional<std::string> details = std::nullopt)
    {
        auto const entries = state->db.recent_activity(100).value_or(std::vector<db::ActivityEntry> {});
        return std::any_of(entries.begin(), entries.end(), [&](auto const& entry) {
            return entry.level + " " + entry.message == text && (!details || entry.details == details);
        });
    }

    launcher::testing::EventLog sink;
    EventEmitter events { sink };
    CommandDispatcher dispatcher { runtime, events };
    // Null until SetUp has built it. The commands registered on the dispatcher work on the same
    // state, so a test can change a row or a timing behind their back.
    std::shared_ptr<AppState> state;
    // Last: it waits for the output readers and exit watchers before the emitter they use goes.
    core::TaskRuntime runtime { core::RuntimeOptions { .worker_threads = 2 } };
};

} // namespace

// One server's whole life: command line, console, the refusals while it runs, and an orderly stop.
// Because every wait is on text or a state, the steps do not depend on how fast the JVM starts.
TEST_F(ServerProcessCommands, StartsWithItsCommandLineRunsItsConsoleAndStops)
{
    // The ready line is held back by 200 ms, so the second `server_start` below normally meets a
    // server that is still starting.
    auto const id = installed_server("Main", 25565, { "-Dfakeserver.readyDelayMs=200" });
    resolved<PropertiesSaveResult>("server_properties_save",
                                   id_arguments(id, R"(, "values": [{"key": "level-name", "value": "Island"}])"));
    start(id);
    call_ok("server_start", id_arguments(id)); // Already running: nothing more starts.
    auto const lines = wait_for_line(id, ready_text);
    // These lines must follow one another without a gap, which fixes the order of JVM switches and
    // program arguments. 1024 MB becomes -Xmx1024M with -Xms512M, and the saved `level-name`
    // decides the world folder.
    auto const jvm = std::vector<std::string> { "stdout: jvm: -Xms512M", "stdout: jvm: -Xmx1024M",
                                                "stdout: jvm: -Dfakeserver.readyDelayMs=200", "stdout: arg: --nogui",
                                                "stdout: command: server.jar --nogui", "stdout: world: Island" };
    EXPECT_TRUE(std::search(lines.begin(), lines.end(), jvm.begin(), jvm.end()) != lines.end())
        << fmt::format("{}", fmt::join(lines, "\n"));
    EXPECT_TRUE(fs::is_regular_file(layout().servers_dir() / id / "Island" / "level.dat"));
    // Two states and no second "starting": the repeated start left no trace.
    EXPECT_EQ(states_of(wait_for_state(id, "running")), (std::vector<std::string> { "starting", "running" }));
    EXPECT_EQ(resolved<std::vector<Server>>("servers_list", "{}").front().state, "running");
    EXPECT_TRUE(has_activity("info started Main on port 25565"));

    // The console: exactly 256 characters pass, one slash of "//x" goes, and what would be two commands does not.
    auto const longest = std::string(256, 'x');
    call_ok("server_command", id_arguments(id, fmt::format(R"(, "line": "{}")", longest)));
    wait_for_line(id, "console: " + longest);
    // One character more than the line above, 257 in total, is refused.
    EXPECT_EQ(rejected("server_command", id_arguments(id, fmt::format(R"(, "line": "{}x")", longest))).message,
              "invalid input: the command is longer than 256 characters");
    call_ok("server_command", id_arguments(id, R"(, "line": "//x")"));
    wait_for_line(id, "console: /x");
    // In the raw string `\r` is a JSON escape, so the command receives a real carriage return.
    // Sent on, it could split the text into a second console command.
    EXPECT_EQ(rejected("server_command", id_arguments(id, R"(, "line": "say hi\rop Mallory")")).message,
              "invalid input: the command contains a line break or control character");
    {
        // Holding the server's operation makes a console command fail as busy. The block ends the
        // hold; otherwise the whitelist and stop commands below would meet a busy server too.
        auto const held = begin_server_operation(*state, id);
        ASSERT_TRUE(held);
        EXPECT_EQ(rejected("server_command", id_arguments(id, R"(, "line": "list")")).code, "server_busy");
    }

    // The running server keeps its own lists: the launcher sends the console command instead of editing them.
    auto const players = resolved<Players>("server_whitelist_add", id_arguments(id, R"(, "name": " PlayerOne ")"));
    EXPECT_TRUE(players.running);
    wait_for_line(id, "console: whitelist add PlayerOne");
    auto const refused = rejected("server_delete", id_arguments(id));
    EXPECT_EQ(refused.code, "server_running");
    EXPECT_EQ(refused.message, "stop the server before deleting it");

    call_ok("server_stop", id_arguments(id));
    call_ok("server_stop", id_arguments(id)); // A second stop sends nothing more.
    auto const states = wait_for_state(id, "stopped");
    // The full list shows that the second stop added no state. "stopped" rather than "crashed"
    // follows from the requested stop and the exit code 0.
    EXPECT_EQ(states_of(states), (std::vector<std::string> { "starting", "running", "stopping", "stopped" }));
    EXPECT_EQ(states.back().exit_code, 0);
    EXPECT_EQ(states.back().detail, std::nullopt);
    auto const after = wait_for_line(id, "console: stop");
    // Counted after the server has ended, so a second "stop" on its console would already have
    // been read.
    EXPECT_EQ(std::count(after.begin(), after.end(), "stdout: console: stop"), 1);
    EXPECT_FALSE(running_server(*state, id));
    EXPECT_EQ(rejected("server_stop", id_arguments(id)).message, "not found: that server is not running");
    EXPECT_EQ(rejected("server_command", id_arguments(id, R"(, "line": "list")")).message,
              "not found: that server is not running");
    EXPECT_NE(file_text_or_empty(layout().servers_dir() / id / "logs" / "latest.log").find(ready_text),
              std::string::npos);
}

// The ready line is recognised on standard error as well, and the state still goes through
// "running". An exit with code 1 that nobody requested is then a crash, with the code in the
// event, its detail and the activity log.
TEST_F(ServerProcessCommands, ReadyOnStandardErrorAndACrashWithItsReport)
{
    auto const id = installed_server("Fragile", 25566, { "-Dfakeserver.readyStream=err", "-Dfakeserver.crash=true" });
    start(id);
    auto const states = wait_for_state(id, "crashed");
    EXPECT_EQ(states_of(states), (std::vector<std::string> { "starting", "running", "crashed" }));
    EXPECT_EQ(states.back().detail, "the server exited with code 1");
    EXPECT_EQ(states.back().exit_code, 1);
    // Waits for the exception's text, and the returned lines then also hold the earlier ready line
    // with its "stderr: " prefix.
    auto const lines = wait_for_line(id, "java.lang.IllegalStateException: the fake server broke");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "stderr: " + ready_text), lines.end());
    EXPECT_TRUE(has_activity("warning Fragile crashed", "exit code 1"));
    EXPECT_EQ(resolved<std::vector<Server>>("servers_list", "{}").front().state, "crashed");
}

// The server reads "stop" and carries on, so the watcher has to kill it. It still ends as
// "stopped", because the stop was requested; the exit code alone does not decide.
TEST_F(ServerProcessCommands, AServerIgnoringStopIsKilledAfterTheGracePeriodAndReportedStopped)
{
    auto const id = installed_server("Stubborn", 25567, { "-Dfakeserver.ignoreStop=true" });
    // A server that cannot hear the stop is killed once the grace ends; a short one keeps the test quick. The others
    // keep the full grace, which a loaded machine's slow JVM exit needs.
    state->server_timings.exit_watch.stop_grace = 300ms;
    start(id);
    wait_for_state(id, "running");
    call_ok("server_stop", id_arguments(id));
    auto const states = wait_for_state(id, "stopped");
    EXPECT_EQ(states_of(states), (std::vector<std::string> { "starting", "running", "stopping", "stopped" }));
    // 137 is 128 plus 9, the number of SIGKILL: the process was killed and did not exit by itself.
    EXPECT_EQ(states.back().exit_code, 137);
    EXPECT_TRUE(has_activity("info Stubborn stopped", "exit code 137"));
}

TEST_F(ServerProcessCommands, AServerThatClosedItsConsoleRefusesCommandsAndIsEndedByItsStop)
{
    auto const id = installed_server("Deaf", 25568, { "-Dfakeserver.closeConsole=true" });
    // The stop cannot reach a closed console, so this server always runs into the grace period.
    // 300 ms keeps that wait short.
    state->server_timings.exit_watch.stop_grace = 300ms;
    start(id);
    // A command sent before the server has closed its console could still be accepted, so the test
    // waits for this line first.
    wait_for_line(id, "console closed");
    EXPECT_EQ(rejected("server_command", id_arguments(id, R"(, "line": "list")")).message,
              "invalid input: the server's console is closed");
    call_ok("server_stop", id_arguments(id));
    auto const states = wait_for_state(id, "stopped");
    EXPECT_EQ(states_of(states), (std::vector<std::string> { "starting", "running", "stopping", "stopped" }));
    EXPECT_EQ(states.back().exit_code, 137);
}

// Before the first start there is no world to back up. While the server runs, saving is paused
// around the copy; once it has stopped, the files are copied without any console commands. The
// activity details tell the two apart.
TEST_F(ServerProcessCommands, BackupsOfAStoppedAndARunningServerAroundItsSaveCommands)
{
    auto const id = installed_server("Main", 25568);
    auto const dest = layout().backups_dir() / "servers" / id;
    EXPECT_EQ(rejected("server_backup", id_arguments(id)).message,
              "not found: the world folder `world` (the server may never have started)");
    EXPECT_EQ(rejected("server_backup", id_arguments("nobody")).message, "not found: server nobody");

    start(id);
    wait_for_state(id, "running");
    {
        // A backup needs the server's operation for itself and is refused as busy while something
        // else holds it. The hold ends with the block, before the real backup.
        auto const held = begin_server_operation(*state, id);
        ASSERT_TRUE(held);
        EXPECT_EQ(rejected("server_backup", id_arguments(id)).code, "server_busy");
    }
    auto const running = resolved<ArchiveSummary>("server_backup", id_arguments(id));
    EXPECT_EQ(fs::path(running.path).parent_path(), dest);
    EXPECT_TRUE(running.path.ends_with("-world.zip")) << running.path;
    // The time varies, so the length is compared: 19 characters of time stamp and 10 of
    // "-world.zip" make 29.
    EXPECT_EQ(fs::path(running.path).filename().string().size(), std::string("20260131-070405-900-world.zip").size());
    EXPECT_TRUE(fs::is_regular_file(running.path));
    EXPECT_GE(running.files, 2U); // world/level.dat and server.properties at least.
    // "save-on" is the last command of a backup, so the lines up to it hold the entire exchange.
    auto const lines = wait_for_line(id, "console: save-on");
    // The order matters: saving is switched off and confirmed before the flush, and the flush is
    // confirmed before saving resumes. Without the pause the server could write to the world while
    // it is being copied.
    auto const saves = std::vector<std::string> { "stdout: console: save-off",
                                                  "stdout: [12:00:00] [Server thread/INFO]: Automatic saving is now disabled",
                                                  "stdout: console: save-all flush",
                                                  "stdout: [12:00:00] [Server thread/INFO]: Saved the game",
                                                  "stdout: console: save-on" };
    EXPECT_TRUE(std::search(lines.begin(), lines.end(), saves.begin(), saves.end()) != lines.end())
        << fmt::format("{}", fmt::join(lines, "\n"));
    EXPECT_TRUE(has_activity("info backed up Main", running.path + " (taken while running, after a save flush)"));

    call_ok("server_stop", id_arguments(id));
    wait_for_state(id, "stopped");
    auto const stopped = resolved<ArchiveSummary>("server_backup", id_arguments(id));
    // A second backup gets a name of its own and does not replace the first.
    EXPECT_NE(stopped.path, running.path);
    EXPECT_TRUE(has_activity("info backed up Main", stopped.path + " (taken while stopped)"));
}

// How a backup reacts to the server's answers to its save commands. A failure must leave no
// archive behind, and saving must be switched on again unless it was off before the backup began.
TEST_F(ServerProcessCommands, BackupSaveAnswers)
{
    struct Case {
        std::string label;
        std::string switch_;
        std::string message; // Empty: the backup succeeds.
        bool save_on; // Whether "save-on" is sent after.
        std::chrono::milliseconds confirm_limit = 60s; // Only the silent server is waited for in vain.
    };
    std::uint16_t port = 25580;
    // With saving already off the backup succeeds and sends no "save-on", leaving the server as it
    // was. After a failed flush "save-on" is still sent. With no answers at all the error names
    // both unconfirmed commands, and "save-on" is sent all the same.
    for (auto const& c : std::vector<Case> {
             { "saving was already off", "-Dfakeserver.savingOff=true", "", false },
             { "the flush failed", "-Dfakeserver.failSave=true",
               "process error: the server could not save the world; check its log and available disk space", true },
             { "no answer at all", "-Dfakeserver.silentSave=true",
               "process error: could not confirm that automatic saving resumed: process error: the server did not confirm "
               "save-off; stop it and retry the backup; process error: the server did not confirm save-on; stop it and "
               "retry the backup",
               true, 300ms },
         }) {
        SCOPED_TRACE(c.label);
        auto const id = installed_server("Saver " + std::to_string(port), port, { c.switch_ });
        ++port;
        start(id);
        wait_for_state(id, "running");
        // Called directly instead of through `server_backup`, because the command offers no way
        // here to set the time allowed for a confirmation.
        auto const backup = back_up_server(*state, id, c.confirm_limit);
        if (c.message.empty()) {
            ASSERT_TRUE(backup) << command_error_from_outcome(backup.error()).message;
            EXPECT_TRUE(fs::is_regular_file(backup->path));
        } else {
            ASSERT_FALSE(backup);
            EXPECT_EQ(command_error_from_outcome(backup.error()).message, c.message);
            auto const dest = layout().backups_dir() / "servers" / id;
            // The folder may not exist or may be empty; either way no partial archive remains
            // after the failure.
            EXPECT_TRUE(!fs::exists(dest) || fs::is_empty(dest));
        }
        // A marker after the backup: everything the backup sent was read before it.
        call_ok("server_command", id_arguments(id, R"(, "line": "list")"));
        auto const lines = wait_for_line(id, "console: list");
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "stdout: console: save-on"), c.save_on ? 1 : 0)
            << fmt::format("{}", fmt::join(lines, "\n"));
        call_ok("server_stop", id_arguments(id));
        wait_for_state(id, "stopped");
    }
}

// Each step breaks one precondition of a start and checks the refusal. No process may start and no
// state event may be sent, which the last lines confirm for all the attempts together.
TEST_F(ServerProcessCommands, StartRefusals)
{
    auto const id = installed_server("Careful", 25568);
    resolved<EulaStatus>("server_eula_accept", id_arguments(id, R"(, "accepted": false)"));
    EXPECT_EQ(rejected("server_start", id_arguments(id)).message,
              "invalid input: the Minecraft EULA has not been accepted. Read it at https://aka.ms/MinecraftEULA and "
              "accept it on the server page.");
    resolved<EulaStatus>("server_eula_accept", id_arguments(id, R"(, "accepted": true)"));

    // Two of the three entries are wrong: 0 is below the minimum of 1, and "yes" is not a boolean.
    // Both are named in one message, while the empty `motd` is accepted.
    ASSERT_TRUE(core::write_file_bytes(layout().servers_dir() / id / "server.properties",
                                       "max-players=0\nmotd=\npvp=yes\n"));
    EXPECT_EQ(rejected("server_start", id_arguments(id)).message,
              "invalid input: server.properties has errors \u2014 max-players: must be between 1 and 10000; pvp: must "
              "be `true` or `false`");

    // Valid properties again, so the next refusal comes from the JVM arguments.
    ASSERT_TRUE(core::write_file_bytes(layout().servers_dir() / id / "server.properties", "motd=\n"));
    auto row = state->db.get_server(id);
    row->jvm_args = { "-javaagent:/tmp/agent.jar" };
    ASSERT_TRUE(state->db.save_server(*row));
    EXPECT_EQ(rejected("server_start", id_arguments(id)).code, "invalid_input");

    // The refused JVM argument is still stored, yet the message is about the jar: the missing jar
    // is found before the arguments are looked at.
    fs::remove(layout().servers_dir() / id / "server.jar");
    EXPECT_EQ(rejected("server_start", id_arguments(id)).message,
              "not found: the server jar is not installed; install it from the server page");
    EXPECT_TRUE(sink.payloads(events::server_state).empty());
    EXPECT_FALSE(running_server(*state, id));
}

// The launcher's end has two outcomes. Servers that obey "stop" leave with code 0 and count as
// stopped; one that does not is killed when the time limit runs out.
TEST_F(ServerProcessCommands, TheLauncherEndStopsRunningServersAndKillsAHungOne)
{
    auto const first = installed_server("First", 25565);
    auto const second = installed_server("Second", 25566);
    start(first);
    start(second);
    wait_for_state(first, "running");
    wait_for_state(second, "running");
    stop_servers_before_exit(*state);
    // The table is already empty when the call returns: it waits for the servers to end and does
    // not merely ask them to.
    EXPECT_TRUE(state->running_servers.copy().empty());
    EXPECT_EQ(wait_for_state(first, "stopped").back().exit_code, 0);
    EXPECT_EQ(wait_for_state(second, "stopped").back().exit_code, 0);

    auto const hung = installed_server("Hung", 25567, { "-Dfakeserver.ignoreStop=true" });
    start(hung);
    wait_for_state(hung, "running");
    // Set after the first two servers have ended, so they had the normal limit for their orderly
    // exit and only the hung one gets 300 ms.
    state->server_timings.exit_stop_limit = 300ms;
    stop_servers_before_exit(*state);
    // No stop was requested, so a server ended at the deadline counts as crashed.
    auto const states = wait_for_state(hung, "crashed");
    EXPECT_EQ(states.back().exit_code, 137);
    // Even the server that had to be killed was first sent "stop" on its console.
    wait_for_line(hung, "console: stop");
}

// The launcher's own end: the backend stops the servers it started before it returns, so none outlives it.
TEST(ServerProcessExit, TheBackendEndStopsItsServersBeforeReturning)
{
    // Folder, sink and pids are declared outside the block, so they outlive the backend and can be
    // checked after it is gone.
    orvane::testing::TempDir dir;
    launcher::testing::EventLog sink;
    std::vector<int> pids;
    {
        LauncherBackend backend(sink, {}, core::RuntimeOptions { .worker_threads = 2 });
        StateOptions options;
        options.layout = { dir.path() / "data" };
        options.token_key_file = dir.path() / "config/token-key";
        options.detector = std::make_shared<launcher::testing::ScriptedDetector>();
        options.server_timings.exit_watch.poll_interval = 50ms;
        ASSERT_TRUE(backend.start(std::move(options)));
        auto& state = *backend.state();
        for (std::uint16_t port : { 25565, 25566 }) {
            // Folder, EULA and row are made directly, without the create command. `start` takes
            // ownership of the options, so the paths are read from the backend's own state.
            auto const folder = servers::create_server_folder(fmt::format("Exit {}", port), state.layout.servers_dir(),
                                                              1024, port);
            ASSERT_TRUE(folder);
            fs::copy_file(ORVANE_FAKE_SERVER_JAR, folder->dir / "server.jar");
            ASSERT_TRUE(servers::write_eula(folder->dir, true));
            ASSERT_TRUE(state.db.save_server({ .id = folder->id, .name = folder->id, .software = "vanilla",
                .mc_version = "1.20.4", .dir = folder->dir.string(), .port = port, .memory_mb = 1024,
                .java_path = ORVANE_TEST_JAVA, .created_at = "2026-01-01T00:00:00Z" }));
            auto answers = std::make_shared<launcher::testing::Answers>();
            EXPECT_TRUE(backend.dispatch_command(
                launcher::testing::make_invoke("server_start", fmt::format(R"({{"id": "{}"}})", folder->id), answers)));
            EXPECT_TRUE(answers->wait_for(1).at(0).resolved);
        }
        // Both servers must be up before the shutdown, otherwise the test could end one that is
        // still starting and would not show an orderly stop.
        sink.wait_for(events::server_state, [](std::vector<ServerStateEvent> const& seen) {
            return std::count_if(seen.begin(), seen.end(), [](auto const& e) { return e.state == "running"; }) == 2;
        });
        // The pids are collected from a copy of the table while the servers run, since the
        // shutdown empties it.
        for (auto const& [id, process] : state.running_servers.copy())
            pids.push_back(process->pid());
        ASSERT_TRUE(backend.shutdown(std::chrono::hours(1)));
    }
    ASSERT_EQ(pids.size(), 2U);
    // Signal 0 sends nothing and only asks whether the process exists. A child that has exited but
    // was not waited for still exists, so this also requires the launcher to have collected both.
    for (int const pid : pids)
        EXPECT_NE(::kill(pid, 0), 0) << "server process " << pid << " outlived the launcher";
    auto const states = sink.payloads(events::server_state);
    // Two "stopped" events mean that both servers left on request; one killed at the deadline
    // would have been reported as crashed.
    EXPECT_EQ(std::count_if(states.begin(), states.end(), [](auto const& e) { return e.state == "stopped"; }), 2);
}
