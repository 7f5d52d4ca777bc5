// A game or a server that one orvane-cmd process runs, and deletes, second starts, lists and stops from another: the
// run's claim is held alone by the game or the server (orvane-cmd stays until the run has ended, watching it), which
// keeps it when that process dies first.
//
// The start's claim used to go as the start answered, and the running checks saw only the process that ran the
// thing: a delete from another process answered success while the server went on writing into its backup (or, across
// disks, into a folder already removed) and the game played on in a folder moved away. Then the run's claim was
// shared: a second start from another process ran a second game or server in the same folder, the other process
// listed the thing as stopped, and nothing but the process that started a server could stop it.
#include "adopted_orphans.hpp"
#include "fake_game_version.hpp"
#include "orvane_cmd_runner.hpp"
#include "other_disk.hpp"

#include "bridge/outcome_error.hpp"
#include "commands/instances/instance_commands.hpp"
#include "commands/servers/server_commands.hpp"
#include "state/runs_elsewhere.hpp"
#include "state/thing_claims.hpp"

#include <orvane/core/cross_process_claim.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/json_codec.hpp>
#include <orvane/core/process_lookup.hpp>
#include <orvane/core/process_output.hpp>
#include <orvane/core/run_record.hpp>
#include <orvane/core/started_process.hpp>
#include <orvane/db/database.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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
    std::string list;       // The list command, whose answer holds the thing's record.
};

// A helper that waits on a FIFO until the test lets it go: released on every path, so no failure leaves it waiting.
class HelperRelease {
public:
    explicit HelperRelease(fs::path fifo)
        : m_fifo(std::move(fifo))
    {
        EXPECT_EQ(::mkfifo(m_fifo.c_str(), 0600), 0);
    }
    ~HelperRelease() { (void)release(); }
    HelperRelease(HelperRelease const&) = delete;
    HelperRelease& operator=(HelperRelease const&) = delete;

    [[nodiscard]] fs::path const& fifo() const { return m_fifo; }
    // Whether the helper was there to let go.
    bool release() const
    {
        core::UniqueFd fifo(::open(m_fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        return fifo.valid() && ::write(fifo.get(), "\n", 1) == 1;
    }

private:
    fs::path m_fifo;
};

struct ListedState {
    bool running = false;
    std::string state; // A server's; empty for an instance.
};

// The thing's record in a list's answer.
ListedState listed_state(RunningThing const& thing, std::string const& answer)
{
    if (thing.thing == core::ClaimedThing::Instance) {
        for (auto const& instance : cmd::parse<std::vector<minecraft::Instance>>(answer))
            if (instance.id == thing.id)
                return { instance.running, {} };
    } else {
        for (auto const& server : cmd::parse<std::vector<Server>>(answer))
            if (server.id == thing.id)
                return { server.running, server.state };
    }
    ADD_FAILURE() << thing.id << " is not listed in " << answer;
    return {};
}

std::size_t count_of(fs::path const& file, std::string_view text)
{
    auto const bytes = core::read_file_bytes(file).value_or("");
    std::size_t count = 0;
    for (auto at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + text.size()))
        ++count;
    return count;
}

class RunClaimsAcrossProcesses : public cmd::FakeGameCmdTest {
protected:
    // A game or a server left running by a failed test would keep running on its own.
    void TearDown() override
    {
        for (auto const& file : { game_ends(), server_ends() })
            (void)core::write_file_bytes(file, "");
        for (auto& child : m_kept) {
            (void)child.kill();
            (void)child.wait();
        }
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

    // One whole run of `thing`, so that its lock file stays with it; its end file and output removed, so the next run
    // is seen running by its own lines.
    void run_once(RunningThing const& thing) const
    {
        auto runner = run_until_running(thing);
        ASSERT_TRUE(runner);
        ASSERT_TRUE(core::write_file_bytes(thing.end_file, ""));
        auto const ended = runner->wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(run_deadline));
        ASSERT_TRUE(ended && *ended);
        fs::remove(thing.end_file);
        fs::remove(thing.output);
    }

