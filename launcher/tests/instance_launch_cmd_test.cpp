// instance_launch through the real orvane-cmd, one process per command: the program's run ends with the game's, so
// its output must hold the game's `game:exited` every time, even for a game that ends at once.
#include "fake_game_version.hpp"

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

using InstanceLaunchCmd = cmd::FakeGameCmdTest;

} // namespace

TEST_F(InstanceLaunchCmd, EveryQuickLaunchReportsTheGamesExit)
{
    resolved_answer("version_install", R"({"mcVersion": "1.20.4"})");
    auto const instance
        = resolved<minecraft::CreatedInstance>("instance_create", R"({"name": "Quick", "mcVersion": "1.20.4"})")
              .instance;
    resolved_answer("instance_update",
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
