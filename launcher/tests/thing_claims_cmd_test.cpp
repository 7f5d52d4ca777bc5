// Deletes, launches, server starts and changes from two processes on one data folder, as the launcher and orvane-cmd
// (or two launchers) share it: a delete here is held where its thing's folder is set aside, and the real orvane-cmd
// asks meanwhile, or the real orvane-cmd deletes while a change here is held part-way.
//
// Deleted from two processes at once, an instance or a server used to end listed nowhere: the second delete found
// no folder (the first had set it aside) and only unlisted it, then the first, finding its row gone, put the folder
// back under its own name with no row and no backup, while the second answered a backup path where nothing was.
// A change from another process during a delete was taken: a rename answered success, the delete then unlisted the
// instance and its backup kept the old name; a delete during another process's change moved the folder from under it.
#include "bridge/outcome_error.hpp"
#include "commands/instances/instance_commands.hpp"
#include "commands/servers/server_commands.hpp"
#include "operations/content_toggle_change.hpp"
#include "orvane_cmd_runner.hpp"
#include "state_fixture.hpp"

#include <orvane/core/cross_process_claim.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/mods/content.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::launcher;
namespace fs = std::filesystem;

namespace {

using Values = std::map<std::string, std::string, std::less<>>;

class DeleteClaimsAcrossProcesses : public launcher::testing::StateFixture {
protected:
    void SetUp() override
    {
        state = build();
        ASSERT_TRUE(state);
    }

    launcher::testing::CmdOutput elsewhere(std::string name, std::string arguments)
    {
        return launcher::testing::run_orvane_cmd(
            { "--data", layout().root.string(), std::move(name), std::move(arguments) },
            { { "XDG_CONFIG_HOME", (m_dir.path() / "config").string() } });
    }

    // The command's refusal as another process gives it.
    CommandError refused_elsewhere(std::string name, std::string arguments)
    {
        auto const output = elsewhere(std::move(name), std::move(arguments));
        EXPECT_EQ(output.status, 1) << output.answer << output.errors;
        return launcher::testing::parse<CommandError>(output.answer);
    }

    // The thing's record in another process's list.
    template <class Record>
    Record listed_elsewhere(std::string const& list, std::string const& id)
    {
        auto const output = elsewhere(list, "{}");
        EXPECT_EQ(output.status, 0) << output.answer << output.errors;
        for (auto const& record : launcher::testing::parse<std::vector<Record>>(output.answer))
            if (record.id == id)
                return record;
        ADD_FAILURE() << id << " is not listed in " << output.answer;
        return {};
    }

    minecraft::Instance create_instance()
    {
        auto created = instance_create(*state, { .name = "Foxtrot", .mc_version = "1.21.4" });
        EXPECT_TRUE(created);
        return created ? created->instance : minecraft::Instance {};
    }

    Server create_server()
    {
        auto created = server_create(*state, { .name = "Twice", .software = "vanilla", .mc_version = "1.20.4" });
        EXPECT_TRUE(created);
        return created ? *created : Server {};
    }

    static std::string id_arguments(std::string const& id) { return fmt::format(R"({{"id":"{}"}})", id); }

    std::shared_ptr<AppState> state;
};

CommandError instance_busy_answer()
{
    return command_error_from_outcome(minecraft::instance_busy());
}

// By its own code, which the page words in the player's language.
CommandError server_busy_answer()
{
    return command_error_msg("server_busy", "another operation is in progress for this server");
}

} // namespace

TEST_F(DeleteClaimsAcrossProcesses, AnInstanceBeingDeletedRefusesAnotherProcesssDeleteAndLaunch)
{
    auto const instance = create_instance();
    std::optional<CommandError> second_delete;
    std::optional<CommandError> launch;
    std::optional<minecraft::Instance> listed;
    core::BackupMoveSeams seams;
    seams.parked = [&] {
        second_delete = refused_elsewhere("instance_delete",
                                          fmt::format(R"({{"id":"{}","deleteFiles":true}})", instance.id));
        launch = refused_elsewhere("instance_launch", id_arguments(instance.id));
        listed = listed_elsewhere<minecraft::Instance>("instances_list", instance.id);
    };

    auto const first = instance_delete(*state, { .id = instance.id, .delete_files = true }, seams);
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_TRUE(second_delete && launch);
    EXPECT_EQ(second_delete->code, "delete_under_way");
    EXPECT_EQ(second_delete->values, (Values { { "id", instance.id } }));
    EXPECT_EQ(*launch, instance_busy_answer());
    // A delete is no run: the other process's list said the instance was being removed, not that it ran.
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->deleting);
    EXPECT_FALSE(listed->running);
    // The one delete ran whole: the instance is off the list and its backup holds its files.
    ASSERT_TRUE(first->backup_path);
    EXPECT_TRUE(fs::is_regular_file(fs::path(*first->backup_path) / "instance.json"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(instance.dir)));
    EXPECT_FALSE(state->db.get_instance(instance.id));
}