    // Seen from another process, the server `thing` does not run: it is listed stopped, and a stop answers so.
    void expect_no_run_seen(RunningThing const& thing) const
    {
        auto const listed = listed_elsewhere(thing);
        EXPECT_FALSE(listed.running);
        EXPECT_EQ(listed.state, "stopped");
        auto const stop = command("server_stop", thing.start_arguments);
        EXPECT_EQ(stop.status, 1) << stop.answer;
        EXPECT_NE(stop.answer.find("that server is not running"), std::string::npos) << stop.answer;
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

    ListedState listed_elsewhere(RunningThing const& thing) const
    {
        return listed_state(thing, resolved_answer(thing.list, "{}"));
    }

    void expect_delete_taken(RunningThing const& thing) const
    {
        auto const removed = command(thing.remove, thing.remove_arguments);
        EXPECT_EQ(removed.status, 0) << removed.answer;
        EXPECT_FALSE(fs::exists(fs::symlink_status(thing.dir)));
    }

    // An instance of the test game that holds until game_ends() exists, started by `java`.
    RunningThing game(fs::path const& java = ORVANE_TEST_JAVA)
    {
        resolved_answer("version_install", R"({"mcVersion": "1.20.4"})");
        auto const instance
            = resolved<minecraft::CreatedInstance>("instance_create", R"({"name": "Held", "mcVersion": "1.20.4"})")
                  .instance;
        std::vector<std::string> const switches { "-Dfakegame.holdUntil=" + game_ends().string() };
        resolved_answer("instance_update",
                        fmt::format(R"({{"id": "{}", "name": "Held", "memoryMb": 512, "javaPath": {}, "jvmArgs": {}}})",
                                    instance.id, json::to_json(java.string()), json::to_json(switches)));
        auto const id = json::to_json(instance.id);
        fs::path const dir(instance.dir);
        return { "game", core::ClaimedThing::Instance, instance.id, dir, "instance_launch",
                 fmt::format(R"({{"id": {}}})", id), dir / "logs" / "launcher-output.log", "holding",
                 game_ends(), "instance_delete", fmt::format(R"({{"id": {}, "deleteFiles": true}})", id),
                 command_error_from_outcome(minecraft::instance_running()), "instances_list" };
    }

    // A server stand-in that runs on without its console (as after the launcher's death) until server_ends() exists.
    RunningThing server(fs::path const& java = ORVANE_TEST_JAVA, std::vector<std::string> const& switches = {})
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
                row->java_path = java.string();
                row->jvm_args = { "-Dfakeserver.ignoreStop=true", "-Dfakeserver.exitWhen=" + server_ends().string() };
                row->jvm_args.insert(row->jvm_args.end(), switches.begin(), switches.end());
                EXPECT_TRUE(database->save_server(*row));
            }
        }
        return { "server", core::ClaimedThing::Server, server.id, dir, "server_start", fmt::format(R"({{"id": {}}})", id),
                 dir / "logs" / "latest.log", "Done (", server_ends(), "server_delete",
                 fmt::format(R"({{"id": {}}})", id), command_error_from_outcome(server_running()), "servers_list" };
    }

    // A program that runs Java as `java` would after closing every descriptor it inherited past the standard three, as
    // a wrapper or a sandbox may.
    fs::path closing_java() const
    {
        auto const wrapper = m_dir.path() / "closing-java";
        EXPECT_TRUE(core::write_file_bytes(
            wrapper, fmt::format("#!/bin/sh\nexec 3<&- 4<&- 5<&-\nexec '{}' \"$@\"\n", ORVANE_TEST_JAVA)));
        fs::permissions(wrapper, fs::perms::owner_all);
        return wrapper;
    }

    // A program named `name` that runs Java as its child, as a wrapper script that does not exec does: `before` runs
    // first, and `redirections` go with the Java command.
    fs::path wrapping_java(std::string_view name, std::string_view before = "", std::string_view redirections = "") const
    {
        auto const wrapper = m_dir.path() / name;
        EXPECT_TRUE(core::write_file_bytes(
            wrapper, fmt::format("#!/bin/sh\n{}'{}' \"$@\"{}\n", before, ORVANE_TEST_JAVA, redirections)));
        fs::permissions(wrapper, fs::perms::owner_all);
        return wrapper;
    }

    std::optional<core::RunRecord> run_record(RunningThing const& thing) const
    {
        return core::read_run_record(core::DataLayout { m_data }, thing.thing, thing.id);
    }

    fs::path run_lock_file(RunningThing const& thing) const
    {
        return core::DataLayout { m_data }.claims_dir()
            / (core::claimed_thing_file_stem(thing.thing, thing.id) + ".run.lock");
    }

    // The test's own processes beside the thing's, ended with the test.
    core::ChildProcess& keep(core::ChildProcess child)
    {
        m_kept.push_back(std::move(child));
        return m_kept.back();
    }

    std::deque<core::ChildProcess> m_kept;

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

// Started twice from two processes, one at once after the other, a thing ran twice in one folder (its output written
// twice, its play time counted twice), and the other process listed it as stopped.
TEST_F(RunClaimsAcrossProcesses, ASecondStartFromAnotherProcessIsRefusedAndTheThingIsListedAsRunning)
{
    for (auto const& thing : { game(), server() }) {
        SCOPED_TRACE(thing.name);
        auto runner = run_until_running(thing);
        ASSERT_TRUE(runner);

        auto const second = rejected(thing.start, thing.start_arguments);
        EXPECT_EQ(second.code, "already_running");
        EXPECT_EQ(second.message, "Held is already running");
        auto const listed = listed_elsewhere(thing);
        EXPECT_TRUE(listed.running);
        if (thing.thing == core::ClaimedThing::Server) {
            EXPECT_EQ(listed.state, "running");
        }

        ASSERT_TRUE(core::write_file_bytes(thing.end_file, ""));
        auto const ended = runner->wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(run_deadline));
        ASSERT_TRUE(ended && *ended);
        EXPECT_EQ(count_of(thing.output, thing.running), 1U);
        EXPECT_FALSE(listed_elsewhere(thing).running);
    }
}

// A server started by another process, or left running by a launcher that was killed, could be neither stopped nor
// deleted here. Its processes are found by its run's claim and ended by SIGTERM (the stand-in ignores "stop" on its
// console, as one whose console is out of reach would), and then it can be deleted.
TEST_F(RunClaimsAcrossProcesses, AServerRunningElsewhereIsStoppedFromHereAndThenDeleted)
{
    for (bool const launcher_killed : { false, true }) {
        SCOPED_TRACE(launcher_killed ? "its launcher was killed" : "its launcher watches it");
        auto const thing = server();
        auto runner = run_until_running(thing);
        ASSERT_TRUE(runner);
        if (launcher_killed) {
            ASSERT_TRUE(runner->kill());
            ASSERT_TRUE(runner->wait());
        }
        EXPECT_EQ(listed_elsewhere(thing).state, "running");
        expect_delete_refused(thing);

        auto const stopped = command("server_stop", thing.start_arguments);
        ASSERT_EQ(stopped.status, 0) << stopped.answer << stopped.errors;
        EXPECT_NE(stopped.rest.find(R"("state":"stopping")"), std::string::npos) << stopped.rest;
        EXPECT_NE(stopped.rest.find(R"("state":"stopped")"), std::string::npos) << stopped.rest;
        if (!launcher_killed) {
            auto const ended = runner->wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(run_deadline));
            ASSERT_TRUE(ended && *ended);
        }
        // One line in the history for the one stop: the process that started it heard it end on the stop, no
        // crash, or, with that process gone, the one that stopped it wrote it.
        auto const activity = resolved_answer("activity_recent", R"({"limit": 20})");
        // Newest first: this round's lines come before its start's.
        auto const this_round = activity.substr(0, activity.find("started Held on port"));
        EXPECT_EQ(this_round.find("Held crashed"), std::string::npos) << activity;
        std::size_t lines = 0;
        for (auto at = this_round.find("Held stopped"); at != std::string::npos; at = this_round.find("Held stopped", at + 1))
            ++lines;
        EXPECT_EQ(lines, 1U) << activity;
        auto const listed = listed_elsewhere(thing);
        EXPECT_FALSE(listed.running);
        EXPECT_EQ(listed.state, "stopped");
        expect_delete_taken(thing);
    }
}

