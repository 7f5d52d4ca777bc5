// Deletes, launches and server starts from two processes on one data folder, as the launcher and orvane-cmd (or two
// launchers) share it: a delete here is held where its thing's folder is set aside, and the real orvane-cmd asks
// meanwhile.
//
// Deleted from two processes at once, an instance or a server used to end listed nowhere: the second delete found
// no folder (the first had set it aside) and only unlisted it, then the first, finding its row gone, put the folder
// back under its own name with no row and no backup, while the second answered a backup path where nothing was.
#include "bridge/outcome_error.hpp"
#include "commands/instances/instance_commands.hpp"
#include "commands/servers/server_commands.hpp"
#include "orvane_cmd_runner.hpp"
#include "state/accessors.hpp"
#include "state_fixture.hpp"

#include <orvane/core/cross_process_claim.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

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

    // The command's refusal as another process gives it.
    CommandError refused_elsewhere(std::string name, std::string arguments)
    {
        auto const output = launcher::testing::run_orvane_cmd(
            { "--data", layout().root.string(), std::move(name), std::move(arguments) },
            { { "XDG_CONFIG_HOME", (m_dir.path() / "config").string() } });
        EXPECT_EQ(output.status, 1) << output.answer << output.errors;
        return launcher::testing::parse<CommandError>(output.answer);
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

CommandError server_busy_answer()
{
    return command_error_from_core(server_busy());
}

} // namespace

TEST_F(DeleteClaimsAcrossProcesses, AnInstanceBeingDeletedRefusesAnotherProcesssDeleteAndLaunch)
{
    auto const instance = create_instance();
    std::optional<CommandError> second_delete;
    std::optional<CommandError> launch;
    core::BackupMoveSeams seams;
    seams.parked = [&] {
        second_delete = refused_elsewhere("instance_delete",
                                          fmt::format(R"({{"id":"{}","deleteFiles":true}})", instance.id));
        launch = refused_elsewhere("instance_launch", id_arguments(instance.id));
    };

    auto const first = instance_delete(*state, { .id = instance.id, .delete_files = true }, seams);
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_TRUE(second_delete && launch);
    EXPECT_EQ(second_delete->code, "delete_under_way");
    EXPECT_EQ(second_delete->values, (Values { { "id", instance.id } }));
    EXPECT_EQ(*launch, instance_busy_answer());
    // The one delete ran whole: the instance is off the list and its backup holds its files.
    ASSERT_TRUE(first->backup_path);
    EXPECT_TRUE(fs::is_regular_file(fs::path(*first->backup_path) / "instance.json"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(instance.dir)));
    EXPECT_FALSE(state->db.get_instance(instance.id));
}

TEST_F(DeleteClaimsAcrossProcesses, AServerBeingDeletedRefusesAnotherProcesssDeleteAndStart)
{
    auto const server = create_server();
    std::optional<CommandError> second_delete;
    std::optional<CommandError> start;
    core::BackupMoveSeams seams;
    seams.parked = [&] {
        second_delete = refused_elsewhere("server_delete", id_arguments(server.id));
        start = refused_elsewhere("server_start", id_arguments(server.id));
    };

    auto const first = server_delete(*state, { server.id }, seams);
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_TRUE(second_delete && start);
    EXPECT_EQ(second_delete->code, "delete_under_way");
    EXPECT_EQ(second_delete->values, (Values { { "id", server.id } }));
    EXPECT_EQ(*start, server_busy_answer());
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
        auto const starting = core::CrossProcessClaim::try_take(layout(), c.thing, c.id, core::FileLockMode::Shared);
        ASSERT_TRUE(starting && *starting);
        EXPECT_EQ(c.remove(), c.refusal);
        EXPECT_TRUE(c.listed());
        EXPECT_TRUE(fs::is_directory(c.dir));
    }
}
