// A game or a server that one orvane-cmd process runs, and deletes from another: the process that runs a thing
// (orvane-cmd stays until the run has ended, watching it) holds its claim for the whole run, and shares it with the
// game or the server, which keeps it when that process dies first.
//
// The start's claim used to go as the start answered, and the running checks saw only the process that ran the
// thing: a delete from another process answered success while the server went on writing into its backup (or, across
// disks, into a folder already removed) and the game played on in a folder moved away.
#include "fake_game_version.hpp"
#include "orvane_cmd_runner.hpp"

#include "bridge/outcome_error.hpp"
#include "commands/instances/instance_commands.hpp"
#include "commands/servers/server_commands.hpp"
#include "state/thing_claims.hpp"

#include <orvane/core/cross_process_claim.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/json_codec.hpp>
#include <orvane/db/database.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>

using namespace orvane;
using namespace orvane::launcher;
namespace fs = std::filesystem;
namespace cmd = orvane::launcher::testing;

namespace {

// Far beyond a JVM's start (or a run's end) on a loaded machine; only a broken run waits this long.
constexpr std::chrono::seconds run_deadline { 90 };

// Whether `holds` came true within run_deadline, asked every 20 ms.
bool eventually(std::function<bool()> const& holds)
{
    auto const deadline = std::chrono::steady_clock::now() + run_deadline;
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool file_holds(fs::path const& file, std::string_view text)
{
    return core::read_file_bytes(file).value_or("").find(text) != std::string::npos;
}

// One thing that runs: how to start it, when it runs, how to end it and how a delete of it is asked and refused.
struct RunningThing {
    std::string name;
    core::ClaimedThing thing;
    std::string id;
    fs::path dir;
    std::string start;
    std::string start_arguments;
    fs::path output;        // The launcher's copy of what it prints,
    std::string running;    // which holds this line once it runs.
    fs::path end_file;      // It ends once this file exists.
    std::string remove;
    std::string remove_arguments;
    CommandError refusal;
};

class RunClaimsAcrossProcesses : public cmd::FakeGameCmdTest {
protected:
    // A game or a server left running by a failed test would keep running on its own.
    void TearDown() override
    {
        for (auto const& file : { game_ends(), server_ends() })
            (void)core::write_file_bytes(file, "");
    }

    // The orvane-cmd process that starts the thing and stays while it runs.
    std::optional<core::ChildProcess> start(RunningThing const& thing) const
    {
        auto spec = cmd::orvane_cmd_spec({ "--data", m_data.string(), thing.start, thing.start_arguments },
                                         environment());
        spec.stdout_mode = core::StdioMode::Null;
        spec.stderr_mode = core::StdioMode::Null;
        auto child = core::spawn_process(spec);
        EXPECT_TRUE(child) << child.error().message();
        return child ? std::optional(std::move(*child)) : std::nullopt;
    }

    // The orvane-cmd process that runs `thing`, once the thing runs.
    std::optional<core::ChildProcess> run_until_running(RunningThing const& thing) const
    {
        auto runner = start(thing);
        if (runner && !eventually([&] { return file_holds(thing.output, thing.running); })) {
            ADD_FAILURE() << thing.name << " did not start";
            (void)runner->kill();
            (void)runner->wait();
            return std::nullopt;
        }
        return runner;
    }

    // A delete from another process is refused as one of a running thing, and the thing stays whole.
    void expect_delete_refused(RunningThing const& thing) const
    {
        auto const refused = command(thing.remove, thing.remove_arguments);
        EXPECT_EQ(refused.status, 1);
        auto const answer = cmd::parse<CommandError>(refused.answer);
        EXPECT_EQ(answer.code, thing.refusal.code);
        EXPECT_EQ(answer.message, thing.refusal.message);
        EXPECT_TRUE(fs::is_directory(thing.dir));
    }

    void expect_delete_taken(RunningThing const& thing) const
    {
        auto const removed = command(thing.remove, thing.remove_arguments);
        EXPECT_EQ(removed.status, 0) << removed.answer;
        EXPECT_FALSE(fs::exists(fs::symlink_status(thing.dir)));
    }

    // An instance of the test game that holds until game_ends() exists.
    RunningThing game()
    {
        resolved_answer("version_install", R"({"mcVersion": "1.20.4"})");
        auto const instance
            = resolved<minecraft::CreatedInstance>("instance_create", R"({"name": "Held", "mcVersion": "1.20.4"})")
                  .instance;
        std::vector<std::string> const switches { "-Dfakegame.holdUntil=" + game_ends().string() };
        resolved_answer("instance_update",
                        fmt::format(R"({{"id": "{}", "name": "Held", "memoryMb": 512, "javaPath": {}, "jvmArgs": {}}})",
                                    instance.id, json::to_json(std::string(ORVANE_TEST_JAVA)), json::to_json(switches)));
        auto const id = json::to_json(instance.id);
        fs::path const dir(instance.dir);
        return { "game", core::ClaimedThing::Instance, instance.id, dir, "instance_launch",
                 fmt::format(R"({{"id": {}}})", id), dir / "logs" / "launcher-output.log", "holding",
                 game_ends(), "instance_delete", fmt::format(R"({{"id": {}, "deleteFiles": true}})", id),
                 command_error_from_outcome(minecraft::instance_running()) };
    }

    // A server stand-in that runs on without its console (as after the launcher's death) until server_ends() exists.
    RunningThing server()
    {
        auto const server = resolved<Server>(
            "server_create", R"({"name": "Held", "mcVersion": "1.20.4", "software": "vanilla", "port": 25611})");
        auto const dir = m_data / "servers" / server.id;
        fs::copy_file(ORVANE_FAKE_SERVER_JAR, dir / "server.jar");
        auto const id = json::to_json(server.id);
        resolved_answer("server_eula_accept", fmt::format(R"({{"id": {}, "accepted": true}})", id));
        // Servers have no command for their Java and JVM arguments: the row is written as the launcher stores it.
        auto database = db::Database::open(core::DataLayout { m_data }.database_path());
        EXPECT_TRUE(database) << database.error().message();
        if (database) {
            auto row = database->get_server(server.id);
            EXPECT_TRUE(row);
            if (row) {
                row->java_path = ORVANE_TEST_JAVA;
                row->jvm_args = { "-Dfakeserver.ignoreStop=true", "-Dfakeserver.exitWhen=" + server_ends().string() };
                EXPECT_TRUE(database->save_server(*row));
            }
        }
        return { "server", core::ClaimedThing::Server, server.id, dir, "server_start", fmt::format(R"({{"id": {}}})", id),
                 dir / "logs" / "latest.log", "Done (", server_ends(), "server_delete",
                 fmt::format(R"({{"id": {}}})", id), command_error_from_outcome(server_running()) };
    }

    fs::path game_ends() const { return m_dir.path() / "end-the-game"; }
    fs::path server_ends() const { return m_dir.path() / "end-the-server"; }
};

} // namespace

TEST_F(RunClaimsAcrossProcesses, ADeleteFromAnotherProcessIsRefusedWhileTheThingRunsAndTakenOnceItEnds)
{
    for (auto const& thing : { game(), server() }) {
        SCOPED_TRACE(thing.name);
        auto runner = run_until_running(thing);
        ASSERT_TRUE(runner);
        expect_delete_refused(thing);

        // orvane-cmd stays while the thing runs, and ends with it.
        ASSERT_TRUE(core::write_file_bytes(thing.end_file, ""));
        auto const ended = runner->wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(run_deadline));
        ASSERT_TRUE(ended && *ended);
        EXPECT_EQ((*ended)->code, 0);
        expect_delete_taken(thing);
    }
}

// A launcher killed while its game or server runs leaves it running, and the game or the server holds the run's
// claim on its own: no launcher knows of it, yet a delete is refused until it has ended.
TEST_F(RunClaimsAcrossProcesses, AThingLeftRunningByALauncherThatDiedStaysClaimedUntilItEnds)
{
    for (auto const& thing : { game(), server() }) {
        SCOPED_TRACE(thing.name);
        auto runner = run_until_running(thing);
        ASSERT_TRUE(runner);
        ASSERT_TRUE(runner->kill());
        auto const killed = runner->wait();
        ASSERT_TRUE(killed);
        EXPECT_EQ(killed->signal, SIGKILL);
        expect_delete_refused(thing);

        // The thing is no child of the test's: its end shows as its claim let go.
        ASSERT_TRUE(core::write_file_bytes(thing.end_file, ""));
        ASSERT_TRUE(eventually([&] {
            auto const taken = core::CrossProcessClaim::try_take(core::DataLayout { m_data }, thing.thing, thing.id,
                                                                 core::ClaimPurpose::Delete);
            return taken && *taken;
        }));
        expect_delete_taken(thing);
    }
}
