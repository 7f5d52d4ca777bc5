// The instance command bodies through the dispatcher on a state a test can reach into: a planted running game,
// and the loader services on a loopback fake behind their real addresses.
#include "commands/instances/instance_commands.hpp"
#include "command_calls.hpp"
#include "recording_sink.hpp"
#include "state_fixture.hpp"

#include <orvane/fakes/fake_server.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::launcher;
using orvane::fakes::FakeServer;
using minecraft::Loader;
namespace fs = std::filesystem;

namespace {

class InstanceCommands : public launcher::testing::StateFixture, public launcher::testing::CommandCalls {
    CommandDispatcher& command_dispatcher() override { return dispatcher; }

protected:
    // Builds the state with `options` (loader services on a fake when a test asks for them) and registers the bodies.
    void start(StateOptions options)
    {
        state = build(std::move(options));
        ASSERT_TRUE(state);
        register_instance_commands(dispatcher, state);
    }

    void start_with_loader_services()
    {
        auto server = FakeServer::start({ .transport = fakes::Transport::Tls,
                                          .hosts = { "meta.fabricmc.net", "meta.quiltmc.org", "maven.minecraftforge.net",
                                                     "maven.neoforged.net" } });
        ASSERT_TRUE(server) << server.error().message();
        fake = std::move(*server);
        auto options = this->options();
        options.http.connect_to = fake->connect_to();
        options.http.extra_ca_file = fake->ca_file();
        start(std::move(options));
    }

    std::unique_ptr<FakeServer> fake;
    launcher::testing::NullSink sink;
    EventEmitter events { sink };
    CommandDispatcher dispatcher { m_runtime, events };
    std::shared_ptr<AppState> state;
};

std::string metadata(std::vector<std::string> const& builds)
{
    std::string document = "<metadata><versioning><versions>";
    for (auto const& build : builds)
        document += "<version>" + build + "</version>";
    return document + "</versions></versioning></metadata>";
}

} // namespace

TEST_F(InstanceCommands, ARunningInstanceIsListedAsRunningAndCannotBeDeleted)
{
    start(options());
    auto const created = resolved<minecraft::CreatedInstance>("instance_create",
                                                              R"({"name":"Survival","mcVersion":"1.21.4"})");
    auto const id = created.instance.id;
    state->running_games.with([&](auto& games) { games[id] = RunningGame { 4242, {} }; });

    auto const listed = resolved<std::vector<minecraft::Instance>>("instances_list", "{}");
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_TRUE(listed[0].running);

    auto const delete_files = fmt::format(R"({{"id":"{}","deleteFiles":true}})", id);
    EXPECT_EQ(rejected("instance_delete", delete_files),
              command_error("instance_running", "close the game before deleting this instance"));
    EXPECT_TRUE(fs::is_regular_file(fs::path(created.instance.dir) / "instance.json"));
    // An update is allowed while the game runs; the game keeps what it started with.
    EXPECT_EQ(resolved<minecraft::Instance>(
                  "instance_update", fmt::format(R"({{"id":"{}","name":"Survival","memoryMb":1024,"jvmArgs":[]}})", id))
                  .memory_mb,
              1024U);

    state->running_games.with([&](auto& games) { games.erase(id); });
    EXPECT_TRUE(resolved<minecraft::RemovedInstance>("instance_delete", delete_files).backup_path);
    EXPECT_EQ(resolved<std::vector<minecraft::Instance>>("instances_list", "{}").size(), 0U);
}

TEST_F(InstanceCommands, LoaderVersionsListWhatTheServicesPublish)
{
    start_with_loader_services();
    fake->script("/net/minecraftforge/forge/maven-metadata.xml",
                 { fakes::Reply::ok(metadata({ "1.20.1-47.2.0", "1.20.1-47.10.0", "1.19.2-43.3.0" })) });
    fake->script("/v2/versions/loader/1.20.4", { fakes::Reply::ok(R"([{"loader":{"version":"0.16.0","stable":false}},
                                                               {"loader":{"version":"0.15.11","stable":true}}])") });

    EXPECT_EQ(resolved<std::vector<minecraft::LoaderVersionView>>("loader_versions",
                                                                  R"({"loader":"Forge","mcVersion":"1.20.1"})"),
              (std::vector<minecraft::LoaderVersionView> { { Loader::Forge, "47.10.0", true },
                                                           { Loader::Forge, "47.2.0", true } }));
    EXPECT_EQ(call("loader_versions", R"({"loader":"fabric","mcVersion":"1.20.4"})").json,
              R"([{"loader":"fabric","version":"0.16.0","stable":false},)"
              R"({"loader":"fabric","version":"0.15.11","stable":true}])");
    EXPECT_EQ(call("loader_versions", R"({"loader":"vanilla","mcVersion":"1.20.4"})").json, "[]");

    EXPECT_EQ(rejected("loader_versions", R"({"loader":"forge ","mcVersion":"1.20.1"})"),
              command_error("invalid_loader", "unknown loader forge "));
    EXPECT_EQ(rejected("loader_versions", R"({"loader":"neoforge","mcVersion":"1.20.4"})").code, "http_status");
}

TEST_F(InstanceCommands, CreateAsksForTheDefaultLoaderVersionOnlyWhenNoneIsGiven)
{
    start_with_loader_services();
    fake->script("/v2/versions/loader/1.20.4", { fakes::Reply::ok(R"([{"loader":{"version":"0.16.0","stable":false}},
                                                               {"loader":{"version":"0.15.11","stable":true}}])") });
    fake->script("/v3/versions/loader/1.21", { fakes::Reply::ok(R"([{"loader":{"version":"0.26.0-beta.3","stable":true}}])") });

    auto const defaulted = resolved<minecraft::CreatedInstance>(
        "instance_create", R"({"name":"Fabric","mcVersion":"1.20.4","loader":"fabric","loaderVersion":"   "})");
    EXPECT_EQ(defaulted.instance.loader, "fabric");
    EXPECT_EQ(defaulted.instance.loader_version, "0.15.11");
    EXPECT_EQ(fake->request_count("/v2/versions/loader/1.20.4"), 1U);

    auto const given = resolved<minecraft::CreatedInstance>(
        "instance_create", R"({"name":"Given","mcVersion":"1.20.4","loader":"Fabric","loaderVersion":"0.14.0"})");
    EXPECT_EQ(given.instance.loader_version, "0.14.0");
    EXPECT_EQ(fake->request_count("/v2/versions/loader/1.20.4"), 1U);

    EXPECT_EQ(rejected("instance_create", R"({"name":"Quilt","mcVersion":"1.21","loader":"quilt"})"),
              command_error("loader_unavailable", "no Quilt build exists for Minecraft 1.21"));
    EXPECT_EQ(resolved<std::vector<minecraft::Instance>>("instances_list", "{}").size(), 2U);
}
