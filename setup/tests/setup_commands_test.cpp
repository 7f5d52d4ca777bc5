/*
 * Sends named commands with JSON arguments to the setup's command handler and compares the JSON
 * that comes back. A fake host stands in for the window: it counts requests to end the setup and
 * answers the folder dialog with a value the test has set. The fixture builds the handler over a
 * small payload and a test home, so an install writes real files that the tests then look for. Two
 * tests need no fixture: one covers the choice between install and uninstall, the other the
 * window's settings and page files.
 */
#include "window/setup_commands.hpp"
#include "window/setup_window.hpp"
#include "setup_test_home.hpp"

#include "file_text.hpp"

#include <orvane/core/json.hpp>
#include <orvane/shell/assets.hpp>

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <future>

namespace orvane::setup {
namespace {

namespace fs = std::filesystem;

class FakeHost final : public SetupHost {
public:
    void end_setup() override { ++ended; }
    // Records what was asked and then calls done before returning, so the command gets its answer
    // on the calling thread without a real dialog.
    void choose_folder(std::string const& title, fs::path const& start, FolderChosen done) override
    {
        asked_title = title;
        asked_start = start;
        done(answer);
    }

    int ended = 0;
    // Empty stands for a dialog that was cancelled.
    std::optional<fs::path> answer;
    std::string asked_title;
    fs::path asked_start;
};

// The JSON is the command's result when resolved is true, and otherwise the error message as a
// JSON string.
struct Answer {
    bool resolved = false;
    std::string json;
};

class SetupCommandsTest : public ::testing::Test {
protected:
    void SetUp() override { home.apply(); }

    // Sends one command and waits for its answer, which may come from another thread.
    Answer send(std::string command, std::string args = "{}")
    {
        // The callback shares ownership of the promise, so the promise lives as long as the
        // callback does, whichever thread calls it. A promise takes one value only, so a second
        // reply to the same command would throw.
        auto promise = std::make_shared<std::promise<Answer>>();
        auto answer = promise->get_future();
        commands.handle(shell::Invocation{
            .command = std::move(command),
            .args_json = std::move(args),
            .reply = shell::Reply([promise](shell::Answer given) {
                promise->set_value({ given.outcome == shell::Outcome::Resolved, std::move(given.json_text) });
            }),
            .progress = {},
        });
        // Waits without a time limit, so a command that keeps its reply and never uses it would
        // hang the test.
        return answer.get();
    }

    // Uses the program's own JSON quoting, so expected paths and messages are escaped by the same
    // rules as the answers.
    static std::string quoted(std::string_view text)
    {
        std::string out;
        json::append_quoted(out, text);
        return out;
    }

