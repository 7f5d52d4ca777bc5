// instance_launch end to end: a fake version (its client jar the fake game, one library, one natives archive) is
// installed through version_install from the loopback vendor fake, an instance is created for it, and the launch
// runs the fake game on the machine's JDK 17. The game prints what it was started with, so the tests read the
// command back from its output.
#include "command_calls.hpp"
#include "bridge/events.hpp"
#include "commands/accounts/account_commands.hpp"
#include "commands/instances/instance_commands.hpp"
#include "commands/versions/version_commands.hpp"
#include "db_fixture.hpp"
#include "event_log.hpp"
#include "state_fixture.hpp"
#include "version_services.hpp"
#include "zip_writer.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/log.hpp>
#include <orvane/fakes/account_services.hpp>
#include <orvane/core/json_codec.hpp>
#include <orvane/minecraft/instances.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::launcher;
using launcher::testing::Served;
namespace fs = std::filesystem;

namespace {

// Far beyond a JVM's start on a loaded machine; only a broken launch waits this long.
constexpr std::chrono::seconds event_deadline { 60 };

std::string file_text(fs::path const& file)
{
    auto bytes = core::read_file_bytes(file);
    EXPECT_TRUE(bytes) << bytes.error().message();
    return bytes.value_or(std::string());
}

bool has_line(std::vector<GameLogLine> const& lines, std::string_view text, std::string_view stream = "stdout")
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](auto const& line) { return line.line == text && line.stream == stream; });
}

class InstanceLaunch : public launcher::testing::StateFixture, public launcher::testing::CommandCalls {
    CommandDispatcher& command_dispatcher() override { return dispatcher; }

protected:
    // Every game:log line so far, once `count` of them read `text`.
    std::vector<GameLogLine> wait_for_line(std::string_view text, std::ptrdiff_t count = 1)
    {
        return sink.wait_for(
            events::game_log,
            [&](std::vector<GameLogLine> const& lines) {
                return std::count_if(lines.begin(), lines.end(), [&](auto const& line) { return line.line == text; })
                    >= count;
            },
            event_deadline);
    }

    // The `count`th game:exited.
    GameExited wait_for_exit(std::size_t count)
    {
        auto const exits = sink.wait_for(
            events::game_exited, [count](std::vector<GameExited> const& seen) { return seen.size() >= count; },
            event_deadline);
        return exits.size() >= count ? exits[count - 1] : GameExited {};
    }

    void SetUp() override
    {
        auto server = launcher::testing::start_version_services(fakes::account_hosts());
        ASSERT_TRUE(server) << server.error().message();
        fake = std::move(*server);
        publish_fake_version();
        auto options = this->options();
        options.runtime = &runtime;
        options.games_ended = [this] { ++games_ended; };
        launcher::testing::route_to(options, *fake);
        state = build(std::move(options));
        ASSERT_TRUE(state);
        register_version_commands(dispatcher, state);
        register_instance_commands(dispatcher, state);

        resolved<InstallSummary>("version_install", R"({"mcVersion": "1.20.4"})");
        instance_id = resolved<minecraft::CreatedInstance>("instance_create",
                                                           R"({"name": "Launch Test", "mcVersion": "1.20.4"})")
                          .instance.id;
        instance_dir = layout().instances_dir() / instance_id;
    }

    // A game still held by a failed test would keep the runtime waiting for its watcher.
    void TearDown() override { release_games(); }

