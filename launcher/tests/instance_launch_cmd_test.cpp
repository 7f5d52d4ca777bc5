// instance_launch through the real orvane-cmd, one process per command: the program's run ends with the game's, so
// its output must hold the game's `game:exited` every time, even for a game that ends at once.
#include "fake_game_version.hpp"
#include "orvane_cmd_runner.hpp"
#include "temp_dir.hpp"

#include <orvane/fakes/fake_server.hpp>
#include <orvane/minecraft/instances.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

using namespace orvane;
using namespace orvane::launcher;
namespace fs = std::filesystem;
namespace cmd = orvane::launcher::testing;

namespace {

std::size_t occurrences(std::string const& text, std::string const& what)
{
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

class InstanceLaunchCmd : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto server = fakes::FakeServer::start({});
        ASSERT_TRUE(server) << server.error().message();
        fake = std::move(*server);
        cmd::publish_fake_game_version(*fake, endpoints_file);
    }

    cmd::CmdOutput command(std::string name, std::string arguments) const
    {
        return cmd::run_orvane_cmd({ "--data", data.string(), std::move(name), std::move(arguments) },
                                   { { "ORVANE_ENDPOINTS", endpoints_file.string() },
                                     { "XDG_CONFIG_HOME", (m_dir.path() / "config").string() } });
    }

    std::string resolved(std::string name, std::string arguments) const
    {
        auto const output = command(std::move(name), std::move(arguments));
        EXPECT_EQ(output.status, 0) << output.answer << output.rest;
        return output.answer;
    }

    orvane::testing::TempDir m_dir;
    fs::path data = m_dir.path() / "data";
    fs::path endpoints_file = m_dir.path() / "endpoints.json";
    std::unique_ptr<fakes::FakeServer> fake;
};

} // namespace

TEST_F(InstanceLaunchCmd, EveryQuickLaunchReportsTheGamesExit)
{
    resolved("version_install", R"({"mcVersion": "1.20.4"})");
    auto const instance = cmd::parse<minecraft::CreatedInstance>(
                              resolved("instance_create", R"({"name": "Quick", "mcVersion": "1.20.4"})"))
                              .instance;
    resolved("instance_update",
             fmt::format(R"({{"id": "{}", "name": "Quick", "memoryMb": 512, "javaPath": "{}", "jvmArgs": []}})",
                         instance.id, ORVANE_TEST_JAVA));

    // The game prints a few lines and ends at once: the exit watcher is started just before the answer.
    constexpr int launches = 20;
    for (int run = 0; run < launches; ++run) {
        SCOPED_TRACE(run);
        auto const output = command("instance_launch", fmt::format(R"({{"id": "{}"}})", instance.id));
        ASSERT_EQ(output.status, 0) << output.answer;
        auto const exited = fmt::format(R"(event: game:exited {{"instanceId":"{}","code":0,"success":true,)",
                                        instance.id);
        EXPECT_EQ(occurrences(output.rest, exited), 1u) << output.rest;
        EXPECT_NE(output.rest.find(R"(,"line":"exiting",)"), std::string::npos) << output.rest;
        EXPECT_GT(output.rest.find(exited), output.rest.rfind("event: game:log ")) << "the exit follows the last line";
    }
}