// A game's wrapper script may leave a helper behind that keeps the run's claim after the game has ended: every delete
// was refused as "close the game", naming nothing. The refusal names the process, for the player to end it.
TEST_F(RunClaimsAcrossProcesses, ARefusalNamesAProcessTheGameLeftHoldingItsRun)
{
    HelperRelease const helper(m_dir.path() / "end-the-helper");
    auto const& helper_ends = helper.fifo();
    // The helper is the wrapper's own shell, waiting on the FIFO: it starts nothing that would hold the claim too. As a
    // helper that outlives the game does, it lets go of the game's output.
    auto const wrapper = m_dir.path() / "java-wrapper";
    ASSERT_TRUE(core::write_file_bytes(
        wrapper, fmt::format("#!/bin/sh\n(read -r line < '{}') >/dev/null 2>&1 &\nexec '{}' \"$@\"\n", helper_ends.string(),
                             ORVANE_TEST_JAVA)));
    fs::permissions(wrapper, fs::perms::owner_all);
    auto const thing = game(wrapper);

    auto runner = run_until_running(thing);
    ASSERT_TRUE(runner);
    auto const record = run_record(thing);
    ASSERT_TRUE(record);
    ASSERT_TRUE(core::write_file_bytes(thing.end_file, ""));
    // The helper is of the game's group: the launcher that ran the game watches the run until it has ended too.
    ASSERT_TRUE(eventually([&] { return core::presence_of(record->process) != core::ProcessPresence::Alive; }));

    auto const deletion = rejected(thing.remove, thing.remove_arguments);
    EXPECT_EQ(deletion.code, "instance_running");
    ASSERT_TRUE(deletion.detail);
    EXPECT_TRUE(deletion.detail->starts_with("held by process ")) << *deletion.detail;
    EXPECT_TRUE(deletion.detail->ends_with(" (java-wrapper)")) << *deletion.detail; // The script's own shell.
    auto const launch = rejected(thing.start, thing.start_arguments);
    EXPECT_EQ(launch.code, "already_running");
    EXPECT_EQ(launch.detail, deletion.detail);

    ASSERT_TRUE(helper.release());
    auto const ended = runner->wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(run_deadline));
    ASSERT_TRUE(ended && *ended);
    ASSERT_TRUE(eventually([&] {
        auto const taken = core::CrossProcessClaim::try_take(core::DataLayout { m_data }, thing.thing, thing.id,
                                                             core::ClaimPurpose::Delete);
        return taken && *taken;
    }));
    expect_delete_taken(thing);
}

// A server another process runs keeps its player lists in memory and writes them over the files at its next save, and
// its console is out of reach from here. Its player-list edits went to the files as for a stopped server, and a
// backup zipped its world with no save flush, recorded "taken while stopped". Now each is refused and nothing is
// written or zipped; the lists say where it runs, for the page to keep its console's Send off.
TEST_F(RunClaimsAcrossProcesses, AServerRunningElsewhereTakesNoPlayerEditsConsoleLinesOrBackupsFromHere)
{
    auto const thing = server();
    auto const whitelist = thing.dir / "whitelist.json";
    auto const ops = thing.dir / "ops.json";
    std::string const listed_player = R"([{"uuid":"853c80ef-3c37-49fd-aa49-938b674adae6","name":"Alex"}])";
    std::string const operator_player
        = R"([{"uuid":"853c80ef-3c37-49fd-aa49-938b674adae6","name":"Alex","level":4,"bypassesPlayerLimit":false}])";
    ASSERT_TRUE(core::write_file_bytes(whitelist, listed_player));
    ASSERT_TRUE(core::write_file_bytes(ops, operator_player));
    // A name lookup that should not happen goes to the test's own fake, not to the vendor.
    auto const fake_base = fmt::format("http://127.0.0.1:{}", fake->port());
    ASSERT_TRUE(core::write_file_bytes(
        endpoints_file, fmt::format(R"({{"vendor_meta": "{0}", "name_lookup": "{0}"}})", fake_base)));
    auto runner = run_until_running(thing);
    ASSERT_TRUE(runner);

    auto const servers = cmd::parse<std::vector<Server>>(resolved_answer("servers_list", "{}"));
    ASSERT_EQ(servers.size(), 1U);
    EXPECT_TRUE(servers[0].running);
    EXPECT_TRUE(servers[0].runs_elsewhere);
    EXPECT_TRUE(resolved<Players>("server_players", thing.start_arguments).running);

    auto const id = json::to_json(thing.id);
    struct Refused {
        std::string_view command;
        std::string arguments;
    };
    Refused const refused[] = {
        { "server_whitelist_add", fmt::format(R"({{"id": {}, "name": "Steve"}})", id) },
        { "server_whitelist_remove", fmt::format(R"({{"id": {}, "name": "Alex"}})", id) },
        { "server_op_add", fmt::format(R"({{"id": {}, "name": "Steve"}})", id) },
        { "server_op_remove", fmt::format(R"({{"id": {}, "name": "Alex"}})", id) },
        { "server_command", fmt::format(R"({{"id": {}, "line": "say hello"}})", id) },
        { "server_backup", thing.start_arguments },
    };
    auto const refusal = command_error_from_outcome(server_runs_elsewhere());
    for (auto const& asked : refused) {
        SCOPED_TRACE(asked.command);
        auto const answer = rejected(std::string(asked.command), asked.arguments);
        EXPECT_EQ(answer.code, refusal.code);
        EXPECT_EQ(answer.message, refusal.message);
    }
    EXPECT_EQ(core::read_file_bytes(whitelist).value_or(""), listed_player);
    EXPECT_EQ(core::read_file_bytes(ops).value_or(""), operator_player);
    EXPECT_FALSE(fs::exists(m_data / "backups" / "servers" / thing.id));
    auto const activity = resolved_answer("activity_recent", R"({"limit": 20})");
    EXPECT_EQ(activity.find("backed up"), std::string::npos) << activity;

    ASSERT_TRUE(core::write_file_bytes(thing.end_file, ""));
    auto const ended = runner->wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(run_deadline));
    ASSERT_TRUE(ended && *ended);
    auto const stopped = cmd::parse<std::vector<Server>>(resolved_answer("servers_list", "{}"));
    ASSERT_EQ(stopped.size(), 1U);
    EXPECT_FALSE(stopped[0].runs_elsewhere);
}