    void publish_fake_version()
    {
        auto const natives_zip = m_dir.path() / "natives.zip";
        orvane::testing::write_zip(natives_zip, { { "libfakegame.so", "not really an ELF file" } });
        natives.body = file_text(natives_zip);
        client.body = file_text(ORVANE_FAKE_GAME_JAR);
        library.body = file_text(ORVANE_FAKE_LIBRARY_JAR);
        for (auto const* file : { &client, &library, &natives })
            launcher::testing::serve(*fake, *file);
        document.body = fmt::format(R"({{
  "id": "1.20.4", "type": "release", "mainClass": "orvane.fakegame.FakeGame",
  "downloads": {{"client": {{"url": "{}", "sha1": "{}", "size": {}}}}},
  "javaVersion": {{"majorVersion": 17, "component": "java-runtime-gamma"}},
  "arguments": {{
    "game": ["--username", "${{auth_player_name}}", "--uuid", "${{auth_uuid}}", "--accessToken",
             "${{auth_access_token}}", "--gameDir", "${{game_directory}}", "--version", "${{version_name}}",
             "--userType", "${{user_type}}", "--xuid", "${{auth_xuid}}"],
    "jvm": ["-Djava.library.path=${{natives_directory}}", "-cp", "${{classpath}}"]
  }},
  "libraries": [
    {{"name": "orvane.test:fake-library:1.0", "downloads": {{"artifact": {{"path": "orvane/test/fake-library/1.0/fake-library-1.0.jar", "url": "{}", "sha1": "{}", "size": {}}}}}}},
    {{"name": "orvane.test:fake-natives:1.0", "natives": {{"linux": "natives-linux"}},
      "downloads": {{"classifiers": {{"natives-linux": {{"path": "orvane/test/fake-natives/1.0/fake-natives-1.0-natives-linux.jar", "url": "{}", "sha1": "{}", "size": {}}}}}}}}}
  ]
}})",
                                    client.url(), client.sha1(), client.body.size(), library.url(), library.sha1(),
                                    library.body.size(), natives.url(), natives.sha1(), natives.body.size());
        launcher::testing::serve(*fake, document);
        fake->script("/mc/game/version_manifest_v2.json",
                     { fakes::Reply::ok(fmt::format(
                         R"({{"latest": {{"release": "1.20.4", "snapshot": "1.20.4"}}, "versions": [
                             {{"id": "1.20.4", "type": "release", "url": "{}", "sha1": "{}"}}]}})",
                         document.url(), document.sha1())) });
    }

    // The instance's Java and extra JVM arguments (the fake game's switches), through instance_update.
    void configure(std::vector<std::string> const& jvm_args, std::string const& java = ORVANE_TEST_JAVA)
    {
        resolved<minecraft::Instance>(
            "instance_update",
            fmt::format(R"({{"id": {}, "name": "Launch Test", "memoryMb": 512, "javaPath": {}, "jvmArgs": {}}})",
                        json::to_json(instance_id), json::to_json(java), json::to_json(jvm_args)));
    }

    std::string hold_switch() const { return "-Dfakegame.holdUntil=" + release_file().string(); }
    fs::path release_file() const { return m_dir.path() / "release-the-games"; }
    void release_games() { (void)core::write_file_bytes(release_file(), ""); }

    std::string launch_arguments() const { return fmt::format(R"({{"id": {}}})", json::to_json(instance_id)); }

    std::shared_ptr<launcher::testing::Answers> send_launch()
    {
        auto answers = std::make_shared<launcher::testing::Answers>();
        EXPECT_TRUE(dispatcher.dispatch_command(launcher::testing::make_invoke("instance_launch", launch_arguments(),
                                                                               answers)));
        return answers;
    }

    std::optional<std::string> query(std::string const& sql) const
    {
        return db::testing::query_raw(layout().database_path(), sql);
    }

    std::optional<std::string> instance_column(std::string const& column) const
    {
        return query(fmt::format("SELECT {} FROM instances WHERE id = '{}'", column, instance_id));
    }

    fs::path output_log() const { return instance_dir / "logs" / "launcher-output.log"; }

    std::unique_ptr<fakes::FakeServer> fake;
    Served client { "piston-data.mojang.com", "/v1/objects/fake/client.jar", "" };
    Served library { "libraries.minecraft.net", "/orvane/test/fake-library/1.0/fake-library-1.0.jar", "" };
    Served natives { "libraries.minecraft.net", "/orvane/test/fake-natives/1.0/fake-natives-1.0-natives-linux.jar",
                     "" };
    Served document { "piston-meta.mojang.com", "/v1/packages/fake/1.20.4.json", "" };
    std::string instance_id;
    fs::path instance_dir;
    std::atomic<int> games_ended { 0 }; // Times the table of running games became empty.

    launcher::testing::EventLog sink;
    EventEmitter events { sink };
    CommandDispatcher dispatcher { runtime, events };
    std::shared_ptr<AppState> state;
    // Last: it waits for the output pumps and exit watchers before the emitter they use goes.
    core::TaskRuntime runtime { core::RuntimeOptions { .worker_threads = 2 } };
};

} // namespace