TEST_F(DeleteClaimsAcrossProcesses, AServerBeingDeletedRefusesAnotherProcesssDeleteStartAndStop)
{
    auto const server = create_server();
    std::optional<CommandError> second_delete;
    std::optional<CommandError> start;
    std::optional<CommandError> stop;
    std::optional<Server> listed;
    core::BackupMoveSeams seams;
    seams.parked = [&] {
        second_delete = refused_elsewhere("server_delete", id_arguments(server.id));
        start = refused_elsewhere("server_start", id_arguments(server.id));
        // A stop from elsewhere used to send SIGTERM to this process, which held the run lock for its delete.
        stop = refused_elsewhere("server_stop", id_arguments(server.id));
        listed = listed_elsewhere<Server>("servers_list", server.id);
    };

    auto const first = server_delete(*state, { server.id }, seams);
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_TRUE(second_delete && start);
    EXPECT_EQ(second_delete->code, "delete_under_way");
    EXPECT_EQ(second_delete->values, (Values { { "id", server.id } }));
    EXPECT_EQ(*start, server_busy_answer());
    ASSERT_TRUE(stop && listed);
    EXPECT_EQ(stop->code, "delete_under_way");
    EXPECT_TRUE(listed->deleting);
    EXPECT_FALSE(listed->running);
    EXPECT_EQ(listed->state, "stopped");
    EXPECT_TRUE(fs::is_regular_file(fs::path(*first) / "server.properties"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(layout().servers_dir() / server.id)));
    EXPECT_FALSE(state->db.get_server(server.id));
}

// A launch or a start beginning in another process shares its thing's claim; a delete meanwhile is refused as a
// change meeting a busy thing would be here, and keeps the thing listed and whole. The claim is taken by an open of
// the test's own, which flock keeps apart from the delete's as it would another process's.
TEST_F(DeleteClaimsAcrossProcesses, ADeleteWaitsForAStartBeginningInAnotherProcess)
{
    auto const instance = create_instance();
    auto const server = create_server();
    struct Case {
        core::ClaimedThing thing;
        std::string id;
        fs::path dir;
        std::function<std::optional<CommandError>()> remove;
        CommandError refusal;
        std::function<bool()> listed;
    };
    Case const cases[] = {
        { core::ClaimedThing::Instance, instance.id, instance.dir,
          [&]() -> std::optional<CommandError> {
              auto removed = instance_delete(*state, { .id = instance.id, .delete_files = true });
              return removed ? std::nullopt : std::optional(removed.error());
          },
          instance_busy_answer(), [&] { return state->db.get_instance(instance.id).has_value(); } },
        { core::ClaimedThing::Server, server.id, layout().servers_dir() / server.id,
          [&]() -> std::optional<CommandError> {
              auto removed = server_delete(*state, { server.id });
              return removed ? std::nullopt : std::optional(removed.error());
          },
          server_busy_answer(), [&] { return state->db.get_server(server.id).has_value(); } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.id);
        auto const starting = core::CrossProcessClaim::try_take(layout(), c.thing, c.id, core::ClaimPurpose::Use);
        ASSERT_TRUE(starting && *starting);
        EXPECT_EQ(c.remove(), c.refusal);
        EXPECT_TRUE(c.listed());
        EXPECT_TRUE(fs::is_directory(c.dir));
    }
}