    // The order of these members matters: they are built from top to bottom, and games, payload
    // and commands are each made from members above them.
    testing::SetupTestHome home;
    FakeHost host;
    std::string stand_in = testing::file_text(ORVANE_STAND_IN);
    std::array<PayloadFile, 2> games{ PayloadFile{ "voxmere-nova", stand_in }, PayloadFile{ "voxmere", stand_in } };
    Payload payload{ stand_in, games };
    SetupCommands commands{ host, payload, { "/opt/orvane-setup" } };
};

TEST(SetupMode, UninstallsWhenAskedOrWhenRunAsTheUninstaller)
{
    struct Case {
        std::vector<std::string> command_line;
        std::optional<fs::path> program;
        std::string_view mode;
    };
    // The option must match in exact letter case, while the program name is compared without
    // regard to case or extension: "UnInstall" and "uninstall.bin" count, "uninstaller" does not.
    // With no program path the mode stays "install", even if the first argument reads "uninstall".
    Case const cases[] = {
        { { "/opt/orvane-setup", "--uninstall" }, fs::path("/opt/orvane-setup"), "uninstall" },
        { { "/opt/orvane-setup", "--Uninstall" }, fs::path("/opt/orvane-setup"), "install" },
        { { "/apps/UnInstall" }, fs::path("/apps/UnInstall"), "uninstall" },
        { { "/apps/uninstall.bin" }, fs::path("/apps/uninstall.bin"), "uninstall" },
        { { "/apps/uninstaller" }, fs::path("/apps/uninstaller"), "install" },
        { { "uninstall" }, std::nullopt, "install" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(setup_mode(c.command_line, c.program), c.mode) << c.command_line.front();
}

TEST_F(SetupCommandsTest, SetupInfoProposesTheDefaultFolderOrTheRecordedOne)
{
    std::string const defaults = (home.local() / "Programs" / "Orvane Launcher").string();
    std::string const data = (home.local() / "OrvaneLauncher").string();
    Answer fresh = send("setup_info");
    EXPECT_TRUE(fresh.resolved);
    EXPECT_EQ(fresh.json, R"({"version":"1.0.0","defaultDir":)" + quoted(defaults) + R"(,"installed":null,"userDataDir":)"
                              + quoted(data) + R"(,"mode":"install","payloadReady":true})");

    fs::path const folder = home.root() / "apps" / "Orvane Launcher";
    fs::create_directories(folder);
    // Without a launcher in the folder the entry would not count as an installation.
    std::ofstream(folder / "orvane-launcher") << "x";
    fs::create_directories(home.entry().parent_path());
    std::ofstream(home.entry()) << R"({"InstallLocation": )" << quoted(folder.string()) << "}";
    Answer recorded = send("setup_info");
    // The recorded folder now appears twice, as the proposed folder and as the installed one. The
    // entry holds no version, so "unknown" is reported.
    EXPECT_EQ(recorded.json, R"({"version":"1.0.0","defaultDir":)" + quoted(folder.string()) + R"(,"installed":{"dir":)"
                                 + quoted(folder.string()) + R"(,"version":"unknown"},"userDataDir":)" + quoted(data)
                                 + R"(,"mode":"install","payloadReady":true})");
}

TEST_F(SetupCommandsTest, RefusesUnreadableArgumentsBeforeRunning)
{
    struct Case {
        std::string command;
        std::string args;
        std::string message;
    };
    // The messages name `options` as the bad argument even when the fault is a field inside it,
    // such as a missing `dir`. The last two cases have readable arguments but fail for other
    // reasons: nothing is installed yet, and the command does not exist.
    Case const cases[] = {
        { "install", R"({"options":{"desktopShortcut":true}})",
          "invalid args `options` for command `install`: missing field `dir`" },
        { "install", R"({})", "invalid args `options` for command `install`: missing field `options`" },
        { "install", R"({"options":{"dir":"/a","dir":"/b"}})",
          "invalid args `options` for command `install`: duplicate field `dir`" },
        { "install", R"({"options":{"dir":"/a","launchAfter":"yes"}})",
          "invalid args `options` for command `install`: invalid type: string \"yes\", expected a boolean" },
        { "pick_folder", R"({})", "invalid args `current` for command `pick_folder`: missing field `current`" },
        { "launch_launcher", "{}", "Orvane Launcher is not installed in this account." },
        { "setup_exit", "{}", "Command setup_exit not found" },
    };
    for (auto const& c : cases) {
        Answer const answer = send(c.command, c.args);
        EXPECT_FALSE(answer.resolved) << c.message;
        EXPECT_EQ(answer.json, quoted(c.message));
    }
    // The refused launch must leave the setup open, since ending it belongs to a launch that
    // worked.
    EXPECT_EQ(host.ended, 0);
    EXPECT_FALSE(fs::exists(home.local() / "Programs"));
}

TEST_F(SetupCommandsTest, InstallsWithTheDefaultsThenLaunchesAndEnds)
{
    fs::path const folder = home.root() / "Orvane Launcher";
    // Only the folder is given. The checks below show the defaults for the rest: both shortcuts
    // are made and the launcher is not started.
    Answer const installed = send("install", R"({"options":{"dir":)" + quoted(folder.string()) + "}}");
    ASSERT_TRUE(installed.resolved) << installed.json;
    EXPECT_EQ(installed.json, R"({"dir":)" + quoted(folder.string()) + R"(,"version":"1.0.0","launched":false,"warnings":[]})");
    EXPECT_TRUE(fs::exists(home.desktop() / "Orvane Launcher.desktop"));
    EXPECT_TRUE(fs::exists(home.applications() / "Orvane Launcher.desktop"));
    EXPECT_EQ(host.ended, 0);

    // The command takes no folder, so it depends on the install above. Only after this launch is
    // the host told to end.
    Answer const launched = send("launch_launcher");
    EXPECT_TRUE(launched.resolved);
    EXPECT_EQ(launched.json, "null");
    EXPECT_EQ(host.ended, 1);
}

TEST_F(SetupCommandsTest, PicksAFolderOrNothing)
{
    host.answer = fs::path("/home/you/Games");
    Answer const chosen = send("pick_folder", R"({"current":")" + home.root().string() + R"("})");
    EXPECT_EQ(chosen.json, R"("/home/you/Games")");
    EXPECT_EQ(host.asked_title, "Choose where to install Orvane Launcher");
    EXPECT_EQ(host.asked_start, home.root());

    host.answer.reset();
    // A start folder that does not exist is not passed on: the dialog gets an empty path.
    // Cancelling gives null and not an error.
    Answer const cancelled = send("pick_folder", R"({"current":"/no/such/folder"})");
    EXPECT_EQ(cancelled.json, "null");
    EXPECT_EQ(host.asked_start, fs::path());
}

TEST_F(SetupCommandsTest, CloseEndsTheSetup)
{
    EXPECT_EQ(send("close_setup").json, "null");
    EXPECT_EQ(host.ended, 1);
}

TEST(SetupWindowConfig, ServesItsFourFilesUnderItsOwnPolicy)
{
    auto const config = setup_shell_config("/tmp/unused");
    // Under this policy the page may use inline styles and data images, but its scripts must come
    // from its own files, because inline script is blocked.
    EXPECT_EQ(config.content_policy,
              "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src 'self'");
    EXPECT_TRUE(config.unknown_paths_serve_page);
    EXPECT_EQ(config.window.width, 640);
    EXPECT_EQ(config.window.height, 580);
    EXPECT_FALSE(config.window.resizable);
    // Only the asset list is passed here, not the setting that serves the page for unknown paths,
    // so each file must really be in the list.
    for (char const* path : { "/index.html", "/styles.css", "/app.js", "/logo.png" })
        EXPECT_TRUE(shell::serve_asset(config.assets, path).has_value()) << path;
}

} // namespace
} // namespace orvane::setup