TEST_F(InstanceLaunch, RunsTheGameWithItsCommandAndRecordsTheSession)
{
    configure({ "-Dfakegame.token=true", hold_switch() });
    auto const game = resolved<GameProcess>("instance_launch", launch_arguments());
    EXPECT_GT(game.pid, 0U);
    EXPECT_NE(game.command_preview.find("-Xmx512M -Xms256M"), std::string::npos) << game.command_preview;
    EXPECT_NE(game.command_preview.find("orvane.fakegame.FakeGame --username Player"), std::string::npos);
    EXPECT_EQ(state->running_games.copy().at(instance_id).pid, game.pid);
    EXPECT_EQ(m_detector->java_calls, 0) << "the instance's own Java needs no search for the others";

    // The play is timed on the state's clock: 754.9 s count as 754 whole seconds.
    wait_for_line("holding");
    EXPECT_EQ(games_ended, 0);
    m_now = m_now.load() + std::chrono::milliseconds(754'900);
    release_games();
    auto const exited = wait_for_exit(1);
    EXPECT_EQ(exited, (GameExited { instance_id, 0, true, 754 }));
    EXPECT_FALSE(state->running_games.copy().contains(instance_id));
    EXPECT_EQ(games_ended, 1); // A launcher that stayed for this game may end now.

    auto const lines = wait_for_line("fake game error stream");
    auto const versions = layout().versions_dir() / "1.20.4";
    for (auto const& expected :
         { std::string("arg: --username"), std::string("arg: Player"),
           std::string("arg: a01e3843-e521-3998-958a-f459800e4d11"), "arg: " + instance_dir.string(),
           fmt::format("classpath: {}:{}:{}",
                       (layout().libraries_dir() / "orvane/test/fake-library/1.0/fake-library-1.0.jar").string(),
                       (layout().libraries_dir() / "orvane/test/fake-natives/1.0/fake-natives-1.0.jar").string(),
                       (versions / "1.20.4.jar").string()),
           "library path: " + (versions / "natives").string(), std::string("natives: present"),
           std::string("library: fake library loaded"), std::string("session --accessToken ***redacted***") }) {
        EXPECT_TRUE(has_line(lines, expected)) << expected;
    }
    EXPECT_TRUE(has_line(lines, "fake game error stream", "stderr"));

    auto const log = "\n" + file_text(output_log()); // Every line, the first included, after a line feed.
    EXPECT_NE(log.find("\nsession --accessToken ***redacted***\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("--accessToken 0"), std::string::npos);
    EXPECT_NE(log.find("\nfake game error stream\n"), std::string::npos);

    EXPECT_EQ(instance_column("playtime_seconds"), "754");
    EXPECT_TRUE(instance_column("last_played_at"));
    EXPECT_EQ(query("SELECT group_concat(level || ' ' || message || ' / ' || coalesce(details, '-'), '|') FROM "
                    "(SELECT * FROM activity_log WHERE source = 'launch' ORDER BY id)"),
              "info launching offline as Player / no Microsoft account signed in|"
              "info game exited (754s, code Some(0)) / -");
}

// A link at the game's output log made every launch of the instance fail. The launcher's own file takes its place and
// gets the game's lines; the file the link led to is left as it was.
TEST_F(InstanceLaunch, ALinkAtTheOutputLogIsReplacedAndTheGameStarts)
{
    configure({});
    auto const outside = m_dir.path() / "player-notes.txt";
    ASSERT_TRUE(core::write_file_bytes(outside, "the player's"));
    fs::create_directories(output_log().parent_path());
    fs::create_symlink(outside, output_log());

    auto const launched = call("instance_launch", launch_arguments());
    ASSERT_TRUE(launched.resolved) << launched.json;
    EXPECT_TRUE(wait_for_exit(1).success);
    wait_for_line("exiting");
    EXPECT_FALSE(fs::is_symlink(output_log()));
    EXPECT_NE(file_text(output_log()).find("\nexiting\n"), std::string::npos);
    EXPECT_EQ(file_text(outside), "the player's");
}

TEST_F(InstanceLaunch, TwoLaunchesAtOnceStartOneGame)
{
    configure({ hold_switch() });
    auto const first = send_launch();
    auto const second = send_launch();
    std::vector<launcher::testing::Answer> answers { first->wait_for(1).at(0), second->wait_for(1).at(0) };
    ASSERT_EQ(std::count_if(answers.begin(), answers.end(), [](auto const& a) { return a.resolved; }), 1);
    auto const refused = std::find_if(answers.begin(), answers.end(), [](auto const& a) { return !a.resolved; });
    EXPECT_EQ(json::from_json<CommandError>(refused->json).value_or(CommandError {}),
              (CommandError { "already_running", "Launch Test is already running", std::nullopt,
                              { { { "name", "Launch Test" } } } }));

    // While the game runs the instance cannot be deleted.
    auto const deletion = rejected("instance_delete",
                                   fmt::format(R"({{"id": {}, "deleteFiles": true}})", json::to_json(instance_id)));
    EXPECT_EQ(deletion.code, "instance_running");

    release_games();
    EXPECT_TRUE(wait_for_exit(1).success);
    // The entry left with the first game, so the next launch starts a new one, with a fresh output log.
    resolved<GameProcess>("instance_launch", launch_arguments());
    EXPECT_TRUE(wait_for_exit(2).success);
    EXPECT_EQ(query("SELECT count(*) FROM activity_log WHERE message LIKE 'game exited%'"), "2");
    wait_for_line("exiting", 2);
    auto const log = file_text(output_log());
    EXPECT_EQ(log.find("exiting"), log.rfind("exiting")) << "the second run's log still holds the first run";
}

TEST_F(InstanceLaunch, OutputThatIsNotTextOrIsHugeNeverStallsTheGame)
{
    // Unread, 1 MiB would fill the pipe and freeze the game; a bad byte must not end the reading either.
    configure({ "-Dfakegame.flood=true" });
    resolved<GameProcess>("instance_launch", launch_arguments());
    EXPECT_TRUE(wait_for_exit(1).success);
    auto const lines = wait_for_line("exiting");
    EXPECT_TRUE(has_line(lines, "bad \xEF\xBF\xBD\xEF\xBF\xBD utf8")) << "invalid bytes are replaced, not fatal";
    EXPECT_TRUE(has_line(lines, "flood done"));
    auto const longest = std::max_element(lines.begin(), lines.end(), [](auto const& a, auto const& b) {
        return a.line.size() < b.line.size();
    });
    EXPECT_EQ(longest->line, std::string(64 * 1024, 'x')) << "a huge line is cut to 64 KiB";
}

TEST_F(InstanceLaunch, AGameThatFailsOrIsKilledAddsNoPlayTime)
{
    // A signal leaves no exit code: the game is reported as no success, code None.
    configure({ "-Dfakegame.exit=1" });
    resolved<GameProcess>("instance_launch", launch_arguments());
    EXPECT_EQ(wait_for_exit(1), (GameExited { instance_id, 1, false, 0 }));

    configure({ hold_switch() });
    auto const game = resolved<GameProcess>("instance_launch", launch_arguments());
    wait_for_line("holding");
    ASSERT_EQ(::kill(static_cast<pid_t>(game.pid), SIGKILL), 0);
    EXPECT_EQ(wait_for_exit(2), (GameExited { instance_id, std::nullopt, false, 0 }));

    EXPECT_EQ(instance_column("playtime_seconds"), "0");
    EXPECT_FALSE(instance_column("last_played_at"));
    EXPECT_EQ(query("SELECT group_concat(level || ' ' || message, '|') FROM (SELECT * FROM activity_log WHERE "
                    "message LIKE 'game exited%' ORDER BY id)"),
              "warn game exited (0s, code Some(1))|warn game exited (0s, code None)");
}

TEST_F(InstanceLaunch, AFailedStartLeavesNothingRunning)
{
    // A Java file without execute permission (root cannot run it either) gets past the Java choice, which only
    // asks for a regular file, and fails at the start.
    auto const not_java = m_dir.path() / "java";
    ASSERT_TRUE(core::write_file_bytes(not_java, "#!/bin/sh\n"));
    configure({}, not_java.string());
    (void)core::write_file_bytes(output_log(), "the previous run's output\n");

    for (int attempt = 0; attempt < 2; ++attempt) {
        auto const error = rejected("instance_launch", launch_arguments());
        EXPECT_EQ(error.code, "process");
        EXPECT_EQ(error.message,
                  fmt::format("process error: could not start {}: Permission denied", not_java.string()));
        EXPECT_TRUE(state->running_games.copy().empty());
        EXPECT_EQ(games_ended, attempt + 1); // A launcher that stayed for this start need not stay longer.
        EXPECT_TRUE(fs::exists(output_log()));
        EXPECT_EQ(file_text(output_log()), "");
    }
}

TEST_F(InstanceLaunch, RefusedLaunchesLeaveNothingRunning)
{
    configure({});
    auto const uninstalled = resolved<minecraft::CreatedInstance>("instance_create",
                                                                  R"({"name": "Old", "mcVersion": "1.19"})");
    struct Case {
        std::string id;
        std::string code;
        std::string message;
    };
    for (auto const& [id, code, message] :
         { Case { "no-such-instance", "not_found", "not found: instance no-such-instance" },
           Case { uninstalled.instance.id, "version_not_installed",
                  "Minecraft 1.19 is not installed yet. Open Minecraft and install it first." } }) {
        SCOPED_TRACE(id);
        auto const error = rejected("instance_launch", fmt::format(R"({{"id": {}}})", json::to_json(id)));
        EXPECT_EQ(error.code, code);
        EXPECT_EQ(error.message, message);
        EXPECT_TRUE(state->running_games.copy().empty());
    }

    // A change under way (here held by the test) keeps the launch out, and the launch keeps nothing.
    {
        auto const change = state->instance_claims.try_claim(instance_id);
        ASSERT_TRUE(change);
        EXPECT_EQ(rejected("instance_launch", launch_arguments()).code, "instance_busy");
        EXPECT_TRUE(state->running_games.copy().empty());
    }
    resolved<GameProcess>("instance_launch", launch_arguments());
    EXPECT_TRUE(wait_for_exit(1).success);
}

// Signed in, the game starts online with the account's name, UUID, token, user type and Xbox id, and no secret of
// the sign-in reaches any output: the launcher log, the game's output and its log file, the events, the command
// preview, the database file or the activity rows.
TEST_F(InstanceLaunch, PlaysOnlineWithTheSignedInAccountAndLeaksNoSecret)
{
    ::setenv("ORVANE_LOG", "trace", 1); // Every line the launcher can write goes into the search.
    ASSERT_TRUE(core::init_logging(layout().logs_dir()));
    fakes::AccountSecrets const secrets;
    fake->script(fakes::device_code_path, { fakes::Reply::ok(fakes::device_code_answer(secrets, 0)) });
    fake->script(fakes::token_path, { fakes::Reply::ok(fakes::token_answer(secrets)) });
    fakes::script_xbox_chain(*fake, secrets);
    register_account_commands(dispatcher, state);
    auto const code = resolved<DeviceCodeView>("auth_begin", "{}");
    // One real second of polling: the state's sign-in pauses are the production ones.
    resolved<AccountView>("auth_complete",
                          fmt::format(R"({{"deviceCode": "{}", "expiresIn": 900, "interval": 0}})", code.device_code));

    configure({ "-Dfakegame.token=true", "-Dfakegame.digestArgs=true" });
    auto const game = resolved<GameProcess>("instance_launch", launch_arguments());
    EXPECT_TRUE(wait_for_exit(1).success);
    for (auto const& shown : { "--username Tester", "--uuid 0f1e2d3c4b5a69788796a5b4c3d2e1f0",
                               "--accessToken ***redacted***", "--userType msa", "--xuid 2535400000000001" })
        EXPECT_NE(game.command_preview.find(shown), std::string::npos) << shown << " in " << game.command_preview;
    // The game was handed the exact token although no output shows it.
    auto const lines = wait_for_line("exiting");
    EXPECT_TRUE(has_line(lines, "arg sha1: " + core::sha1_hex(secrets.game_token)));
    EXPECT_TRUE(has_line(lines, "session --accessToken ***redacted***"));

    std::string everything = file_text(layout().logs_dir() / "launcher.log") + file_text(output_log())
        + file_text(layout().database_path()) + game.command_preview;
    // Recent rows may still sit in the write-ahead log beside the database file.
    if (auto const wal = fs::path(layout().database_path().string() + "-wal"); fs::exists(wal))
        everything += file_text(wal);
    for (auto const& line : lines)
        everything += line.line + "\n";
    for (auto const& entry : state->db.recent_activity(500).value_or(std::vector<db::ActivityEntry> {}))
        everything += entry.message + " " + entry.details.value_or("") + "\n";
    for (auto const& event : sink.all())
        everything += event + "\n";
    for (auto const& secret : { secrets.device_code, secrets.ms_access_token, secrets.refresh_token, secrets.game_token })
        EXPECT_EQ(everything.find(secret), std::string::npos) << secret;
    EXPECT_EQ(query("SELECT count(*) FROM activity_log WHERE message LIKE 'launching offline%'"), "0");
}
