// Every command that writes into a server's or an instance's folder, sent while the thing runs here and while it runs
// in another process: what the run's own launcher refuses, every other process refuses too, and what another process
// refuses leaves every file as it was.
//
// A run in another process was seen by none of these: from there, an install moved the running server's jar into
// the backups and swapped a new one in, a properties save and an EULA answer were written under it, and the
// assistant changed the settings and mods of a game another process played, all refused when the run was here.
//
// A run here is what this process keeps of one: its table entry (a stand-in process for a server) and the run's
// claim. A run elsewhere is the run's claim alone, held by an open of the test's own, which the kernel keeps apart
// from this state's opens as it would another process's.
#include "command_calls.hpp"
#include "event_log.hpp"
#include "state_fixture.hpp"

#include "bridge/outcome_error.hpp"
#include "commands/assistant/assistant_commands.hpp"
#include "commands/instances/instance_commands.hpp"
#include "commands/mods/mods_commands.hpp"
#include "commands/servers/server_commands.hpp"
#include "state/runs_elsewhere.hpp"
#include "state/thing_claims.hpp"

#include <orvane/core/cross_process_claim.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/json_codec.hpp>
#include <orvane/core/process.hpp>
#include <orvane/servers/server_process.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::launcher;
namespace fs = std::filesystem;

namespace {

enum class RunPlace : std::uint8_t { Here, Elsewhere };

// A refusal as the page gets it; the detail (the processes holding a run) is left out.
struct Refused {
    std::string code;
    std::string message;
    friend bool operator==(Refused const&, Refused const&) = default;
};

std::ostream& operator<<(std::ostream& out, Refused const& refused)
{
    return out << refused.code << ": " << refused.message;
}

Refused refused_as(std::variant<core::CoreError, minecraft::Refusal> error)
{
    auto const answer = command_error_from_outcome(std::move(error));
    return { answer.code, answer.message };
}

// The files of a folder and what each holds; an absent folder holds none.
std::map<fs::path, std::string> files_under(fs::path const& root)
{
    std::map<fs::path, std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error))
            files[it->path()] = core::read_file_bytes(it->path()).value_or("<unreadable>");
    return files;
}

// What one run of the table works on: a server and an instance, made anew for each place.
struct Things {
    std::string server;
    std::string instance;
    fs::path added_file; // A content file on the player's disk, for an add.
};

// Which folder a command writes into, for the check that a refusal wrote nothing.
enum class Folder : std::uint8_t { Server, Instance };

struct Write {
    std::string command;
    std::function<std::string(Things const&)> arguments;
    Folder folder;
    std::optional<Refused> here; // None: taken.
    std::optional<Refused> elsewhere;
};

class WritesUnderRun : public launcher::testing::StateFixture, public launcher::testing::CommandCalls {
    CommandDispatcher& command_dispatcher() override { return dispatcher; }

protected:
    void SetUp() override
    {
        // A write that went ahead would fetch the server jar: from the test's own fake, which serves nothing.
        auto server
            = fakes::FakeServer::start({ fakes::Transport::Tls, { "piston-meta.mojang.com", "api.mojang.com" } });
        ASSERT_TRUE(server) << server.error().message();
        fake = std::move(*server);
        auto options = this->options();
        options.runtime = &runtime;
        options.server_timings.console_settle = std::chrono::milliseconds(10);
        launcher::testing::route_to(options, *fake);
        state = build(std::move(options));
        ASSERT_TRUE(state);
        register_server_commands(dispatcher, state);
        register_instance_commands(dispatcher, state);
        register_mods_commands(dispatcher, state);
        register_assistant_commands(dispatcher, state);
    }

    void TearDown() override
    {
        if (!state)
            return;
        for (auto const& [id, process] : state->running_servers.copy())
            (void)process->kill_and_wait();
        state->running_servers.with([](auto& table) { table.clear(); });
        state->running_games.with([](auto& table) { table.clear(); });
    }

