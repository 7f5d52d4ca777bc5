// The start of the real orvane-cmd on a data folder that other starts share at the same moment, or that holds an odd
// entry where one of its own folders belongs.
#include "bridge/command_error.hpp"
#include "bridge/records/servers.hpp"
#include "orvane_cmd_runner.hpp"

#include <orvane/core/paths.hpp>
#include <orvane/minecraft/instances.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace orvane;
using namespace orvane::launcher;
using launcher::testing::CmdOutput;
using launcher::testing::parse;
namespace fs = std::filesystem;

namespace {

// As many as a player's scripts or a second install start together: enough to meet every step of the start twice.
constexpr std::size_t starts_at_once = 15;

class StartCmd : public launcher::testing::OrvaneCmdTest {
protected:
    // Every run starts before any has ended; returns their outputs.
    std::vector<CmdOutput> at_once(std::size_t count, std::string const& name)
    {
        std::vector<CmdOutput> outputs(count);
        {
            std::vector<std::jthread> runs;
            for (auto& output : outputs)
                runs.emplace_back([&output, &name, this] { output = command(name, "{}"); });
        }
        return outputs;
    }
};

// Starts that met another start's hold on the database used to fail at once with "database is locked": on a fresh
// folder (one start creating the file and its tables while another checks it) and on one already in use.
TEST_F(StartCmd, ManyStartsAtOnceOnOneFolderAllSucceed)
{
    for (auto const* round : { "a fresh folder", "a folder in use" }) {
        SCOPED_TRACE(round);
        for (auto const& output : at_once(starts_at_once, "settings_get"))
            EXPECT_EQ(output.status, 0) << output.answer << output.errors;
    }
}

struct OddEntry {
    char const* label;
    void (*plant)(fs::path const& at);
};

constexpr OddEntry odd_entries[] = {
    { "a file", [](fs::path const& at) { std::ofstream(at) << "not a folder"; } },
    { "a dangling link", [](fs::path const& at) { fs::create_symlink(at.parent_path() / "gone", at); } },
};

// A file or a dangling link where one of the data folder's own folders belongs used to stop every command at the
// start. The start goes on; only what needs that folder fails.
TEST_F(StartCmd, AnOddEntryInPlaceOfAFolderStopsNoStart)
{
    for (auto const* folder :
         { "minecraft", "minecraft/versions", "minecraft/libraries", "minecraft/assets", "minecraft/assets/objects",
           "instances", "servers", "java", "logs", "backups", "cache" }) {
        for (auto const& [label, plant] : odd_entries) {
            SCOPED_TRACE(fmt::format("{} at {}", label, folder));
            fs::remove_all(m_data);
            fs::create_directories((m_data / folder).parent_path());
            plant(m_data / folder);
            auto const output = command("settings_get", "{}");
            EXPECT_EQ(output.status, 0) << output.answer << output.errors;
        }
    }
}

// A link at the launcher's own log turned every log line off, the console's too ("logging is off: Too many levels of
// symbolic links"). The launcher's own log takes the link's place, every line also reaches the console, and the file
// the link led to is left as it was.
TEST_F(StartCmd, ALinkAtTheLogIsReplacedAndTheLogStaysOn)
{
    auto const outside = m_dir.path() / "player-notes.txt";
    std::ofstream(outside) << "the player's";
    auto const log = core::DataLayout { m_data }.logs_dir() / "launcher.log";
    fs::create_directories(log.parent_path());
    fs::create_symlink(outside, log);

    auto const output = command("settings_get", "{}");
    EXPECT_EQ(output.status, 0) << output.answer << output.errors;
    EXPECT_FALSE(fs::is_symlink(log));
    std::ifstream written(log);
    std::string line;
    ASSERT_TRUE(std::getline(written, line)) << "nothing was logged";
    do
        EXPECT_NE(output.errors.find(line), std::string::npos) << line;
    while (std::getline(written, line));
    std::ifstream kept(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the player's");
}

// A folder at the launcher's own log turned every log line off, the console's too, with a message that did not say
// where ("logging is off: a folder or a device holds the log file's name"). The folder is left as it is, the
// message names it, and the console still shows the lines.
TEST_F(StartCmd, AFolderAtTheLogIsNamedAndTheConsoleKeepsTheLines)
{
    auto const log = core::DataLayout { m_data }.logs_dir() / "launcher.log";
    fs::create_directories(log / "inside");

    auto const output = command("settings_get", "{}");
    EXPECT_EQ(output.status, 0) << output.answer << output.errors;
    auto const named = fmt::format("the log file is off, lines go to the console only: invalid input: {} is a folder",
                                   log.string());
    EXPECT_NE(output.errors.find(named), std::string::npos) << output.errors;
    EXPECT_NE(output.errors.find("  INFO "), std::string::npos) << output.errors;
    EXPECT_TRUE(fs::is_directory(log / "inside"));
}

TEST_F(StartCmd, WithAnOddBackupsEntryOnlyTheBackupFailsAndItNamesTheFolder)
{
    for (auto const& [label, plant] : odd_entries) {
        SCOPED_TRACE(label);
        fs::remove_all(m_data);
        fs::create_directories(m_data);
        auto const backups = core::DataLayout { m_data }.backups_dir();
        plant(backups);

        (void)resolved<minecraft::CreatedInstance>("instance_create", R"({"name":"Kept","mcVersion":"1.21.4"})");
        EXPECT_EQ(resolved<std::vector<minecraft::Instance>>("instances_list", "{}").size(), 1U);
        auto const server = resolved<Server>("server_create",
                                             R"({"name":"World","mcVersion":"1.20.4","software":"vanilla"})");
        auto const world = m_data / "servers" / server.id / "world";
        fs::create_directories(world);
        std::ofstream(world / "level.dat") << "level";

        auto const failed = rejected("server_backup", fmt::format(R"({{"id":"{}"}})", server.id));
        EXPECT_NE(failed.message.find(backups.string()), std::string::npos) << failed.message;
        EXPECT_TRUE(fs::is_symlink(backups) || fs::is_regular_file(backups)) << "the odd entry was replaced";
    }
}

} // namespace