// The instance list says so of a game another process runs, as the server list does of a server.
TEST_F(RunClaimsAcrossProcesses, AGameRunningElsewhereIsListedAsRunningElsewhere)
{
    auto const thing = game();
    auto runner = run_until_running(thing);
    ASSERT_TRUE(runner);
    auto const instances = cmd::parse<std::vector<minecraft::Instance>>(resolved_answer("instances_list", "{}"));
    ASSERT_EQ(instances.size(), 1U);
    EXPECT_TRUE(instances[0].running);
    EXPECT_TRUE(instances[0].runs_elsewhere);

    ASSERT_TRUE(core::write_file_bytes(thing.end_file, ""));
    auto const ended = runner->wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(run_deadline));
    ASSERT_TRUE(ended && *ended);
    EXPECT_FALSE(cmd::parse<std::vector<minecraft::Instance>>(resolved_answer("instances_list", "{}"))[0].runs_elsewhere);
}

// What the test below kills: a server started through orvane-cmd, held until the test is killed. It runs only when
// that test names the file its report goes to: the test's folder, then the test's own id and each process of the
// run, one a line.
TEST_F(RunClaimsAcrossProcesses, DISABLED_AServerRunsUntilTheTestIsKilled)
{
    auto const* const report = std::getenv("ORVANE_KILLED_TEST_REPORT");
    if (report == nullptr)
        GTEST_SKIP() << "run by ATestKilledMidRunLeavesNoProcessNorFolderBehind only";
    auto const thing = server();
    auto runner = run_until_running(thing);
    ASSERT_TRUE(runner);
    std::string text = fmt::format("{}\n{}\n", m_dir.path().string(), ::getpid());
    for (std::vector<int> run { runner->pid() }; !run.empty();) {
        auto const pid = run.back();
        run.pop_back();
        text += fmt::format("{}\n", pid);
        std::ranges::copy(cmd::children_of(pid), std::back_inserter(run));
    }
    auto const written = fs::path(report).concat(".part");
    ASSERT_TRUE(core::write_file_bytes(written, text));
    fs::rename(written, report);
    std::this_thread::sleep_for(run_deadline);
    ADD_FAILURE() << "the test was not killed";
}

namespace {

// Each GoogleTest setting in this program's environment, which a test program run here must not take for its own:
// it is told what to run by its arguments alone.
std::vector<std::string> test_settings_in_environment()
{
    std::vector<std::string> names;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::string_view const variable(*entry); variable.starts_with("GTEST_"))
            names.emplace_back(variable.substr(0, variable.find('=')));
    return names;
}