    // A stopped server with its jar, its EULA accepted and a player on each list; an instance with a mod.
    Things make_things(int port)
    {
        auto const server = resolved<Server>(
            "server_create",
            fmt::format(R"({{"name": "Held {0}", "mcVersion": "1.20.4", "software": "vanilla", "port": {0}}})", port));
        fs::path const server_dir = layout().servers_dir() / server.id;
        EXPECT_TRUE(core::write_file_bytes(server_dir / "server.jar", "the running jar"));
        resolved<EulaStatus>("server_eula_accept",
                             fmt::format(R"({{"id": {}, "accepted": true}})", json::to_json(server.id)));
        std::string const alex = R"("uuid":"853c80ef-3c37-49fd-aa49-938b674adae6","name":"Alex")";
        EXPECT_TRUE(core::write_file_bytes(server_dir / "whitelist.json", fmt::format("[{{{}}}]", alex)));
        EXPECT_TRUE(core::write_file_bytes(server_dir / "ops.json",
                                           fmt::format(R"([{{{},"level":4,"bypassesPlayerLimit":false}}])", alex)));

        auto const instance = resolved<minecraft::CreatedInstance>(
            "instance_create", fmt::format(R"({{"name": "Held {}", "mcVersion": "1.20.4"}})", port)).instance;
        fs::create_directories(fs::path(instance.dir) / "mods");
        EXPECT_TRUE(core::write_file_bytes(fs::path(instance.dir) / "mods" / "held.jar", "a mod"));
        auto const added = m_dir.path() / fmt::format("added-{}", port) / "added.jar";
        fs::create_directories(added.parent_path());
        EXPECT_TRUE(core::write_file_bytes(added, "another mod"));
        return { server.id, instance.id, added };
    }

    // Runs both things at `place` until the test ends.
    void run(Things const& things, RunPlace place)
    {
        for (auto const& [thing, id] : { std::pair { core::ClaimedThing::Server, things.server },
                                         std::pair { core::ClaimedThing::Instance, things.instance } }) {
            auto claim = core::CrossProcessClaim::try_take(layout(), thing, id, core::ClaimPurpose::Run);
            ASSERT_TRUE(claim && *claim);
            held_runs.push_back(std::move(**claim));
        }
        if (place == RunPlace::Elsewhere)
            return;
        auto child = core::spawn_process({ .program = "/bin/sleep",
                                           .args = { "600" },
                                           .stdin_mode = core::StdioMode::Pipe,
                                           .stdout_mode = core::StdioMode::Null,
                                           .stderr_mode = core::StdioMode::Null,
                                           .on_parent_exit = core::OnParentExit::Kill });
        ASSERT_TRUE(child) << child.error().message();
        auto process = std::make_shared<servers::ServerProcess>(things.server, std::move(*child), "world");
        state->running_servers.with([&](auto& table) { table.insert_or_assign(things.server, process); });
        state->running_games.with([&](auto& games) { games[things.instance] = RunningGame { 4242, {} }; });
    }

    // The command's answer: none when it was taken.
    std::optional<Refused> answer_of(std::string const& command, std::string const& arguments)
    {
        auto const answer = call(command, arguments);
        if (answer.resolved)
            return std::nullopt;
        auto const error = launcher::testing::parse<CommandError>(answer.json);
        return Refused { error.code, error.message };
    }

    std::unique_ptr<fakes::FakeServer> fake;
    launcher::testing::EventLog sink;
    EventEmitter events { sink };
    CommandDispatcher dispatcher { runtime, events };
    std::shared_ptr<AppState> state;
    std::vector<core::CrossProcessClaim> held_runs;
    core::TaskRuntime runtime { core::RuntimeOptions { .worker_threads = 2 } };
};

std::string id_of(std::string const& id) { return fmt::format(R"({{"id": {}}})", json::to_json(id)); }

// The assistant's change, as the page applies it.
std::string tool(std::string_view name, std::string const& argument)
{
    return fmt::format(R"({{"tool": "{}", "argument": {}}})", name, json::to_json(argument));
}

} // namespace