// A change of a thing's folder or record from another process while a delete of it is under way is refused, and the
// thing leaves with the delete as it was: its backup holds the record the delete read.
TEST_F(DeleteClaimsAcrossProcesses, AChangeFromAnotherProcessIsRefusedWhileADeleteRuns)
{
    auto const instance = create_instance();
    auto const server = create_server();
    std::optional<CommandError> rename;
    std::optional<CommandError> properties;
    std::optional<CommandError> eula;
    core::BackupMoveSeams instance_seams;
    instance_seams.parked = [&] {
        rename = refused_elsewhere(
            "instance_update",
            fmt::format(R"({{"id":"{}","name":"Renamed","memoryMb":2048,"jvmArgs":[]}})", instance.id));
    };
    core::BackupMoveSeams server_seams;
    server_seams.parked = [&] {
        properties = refused_elsewhere(
            "server_properties_save",
            fmt::format(R"({{"id":"{}","values":[{{"key":"motd","value":"changed"}}]}})", server.id));
        eula = refused_elsewhere("server_eula_accept", fmt::format(R"({{"id":"{}","accepted":true}})", server.id));
    };

    auto const instance_backup = instance_delete(*state, { .id = instance.id, .delete_files = true }, instance_seams);
    ASSERT_TRUE(instance_backup) << instance_backup.error().message;
    auto const server_backup = server_delete(*state, { server.id }, server_seams);
    ASSERT_TRUE(server_backup) << server_backup.error().message;

    ASSERT_TRUE(rename && properties && eula);
    for (auto const* refusal : { &*rename, &*properties, &*eula })
        EXPECT_EQ(refusal->code, "delete_under_way") << refusal->message;
    EXPECT_EQ(rename->message, "this instance is being removed already");
    EXPECT_EQ(properties->message, "this server is being removed already");
    ASSERT_TRUE(instance_backup->backup_path);
    auto const kept = core::read_file_bytes(fs::path(*instance_backup->backup_path) / "instance.json");
    ASSERT_TRUE(kept);
    EXPECT_NE(kept->find("Foxtrot"), std::string::npos);
    EXPECT_EQ(kept->find("Renamed"), std::string::npos);
    auto const kept_properties = core::read_file_bytes(fs::path(*server_backup) / "server.properties");
    ASSERT_TRUE(kept_properties);
    EXPECT_EQ(kept_properties->find("motd=changed"), std::string::npos);
    EXPECT_FALSE(fs::exists(fs::path(*server_backup) / "eula.txt"));
}

// A delete from another process while a change here is part-way is refused as busy, and the change completes in the
// folder it began in. The change is held where its own checks run, after its claims.
TEST_F(DeleteClaimsAcrossProcesses, ADeleteFromAnotherProcessIsRefusedWhileAChangeRuns)
{
    auto const instance = create_instance();
    auto const row = state->db.get_instance(instance.id);
    ASSERT_TRUE(row);
    auto const enabled = mods::content_file_path(*row, mods::ContentKind::Mod, "held.jar");
    fs::create_directories(enabled.parent_path());
    ASSERT_TRUE(core::write_file_bytes(enabled, "a mod"));

    std::optional<CommandError> deletion;
    auto const changed = change_content_enabled(*state, instance.id, mods::ContentKind::Mod, "held.jar", false,
                                                [&](db::InstanceRow const&) {
                                                    deletion = refused_elsewhere(
                                                        "instance_delete",
                                                        fmt::format(R"({{"id":"{}","deleteFiles":true}})", instance.id));
                                                    return orvane::Status {};
                                                });
    ASSERT_TRUE(changed);
    ASSERT_TRUE(deletion);
    EXPECT_EQ(*deletion, instance_busy_answer());
    EXPECT_TRUE(state->db.get_instance(instance.id));
    EXPECT_TRUE(fs::is_regular_file(mods::disabled_file_path(*row, mods::ContentKind::Mod, "held.jar")));
}

// db/claims kept two files for every thing ever claimed and every id ever asked about (1,000 files after 500 creates
// and deletes). A delete takes its thing's files with it, and a command on an id that names nothing leaves none, in
// this process or another.
TEST_F(DeleteClaimsAcrossProcesses, ClaimFilesGoWithTheirThing)
{
    auto const claim_files = [&] {
        std::error_code error;
        return std::vector<fs::path>(fs::directory_iterator(layout().claims_dir(), error), {});
    };
    for (int round = 0; round < 3; ++round) {
        auto const instance = create_instance();
        auto const server = create_server();
        ASSERT_TRUE(instance_update(*state, { .id = instance.id, .name = "Renamed", .memory_mb = 2048 }));
        ASSERT_TRUE(instance_delete(*state, { .id = instance.id, .delete_files = true }));
        ASSERT_TRUE(server_delete(*state, { server.id }));
    }
    EXPECT_EQ(claim_files(), std::vector<fs::path> {});

    std::string const unknown = "no-such-thing";
    EXPECT_FALSE(instance_delete(*state, { .id = unknown, .delete_files = true }));
    EXPECT_FALSE(server_delete(*state, { unknown }));
    EXPECT_FALSE(instance_update(*state, { .id = unknown, .name = "Renamed", .memory_mb = 2048 }));
    for (auto const* name : { "instance_launch", "server_start", "server_delete" })
        EXPECT_NE(refused_elsewhere(name, id_arguments(unknown)).code, "") << name;
    EXPECT_EQ(claim_files(), std::vector<fs::path> {});

    // A thing that stays keeps its files while a claim of it is held, and they still claim it.
    auto const kept = create_instance();
    auto const starting = core::CrossProcessClaim::try_take(layout(), core::ClaimedThing::Instance, kept.id,
                                                            core::ClaimPurpose::Use);
    ASSERT_TRUE(starting && *starting);
    EXPECT_EQ(instance_delete(*state, { .id = kept.id, .delete_files = true }).error(), instance_busy_answer());
    EXPECT_FALSE(claim_files().empty());
}