// A variable of this program's own environment, set for the length of a test and then put back.
class EnvironmentSetting {
public:
    EnvironmentSetting(char const* name, char const* value) : m_name(name)
    {
        if (auto const* const before = std::getenv(name))
            m_before = before;
        ::setenv(name, value, 1);
    }
    EnvironmentSetting(EnvironmentSetting const&) = delete;
    EnvironmentSetting& operator=(EnvironmentSetting const&) = delete;
    ~EnvironmentSetting()
    {
        if (m_before)
            ::setenv(m_name, m_before->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    char const* m_name;
    std::optional<std::string> m_before;
};

} // namespace

// A test killed by its time limit (SIGKILL) while a server it started ran left the server's JVM, its orvane-cmd and
// the test's folder behind: the launcher lets a server run on without it. All the test started ends with it now, and
// nothing else does: a test program that leads the session it was started in (setsid -w) had its watchdog kill that
// whole session, a process started beside it included. Run sharded, the test program started here took this one's
// shard for its own and ran nothing: its filter's one test falls to the first shard, and this one runs as the second.
TEST(KilledTest, ATestKilledMidRunLeavesNoProcessNorFolderBehind)
{
    EnvironmentSetting const shard("GTEST_SHARD_INDEX", "1");
    EnvironmentSetting const shards("GTEST_TOTAL_SHARDS", "2");
    struct Start {
        std::string_view how;
        std::string program;
        std::vector<std::string> args; // Before the test program's own.
    };
    // The process started beside the test program writes its id, and the test program's, next to the report.
    Start const starts[] = {
        { "as ctest starts a test: in a process group it does not lead", "/bin/sh", { "-c", R"("$0" "$@" & wait)" } },
        { "leading the session it was started in, beside a process it did not start", "setsid",
          { "-w", "/bin/sh", "-c",
            R"(sleep 300 & echo "$! $$" > "$ORVANE_KILLED_TEST_REPORT.beside"; exec "$0" "$@")" } },
    };
    for (auto const& start : starts) {
        SCOPED_TRACE(start.how);
        orvane::testing::TempDir const reports;
        auto const report = reports.path() / "report";
        auto const beside_report = fs::path(report).concat(".beside");
        core::ProcessSpec spec;
        spec.program = start.program;
        spec.args = start.args;
        spec.args.insert(spec.args.end(),
                         { fs::read_symlink("/proc/self/exe").string(),
                           "--gtest_filter=RunClaimsAcrossProcesses.DISABLED_AServerRunsUntilTheTestIsKilled",
                           "--gtest_also_run_disabled_tests" });
        spec.removed_environment = test_settings_in_environment();
        spec.added_environment = { { "ORVANE_KILLED_TEST_REPORT", report.string() } };
        spec.stdout_mode = core::StdioMode::Null;
        auto shell = core::spawn_process(spec);
        ASSERT_TRUE(shell) << shell.error().message();
        // The started processes end once the test has; the one beside it ends here. On a failure the test is asked
        // to end as timeout asks: its watchdog, in its group, then ends it and all it started.
        struct Reaped {
            core::ChildProcess& shell;
            fs::path const& beside_report;
            ~Reaped()
            {
                std::istringstream ids(core::read_file_bytes(beside_report).value_or(""));
                int beside_pid = 0;
                int group = 0;
                ids >> beside_pid >> group;
                // While the process beside lives, the group it shares with the test program keeps its id.
                core::UniqueFd const pinned(beside_pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, beside_pid, 0))
                                                           : -1);
                auto const ended = shell.wait_for_exit(std::chrono::seconds(1));
                if (!ended || !*ended) {
                    ::kill(-shell.pid(), SIGTERM);
                    if (pollfd alive { pinned.get(), POLLIN, 0 }; pinned.valid() && ::poll(&alive, 1, 0) == 0)
                        ::kill(-group, SIGTERM);
                    (void)shell.wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(run_deadline));
                    (void)shell.kill();
                }
                (void)shell.wait();
                if (pinned.valid())
                    (void)::syscall(SYS_pidfd_send_signal, pinned.get(), SIGKILL, nullptr, 0);
            }
        } const reaped { *shell, beside_report };
        ASSERT_TRUE(eventually([&] {
            auto const ended = shell->try_wait();
            return fs::exists(report) || !ended || *ended;
        }));
        ASSERT_TRUE(fs::exists(report)) << "the test program ran no test";

        std::istringstream lines(core::read_file_bytes(report).value_or(""));
        fs::path folder;
        lines >> folder;
        std::vector<core::UniqueFd> processes; // The test first.
        for (int pid = 0; lines >> pid;) {
            processes.emplace_back(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
            ASSERT_TRUE(processes.back().valid()) << pid << " had ended";
        }
        ASSERT_GE(processes.size(), 3U) << "the test, orvane-cmd and the server";
        ASSERT_TRUE(fs::is_directory(folder));
        core::UniqueFd beside;
        if (fs::exists(beside_report)) {
            std::istringstream ids(core::read_file_bytes(beside_report).value_or(""));
            int pid = 0;
            ids >> pid;
            beside = core::UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
            ASSERT_TRUE(beside.valid()) << "the process beside the test had ended";
        }

        ASSERT_EQ(::syscall(SYS_pidfd_send_signal, processes.front().get(), SIGKILL, nullptr, 0), 0);
        for (auto const& process : processes) {
            pollfd ended { process.get(), POLLIN, 0 };
            EXPECT_EQ(::poll(&ended, 1, static_cast<int>(std::chrono::milliseconds(run_deadline).count())), 1);
        }
        EXPECT_TRUE(eventually([&] { return !fs::exists(fs::symlink_status(folder)); })) << folder;
        if (beside.valid()) {
            pollfd ended { beside.get(), POLLIN, 0 };
            EXPECT_EQ(::poll(&ended, 1, 0), 0) << "the process beside the test was ended";
        }
    }
}

// A process that only reads the run lock file (a descriptor held open, a shared flock on it) was taken for the run: a
// flock made lists say running and starts refuse, and a stop from another process sent both readers SIGTERM (and
// SIGKILL), answering "stopped" with no server running at all.
TEST_F(RunClaimsAcrossProcesses, AReaderOfTheRunLockIsNoRunAndSurvivesAStop)
{
    auto const thing = server();
    ASSERT_NO_FATAL_FAILURE(run_once(thing));
    auto const file = run_lock_file(thing);
    ASSERT_TRUE(fs::is_regular_file(file));
    core::UniqueFd opened(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(opened.valid());
    auto reader = core::spawn_process({ .program = "/bin/sleep", .args = { "300" },
                                        .inherited_descriptors = { opened.get() } });
    ASSERT_TRUE(reader) << reader.error().message();
    auto& holding_open = keep(std::move(*reader));
    auto const shared = m_dir.path() / "shared";
    auto flocked = core::spawn_process(
        { .program = "flock",
          .args = { "-s", file.string(), "/bin/sh", "-c", R"(: > "$0" && exec sleep 300)", shared.string() } });
    ASSERT_TRUE(flocked) << flocked.error().message();
    auto& sharing = keep(std::move(*flocked));
    opened = core::UniqueFd();
    ASSERT_TRUE(eventually([&] { return fs::exists(shared); }));
    auto const alive = [](core::ChildProcess& child) {
        auto const ended = child.try_wait();
        return ended && !*ended;
    };

    expect_no_run_seen(thing);

    // The readers keep no start out, and a stop from elsewhere ends the server alone.
    auto runner = run_until_running(thing);
    ASSERT_TRUE(runner);
    auto const stopped = command("server_stop", thing.start_arguments);
    ASSERT_EQ(stopped.status, 0) << stopped.answer << stopped.errors;
    EXPECT_NE(stopped.rest.find(R"("state":"stopped")"), std::string::npos) << stopped.rest;
    auto const ended = runner->wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(run_deadline));
    ASSERT_TRUE(ended && *ended);
    EXPECT_TRUE(alive(holding_open));
    EXPECT_TRUE(alive(sharing));
    EXPECT_FALSE(listed_elsewhere(thing).running);
}

