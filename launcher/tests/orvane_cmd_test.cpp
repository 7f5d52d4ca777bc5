// orvane-cmd end to end: the real program on a temporary data folder, with a fake xdg-open first in PATH.
#include "bridge/command_error.hpp"
#include "orvane_cmd_runner.hpp"
#include "bridge/records/settings.hpp"
#include "bridge/records/system.hpp"
#include "state/system_cache.hpp"
#include "temp_dir.hpp"

#include <orvane/db/activity.hpp>
#include <orvane/db/database.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using namespace orvane;
using namespace orvane::launcher;
using launcher::testing::CmdOutput;
using launcher::testing::parse;
using launcher::testing::run_orvane_cmd;
namespace fs = std::filesystem;

namespace {

class OrvaneCmd : public ::testing::Test {
protected:
    OrvaneCmd()
    {
        fs::create_directories(m_bin);
        // Records its arguments, one per line, and succeeds, as xdg-open does once the file browser is up.
        std::ofstream(m_bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/argv\"\n";
        // A file made by ofstream has no execute bit, so without this the search through PATH
        // would pass over the script and go on to a real xdg-open. The temporary stream has
        // already closed the file by now.
        fs::permissions(m_bin / "xdg-open", fs::perms::owner_all);
    }

    CmdOutput run(std::vector<std::string> args)
    {
        // The test's own PATH stays behind the fake folder because the script itself needs
        // `dirname`. getenv returns null when PATH is unset, hence the fallback.
        char const* path = std::getenv("PATH");
        return run_orvane_cmd(std::move(args),
                              {
                                  { "PATH", fmt::format("{}:{}", m_bin.string(), path ? path : "/usr/bin:/bin") },
                                  { "XDG_CONFIG_HOME", (m_dir.path() / "config").string() },
                              });
    }

    CmdOutput command(std::string name, std::string arguments)
    {
        return run({ "--data", m_data.string(), std::move(name), std::move(arguments) });
    }

    // The script appends, so the text holds the arguments of each opener call so far, in call
    // order. If the opener was not called the file does not exist and the result is an empty
    // string.
    std::string recorded_argv()
    {
        std::ifstream in(m_bin / "argv", std::ios::binary);
        return { std::istreambuf_iterator<char>(in), {} };
    }

    // Must stay declared before `m_data` and `m_bin`: members are initialised in declaration order
    // and both paths are built from this one.
    orvane::testing::TempDir m_dir;
    fs::path m_data = m_dir.path() / "data";
    fs::path m_bin = m_dir.path() / "bin";
};

} // namespace

TEST_F(OrvaneCmd, SystemInfoAndSettingsRoundTrip)
{
    // A cached machine, so the answer does not depend on probing this one.
    core::DataLayout const layout { m_data };
    ASSERT_TRUE(core::ensure_data_dirs(layout));
    HardwareInfo hardware { "Debian GNU/Linux", "12", "x86_64", "Test CPU", 4, 8, 8192, 4096, std::nullopt };
    system_cache_store(layout, hardware, {});

    auto const info = command("system_info", "{}");
    EXPECT_EQ(info.status, 0);
    auto const system = parse<SystemInfo>(info.answer);
    EXPECT_EQ(system.data_dir, m_data.string());
    EXPECT_EQ(system.hardware, hardware);
    EXPECT_EQ(system.recommended_memory_mb, 3328U);
    // `rest` is what follows the first line of standard output, so this command must print its
    // answer and no event lines.
    EXPECT_EQ(info.rest, "");

    EXPECT_EQ(parse<core::Settings>(command("settings_get", "{}").answer), core::default_settings());

    // Only one setting is sent, and its value is too low. The save still succeeds: 100 is raised
    // to 512, and the single warning names the field by its JSON key.
    auto const save = command("settings_save", R"({"settings":{"defaultMemoryMb":100}})");
    EXPECT_EQ(save.status, 0);
    auto const saved = parse<SettingsSaved>(save.answer);
    EXPECT_EQ(saved.settings.default_memory_mb, 512U);
    ASSERT_EQ(saved.warnings.size(), 1U);
    EXPECT_EQ(saved.warnings[0].field, "defaultMemoryMb");
    // A new process reads what the last one stored.
    EXPECT_EQ(parse<core::Settings>(command("settings_get", "{}").answer).default_memory_mb, 512U);
}

TEST_F(OrvaneCmd, ActivityRecentKeepsToItsLimits)
{
    {
        // The inner block closes this process's database before orvane-cmd opens the same file.
        ASSERT_TRUE(core::ensure_data_dirs(core::DataLayout { m_data }));
        auto database = db::Database::open(core::DataLayout { m_data }.database_path());
        ASSERT_TRUE(database);
        // 520 rows exceed both the default of 50 and the cap of 500, so each limit really cuts
        // something off. The rows share one timestamp, so it cannot decide which is newest.
        for (int i = 0; i < 520; ++i)
            database->insert_activity("2026-01-01T00:00:00Z", "info", "install", fmt::format("row {}", i),
                                      std::nullopt);
    }
    EXPECT_EQ(parse<std::vector<db::ActivityEntry>>(command("activity_recent", "{}").answer).size(), 50U);
    auto const capped = parse<std::vector<db::ActivityEntry>>(command("activity_recent", R"({"limit":10000})").answer);
    ASSERT_EQ(capped.size(), 500U);
    // Rows are numbered from 0, so "row 519" is the last one inserted: the newest entry comes
    // first, and the cap drops the oldest 20.
    EXPECT_EQ(capped.front().message, "row 519");
}

TEST_F(OrvaneCmd, OpenFolderHandsOnlyFoldersInsideToTheOpener)
{
    ASSERT_TRUE(core::ensure_data_dirs(core::DataLayout { m_data }));
    std::ofstream(m_data / "logs" / "launcher-notes.txt") << "x";

    EXPECT_EQ(command("open_folder", fmt::format(R"({{"path":"{}"}})", m_data.string())).answer, "null");

    // In the format string doubled braces print as single ones, giving `{"path":"<data>/../x"}`.
    // The error must quote the path as it was sent, with the `..` still in it.
    auto const escape = command("open_folder", fmt::format(R"({{"path":"{}/../x"}})", m_data.string()));
    EXPECT_EQ(escape.status, 1);
    auto const error = parse<CommandError>(escape.answer);
    EXPECT_EQ(error.code, "path_traversal");
    EXPECT_EQ(error.message, fmt::format("path escapes its managed directory: {}/../x", m_data.string()));

    auto const file = command("open_folder", fmt::format(R"({{"path":"{}/logs/launcher-notes.txt"}})", m_data.string()));
    EXPECT_EQ(file.status, 0);
    auto const real = fs::canonical(m_data);
    // Two lines for three requests: the data folder itself, then the folder that holds the text
    // file. The rejected path left no line. The expected paths are canonical because the opener
    // receives resolved ones, which differ if the temporary folder lies behind a link.
    EXPECT_EQ(recorded_argv(), fmt::format("{}\n{}\n", real.string(), (real / "logs").string()));
}

TEST_F(OrvaneCmd, ExitStatusTellsRejectionsFromUsageErrors)
{
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // A known command that refuses its arguments ends with 1. An unknown command, a missing
    // command and a missing `--data` end with 2. The cases use `run` because `command` would
    // always supply `--data` and both arguments.
    for (auto const& [args, status] : {
             Case { { "--data", m_data.string(), "activity_recent", R"({"limit":-1})" }, 1 },
             Case { { "--data", m_data.string(), "no_such_command", "{}" }, 2 },
             Case { { "--data", m_data.string() }, 2 },
             Case { { "settings_get" }, 2 },
         }) {
        SCOPED_TRACE(fmt::format("{}", fmt::join(args, " ")));
        EXPECT_EQ(run(args).status, status);
    }
}