TEST_F(WritesUnderRun, EveryWriteAnswersARunElsewhereAsItAnswersOneHere)
{
    auto const server_elsewhere = refused_as(server_runs_elsewhere());
    auto const instance_elsewhere = refused_as(core::CoreError::invalid_input(instance_runs_elsewhere().message));
    auto const game_runs = refused_as(core::CoreError::invalid_input("close the game before changing this instance"));
    auto const server_stopped_first = [](std::string_view change) {
        return refused_as(core::CoreError::invalid_input(fmt::format("stop the server before {}", change)));
    };
    auto const as_property = [](Things const& t) {
        return fmt::format(R"({{"serverId":"{}","key":"motd","value":"changed"}})", t.server);
    };
    auto const mod_arguments = [](Things const& t, std::string_view extra) {
        return fmt::format(R"({{"instanceId": {}, "kind": "mods", "filename": "held.jar"{}}})",
                           json::to_json(t.instance), extra);
    };
    std::vector<Write> const writes = {
        // A server's jar: refused while it runs anywhere.
        { "server_install", [](Things const& t) { return id_of(t.server); }, Folder::Server,
          server_stopped_first("replacing its jar"), server_elsewhere },
        // Its settings and EULA answer, read at its next start: taken from the launcher that runs it only.
        { "server_properties_save",
          [](Things const& t) {
              return fmt::format(R"({{"id": {}, "values": [{{"key": "motd", "value": "changed"}}]}})",
                                 json::to_json(t.server));
          },
          Folder::Server, std::nullopt, server_elsewhere },
        { "server_eula_accept",
          [](Things const& t) { return fmt::format(R"({{"id": {}, "accepted": false}})", json::to_json(t.server)); },
          Folder::Server, std::nullopt, server_elsewhere },
        { "ai_tool_apply", [&](Things const& t) { return tool("set_server_property", as_property(t)); },
          Folder::Server, std::nullopt,
          refused_as(core::CoreError::invalid_input(server_runs_elsewhere().message)) },
        // Its player lists: through its console here, where the server writes them itself; refused elsewhere.
        { "server_whitelist_add",
          [](Things const& t) { return fmt::format(R"({{"id": {}, "name": "Steve"}})", json::to_json(t.server)); },
          Folder::Server, std::nullopt, server_elsewhere },
        { "server_whitelist_remove",
          [](Things const& t) { return fmt::format(R"({{"id": {}, "name": "Alex"}})", json::to_json(t.server)); },
          Folder::Server, std::nullopt, server_elsewhere },
        { "server_op_add",
          [](Things const& t) { return fmt::format(R"({{"id": {}, "name": "Steve"}})", json::to_json(t.server)); },
          Folder::Server, std::nullopt, server_elsewhere },
        { "server_op_remove",
          [](Things const& t) { return fmt::format(R"({{"id": {}, "name": "Alex"}})", json::to_json(t.server)); },
          Folder::Server, std::nullopt, server_elsewhere },
        { "server_delete", [](Things const& t) { return id_of(t.server); }, Folder::Server,
          refused_as(server_running()), refused_as(server_running()) },
        // The assistant's changes of an instance: refused while its game runs anywhere.
        { "ai_tool_apply",
          [&](Things const& t) {
              return tool("set_instance_memory", fmt::format(R"({{"instanceId":"{}","memoryMb":3072}})", t.instance));
          },
          Folder::Instance, game_runs, instance_elsewhere },
        { "ai_tool_apply",
          [&](Things const& t) {
              return tool("edit_instance_jvm_args",
                          fmt::format(R"({{"instanceId":"{}","jvmArgs":["-XX:+UseG1GC"]}})", t.instance));
          },
          Folder::Instance, game_runs, instance_elsewhere },
        { "ai_tool_apply",
          [&](Things const& t) {
              return tool("disable_mod", fmt::format(R"({{"instanceId":"{}","filename":"held.jar"}})", t.instance));
          },
          Folder::Instance, game_runs, instance_elsewhere },
        { "instance_delete",
          [](Things const& t) {
              return fmt::format(R"({{"id": {}, "deleteFiles": true}})", json::to_json(t.instance));
          },
          Folder::Instance, refused_as(minecraft::instance_running()), refused_as(minecraft::instance_running()) },
        // The page's own changes of an instance: the game keeps what it started with, so they are taken anywhere.
        { "instance_update",
          [](Things const& t) {
              return fmt::format(R"({{"id": {}, "name": "Renamed", "memoryMb": 1024, "jvmArgs": []}})",
                                 json::to_json(t.instance));
          },
          Folder::Instance, std::nullopt, std::nullopt },
        { "mod_toggle", [&](Things const& t) { return mod_arguments(t, R"(, "enabled": false)"); }, Folder::Instance,
          std::nullopt, std::nullopt },
        { "mods_add_local",
          [](Things const& t) {
              return fmt::format(R"({{"instanceId": {}, "kind": "mods", "paths": [{}]}})", json::to_json(t.instance),
                                 json::to_json(t.added_file.string()));
          },
          Folder::Instance, std::nullopt, std::nullopt },
        { "mod_remove", [&](Things const& t) { return mod_arguments(t, ""); }, Folder::Instance, std::nullopt,
          std::nullopt },
    };

    int port = 25611;
    for (auto const place : { RunPlace::Here, RunPlace::Elsewhere }) {
        SCOPED_TRACE(place == RunPlace::Here ? "run here" : "run elsewhere");
        auto const things = make_things(port++);
        ASSERT_NO_FATAL_FAILURE(run(things, place));
        for (auto const& write : writes) {
            auto const arguments = write.arguments(things);
            SCOPED_TRACE(write.command + " " + arguments);
            auto const folder = write.folder == Folder::Server
                ? layout().servers_dir() / things.server
                : fs::path(state->db.get_instance(things.instance).value_or(db::InstanceRow {}).dir);
            auto const before = files_under(folder);
            auto const backups_before = files_under(layout().backups_dir());

            auto const refusal = place == RunPlace::Here ? write.here : write.elsewhere;
            EXPECT_EQ(answer_of(write.command, arguments), refusal);
            if (refusal) {
                EXPECT_EQ(files_under(folder), before);
                EXPECT_EQ(files_under(layout().backups_dir()), backups_before);
            }
        }
    }
}