// A game or a server that closes the descriptor it inherited (a wrapper, a sandbox) left no claim: a second start ran
// a second one in the same folder. The launcher keeps its own copy while it watches the run, and once it is killed the
// process its run recorded still holds the thing.
TEST_F(RunClaimsAcrossProcesses, AThingThatClosesItsInheritedClaimStaysClaimedWhileItRuns)
{
    auto const java = closing_java();
    for (auto const& thing : { game(java), server(java) }) {
        SCOPED_TRACE(thing.name);
        auto runner = run_until_running(thing);
        ASSERT_TRUE(runner);
        for (bool const launcher_killed : { false, true }) {
            SCOPED_TRACE(launcher_killed ? "its launcher was killed" : "its launcher watches it");
            if (launcher_killed) {
                ASSERT_TRUE(runner->kill());
                ASSERT_TRUE(runner->wait());
            }
            EXPECT_EQ(rejected(thing.start, thing.start_arguments).code, "already_running");
            EXPECT_TRUE(listed_elsewhere(thing).running);
            expect_delete_refused(thing);
        }
        ASSERT_TRUE(core::write_file_bytes(thing.end_file, ""));
        ASSERT_TRUE(eventually([&] { return !listed_elsewhere(thing).running; }));
        EXPECT_EQ(count_of(thing.output, thing.running), 1U);
        expect_delete_taken(thing);
    }
}

// The claims folder removed while a server ran let a second start run a second server in its folder: nothing else
// knew of the run. Its record names the server's process, which still runs.
TEST_F(RunClaimsAcrossProcesses, ARunIsKnownByItsProcessWhenTheClaimFilesAreRemoved)
{
    auto const thing = server();
    auto runner = run_until_running(thing);
    ASSERT_TRUE(runner);
    fs::remove_all(core::DataLayout { m_data }.claims_dir());
    auto const second = rejected(thing.start, thing.start_arguments);
    EXPECT_EQ(second.code, "already_running");
    ASSERT_TRUE(second.detail);
    EXPECT_TRUE(second.detail->starts_with("held by process ")) << *second.detail;
    EXPECT_TRUE(listed_elsewhere(thing).running);
    expect_delete_refused(thing);
    ASSERT_TRUE(core::write_file_bytes(thing.end_file, ""));
    auto const ended = runner->wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(run_deadline));
    ASSERT_TRUE(ended && *ended);
    EXPECT_EQ(count_of(thing.output, thing.running), 1U);
    EXPECT_FALSE(listed_elsewhere(thing).running);
}

// A launcher in a private pid namespace (a sandbox) saw no run whose launcher had ended: the kernel's table of locks
// there leaves out locks of processes outside it. It cannot signal a process outside it either: its stop refuses
// and signals nothing.
TEST_F(RunClaimsAcrossProcesses, ARunIsSeenFromAPrivatePidNamespace)
{
    auto const thing = server();
    auto const in_namespace = [&](std::vector<std::string> args) {
        auto spec = cmd::orvane_cmd_spec(std::move(args), environment());
        spec.args.insert(spec.args.begin(), { "--pid", "--fork", "--mount-proc", spec.program.string() });
        spec.program = "unshare";
        return core::run_collecting_output(spec, { .time_limit = std::chrono::seconds(90) });
    };
    auto const tried = in_namespace({ "--data", m_data.string(), thing.list, "{}" });
    ASSERT_TRUE(tried) << tried.error().message();
    if (tried->status.code != 0)
        GTEST_SKIP() << "no pid namespace of the test's own: " << tried->standard_error;

    auto runner = run_until_running(thing);
    ASSERT_TRUE(runner);
    ASSERT_TRUE(runner->kill());
    ASSERT_TRUE(runner->wait());
    auto const listed = in_namespace({ "--data", m_data.string(), thing.list, "{}" });
    ASSERT_TRUE(listed && listed->status.code == 0);
    auto const answer = listed->standard_output.substr(0, listed->standard_output.find('\n'));
    EXPECT_TRUE(listed_state(thing, answer).running) << answer;

    auto const stop = in_namespace({ "--data", m_data.string(), "server_stop", thing.start_arguments });
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->status.code, 1) << stop->standard_output;
    EXPECT_NE(stop->standard_output.find("another process namespace"), std::string::npos) << stop->standard_output;
    EXPECT_TRUE(listed_elsewhere(thing).running);
    ASSERT_TRUE(core::write_file_bytes(thing.end_file, ""));
    ASSERT_TRUE(eventually([&] { return !listed_elsewhere(thing).running; }));
}

// One process of the player's holding a file open on a hung mount (a FUSE disk whose daemon is stopped stands in for a
// dead sshfs) made a second start, a stop and a delete of a running server give no answer: naming the run's holders
// stat'ed every descriptor of every process of the user. Each answers within a time far beyond its usual one.
TEST_F(RunClaimsAcrossProcesses, AHungMountHeldOpenByAnotherProcessDelaysNoCommand)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a FUSE disk needs root";
    auto const disks = m_dir.path() / "disks";
    auto const disk = orvane::testing::OtherDisk::mount(disks, 64UL * 1024 * 1024);
    if (!disk)
        GTEST_SKIP() << "no mount namespace of the test's own";
    auto const made = core::run_collecting_output(
        { .program = "/bin/sh", .args = { "-ec", "truncate -s 16M fuse.img && mkfs.ext4 -q -F fuse.img && mkdir fuse" },
          .working_directory = disks });
    ASSERT_TRUE(made && made->status.code == 0);
    auto daemon = core::spawn_process({ .program = "fuse2fs",
                                        .args = { "-f", (disks / "fuse.img").string(), (disks / "fuse").string() },
                                        .stdout_mode = core::StdioMode::Null, .stderr_mode = core::StdioMode::Null });
    if (!daemon)
        GTEST_SKIP() << "no fuse2fs: " << daemon.error().message();
    auto& fuse = keep(std::move(*daemon));
    // Resumed before it is killed with the test's other processes.
    struct Resumed {
        int pid;
        ~Resumed() { (void)::kill(pid, SIGCONT); }
    } const resumed { fuse.pid() };
    auto const held = disks / "fuse" / "held";
    auto const mounted = [&] {
        struct stat folder {};
        struct stat parent {};
        return ::stat((disks / "fuse").c_str(), &folder) == 0 && ::stat(disks.c_str(), &parent) == 0
            && folder.st_dev != parent.st_dev;
    };
    if (!eventually(mounted))
        GTEST_SKIP() << "fuse2fs did not mount its disk";
    ASSERT_TRUE(core::write_file_bytes(held, ""));
    auto reader = core::spawn_process({ .program = "/bin/sh", .args = { "-c", R"(exec sleep 300 < "$0")", held.string() } });
    ASSERT_TRUE(reader) << reader.error().message();
    auto& holding = keep(std::move(*reader));
    ASSERT_TRUE(eventually([&] {
        std::error_code error;
        return fs::read_symlink(fmt::format("/proc/{}/fd/0", holding.pid()), error) == held;
    }));

    auto const thing = server();
    auto runner = run_until_running(thing);
    ASSERT_TRUE(runner);
    ASSERT_EQ(::kill(fuse.pid(), SIGSTOP), 0);
    // A command that stalls on the disk would take for ever; this limit only turns that into a failure.
    auto const answered = [&](std::string name, std::string arguments) {
        auto const output = core::run_collecting_output(
            cmd::orvane_cmd_spec({ "--data", m_data.string(), std::move(name), std::move(arguments) }, environment()),
            { .time_limit = std::chrono::seconds(60) });
        EXPECT_TRUE(output) << (output ? "" : output.error().message());
        return output ? output->status.code.value_or(-1) : -1;
    };
    EXPECT_EQ(answered(thing.start, thing.start_arguments), 1);
    EXPECT_EQ(answered(thing.remove, thing.remove_arguments), 1);
    EXPECT_EQ(answered("instances_list", "{}"), 0);
    EXPECT_EQ(answered("server_stop", thing.start_arguments), 0);
    auto const ended = runner->wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(run_deadline));
    ASSERT_TRUE(ended && *ended);
    EXPECT_EQ(answered(thing.remove, thing.remove_arguments), 0);
}

// A server whose Java wrapper runs it as its child (no exec) and that does not end on SIGTERM: a stop from another
// process answered "stopped" as soon as the wrapper ended, while the server ran on holding the run's lock; the list
// then said it ran, a start was refused and a second stop found no server process. The stop now kills what is left of
// the run after the grace, and answers once all of it has ended and the launcher that ran it has let go.
TEST_F(RunClaimsAcrossProcesses, AStopFromAnotherProcessAnswersStoppedOnlyOnceTheWholeRunHasEnded)
{
    auto const thing = server(wrapping_java("wrapping-java"), { "-Dfakeserver.hangOnTerm=true" });
    auto runner = run_until_running(thing);
    ASSERT_TRUE(runner);
    auto const stopped = command("server_stop", thing.start_arguments);
    ASSERT_EQ(stopped.status, 0) << stopped.answer << stopped.errors;
    EXPECT_NE(stopped.rest.find(R"("state":"stopped")"), std::string::npos) << stopped.rest;
    auto const listed = listed_elsewhere(thing);
    EXPECT_FALSE(listed.running);
    EXPECT_EQ(listed.state, "stopped");
    auto const ended = runner->wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(run_deadline));
    ASSERT_TRUE(ended && *ended);

    fs::remove(thing.output); // So the next run is seen running by its own lines.
    auto again = run_until_running(thing);
    ASSERT_TRUE(again);
    ASSERT_TRUE(core::write_file_bytes(thing.end_file, ""));
    auto const over = again->wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(run_deadline));
    ASSERT_TRUE(over && *over);
}

// A process the server's wrapper started that left the run's group (setsid) kept the run's lock after the server had
// ended, and the stop answered "stopped" while every start was refused. The answer now says the run goes on and
// names what holds it.
TEST_F(RunClaimsAcrossProcesses, AStopNamesAProcessThatLeftTheRunsGroupHoldingItsLock)
{
    HelperRelease const helper(m_dir.path() / "end-the-helper");
    auto const& helper_ends = helper.fifo();
    auto const thing = server(wrapping_java(
        "leaving-java",
        fmt::format("setsid sh -c 'read -r line < \"$0\"' '{}' >/dev/null 2>&1 </dev/null &\n", helper_ends.string())));

    auto runner = run_until_running(thing);
    ASSERT_TRUE(runner);
    auto const stop = command("server_stop", thing.start_arguments);
    ASSERT_EQ(stop.status, 0) << stop.answer << stop.errors;
    EXPECT_NE(stop.rest.find(R"("state":"stopping")"), std::string::npos) << stop.rest;
    EXPECT_EQ(stop.rest.find(R"("state":"stopped")"), std::string::npos) << stop.rest;
    EXPECT_NE(stop.rest.find(R"("state":"running","detail":"held by process )"), std::string::npos) << stop.rest;
    EXPECT_NE(stop.rest.find(R"x( (sh)")x"), std::string::npos) << stop.rest;
    auto const ended = runner->wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(run_deadline));
    ASSERT_TRUE(ended && *ended);
    EXPECT_TRUE(listed_elsewhere(thing).running);
    EXPECT_EQ(rejected(thing.start, thing.start_arguments).code, "already_running");

    ASSERT_TRUE(eventually([&] { return helper.release(); }));
    ASSERT_TRUE(eventually([&] { return !listed_elsewhere(thing).running; }));
    expect_delete_taken(thing);
}

// A wrapper that runs Java as its child (no exec) and keeps the run's lock from it ended first (killed here) while
// the game or the server went on: the launcher that ran it called the run over, let go of its claim and removed its
// record, and a second start ran a second one in the same folder. A run is all of its processes: the launcher waits
// for what is left of the wrapper's group.
TEST_F(RunClaimsAcrossProcesses, ARunGoesOnWhileItsGroupDoesAfterTheWrapperHasEnded)
{
    auto const java = wrapping_java("closing-wrapper", "", " 3<&- 4<&- 5<&-");
    for (auto const& thing : { game(java), server(java) }) {
        SCOPED_TRACE(thing.name);
        auto runner = run_until_running(thing);
        ASSERT_TRUE(runner);
        auto const record = run_record(thing);
        ASSERT_TRUE(record);
        ASSERT_EQ(core::process_command_name(record->process.pid), "closing-wrapper");
        ASSERT_EQ(::kill(static_cast<pid_t>(record->process.pid), SIGKILL), 0);
        // Gone from /proc once the launcher that runs it has seen it end.
        ASSERT_TRUE(eventually([&] { return !fs::exists(fmt::format("/proc/{}", record->process.pid)); }));

        EXPECT_EQ(rejected(thing.start, thing.start_arguments).code, "already_running");
        EXPECT_TRUE(listed_elsewhere(thing).running);
        ASSERT_TRUE(core::write_file_bytes(thing.end_file, ""));
        auto const ended = runner->wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(run_deadline));
        ASSERT_TRUE(ended && *ended);
        EXPECT_FALSE(listed_elsewhere(thing).running);
        EXPECT_EQ(count_of(thing.output, thing.running), 1U);
        expect_delete_taken(thing);
    }
}

// A launcher in a pid namespace of its own that shares its parent's /proc (unshare --pid without --mount-proc) knows
// its processes by ids that /proc does not show, and wrote no run record: nothing outside could stop the server it
// ran. The record names the processes by the ids /proc shows.
TEST_F(RunClaimsAcrossProcesses, ARunStartedInAPidNamespaceSharingItsParentsProcIsRecorded)
{
    auto const tried = core::run_collecting_output({ .program = "unshare", .args = { "--pid", "--fork", "true" } },
                                                   { .time_limit = std::chrono::seconds(30) });
    ASSERT_TRUE(tried) << tried.error().message();
    if (tried->status.code != 0)
        GTEST_SKIP() << "no pid namespace of the test's own: " << tried->standard_error;
    auto const thing = server();
    auto spec = cmd::orvane_cmd_spec({ "--data", m_data.string(), thing.start, thing.start_arguments }, environment());
    spec.args.insert(spec.args.begin(), { "--pid", "--fork", spec.program.string() });
    spec.program = "unshare";
    spec.stdout_mode = core::StdioMode::Null;
    spec.stderr_mode = core::StdioMode::Null;
    auto started = core::spawn_process(spec);
    ASSERT_TRUE(started) << started.error().message();
    auto& runner = keep(std::move(*started));
    ASSERT_TRUE(eventually([&] { return file_holds(thing.output, thing.running); }));

    auto const record = run_record(thing);
    ASSERT_TRUE(record);
    EXPECT_EQ(core::presence_of(record->process), core::ProcessPresence::Alive);
    EXPECT_EQ(core::presence_of(record->launcher), core::ProcessPresence::Alive);
    EXPECT_EQ(core::process_command_name(record->process.pid), "java");
    EXPECT_EQ(core::process_command_name(record->launcher.pid), "orvane-cmd");

    auto const stopped = command("server_stop", thing.start_arguments);
    ASSERT_EQ(stopped.status, 0) << stopped.answer << stopped.errors;
    EXPECT_NE(stopped.rest.find(R"("state":"stopped")"), std::string::npos) << stopped.rest;
    auto const ended = runner.wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(run_deadline));
    ASSERT_TRUE(ended && *ended);
    EXPECT_FALSE(listed_elsewhere(thing).running);
}

// Another program's record lock on the run lock file (fcntl, as lockf takes it) made lists say the server ran and a
// stop signal nothing while answering it could not. It is no run: listed stopped, "not running" to a stop, and a
// start is told another program holds it, naming it.
TEST_F(RunClaimsAcrossProcesses, AnotherProgramsRecordLockOnTheRunFileIsNoRun)
{
    auto const thing = server();
    ASSERT_NO_FATAL_FAILURE(run_once(thing));
    auto const locked = m_dir.path() / "locked";
    auto holder = core::spawn_process(
        { .program = "python3",
          .args = { "-c",
                    "import fcntl, sys, time\n"
                    "held = open(sys.argv[1], 'r+')\n"
                    "fcntl.lockf(held, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
                    "open(sys.argv[2], 'w').close()\n"
                    "time.sleep(300)\n",
                    run_lock_file(thing).string(), locked.string() } });
    ASSERT_TRUE(holder) << holder.error().message();
    keep(std::move(*holder));
    ASSERT_TRUE(eventually([&] { return fs::exists(locked); }));

    expect_no_run_seen(thing);
    auto const start = rejected(thing.start, thing.start_arguments);
    EXPECT_EQ(start.code, "server_busy");
    ASSERT_TRUE(start.detail);
    EXPECT_TRUE(start.detail->ends_with(" (python3)")) << *start.detail;
}
