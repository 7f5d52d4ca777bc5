#include "engine/install_engine.hpp"
#include "engine/manifest.hpp"
#include "engine/setup_files.hpp"
#include "setup_test_home.hpp"

#include "file_text.hpp"

#include <orvane/core/process.hpp>
#include <orvane/core/std_regex.hpp>

#include <glib.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <set>

namespace orvane::setup {
namespace {

namespace fs = std::filesystem;

// The payload is built from stand_in and games, so both are filled before it. They are also
// declared before it and therefore destroyed after it, which matters if the payload merely refers
// to them; keep that order.
class InstallEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        home.apply();
        stand_in = testing::file_text(ORVANE_STAND_IN);
        ASSERT_FALSE(stand_in.empty());
        games = { PayloadFile{ "voxmere-nova", stand_in }, PayloadFile{ "voxmere", stand_in } };
        payload = Payload{ stand_in, games };
    }

    // The names directly inside the folder, without descending. Comparing the whole set catches an
    // extra file, such as a forgotten temporary one, as well as a missing one.
    [[nodiscard]] std::set<std::string> listing(fs::path const& folder) const
    {
        std::set<std::string> names;
        for (auto const& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    testing::SetupTestHome home;
    std::string stand_in;
    std::array<PayloadFile, 2> games;
    Payload payload;
};

// Runs a program and waits for it; argv must hold at least the program. A failed start, a failed
// wait and an end without an exit code all give -1, so comparing with 0 passes only after a
// normal, successful exit.
int run_to_end(std::vector<std::string> argv)
{
    core::ProcessSpec spec{ .program = argv.front(), .args = { argv.begin() + 1, argv.end() } };
    auto child = core::spawn_process(spec);
    if (!child)
        return -1;
    auto status = child->wait();
    return status && status->code ? *status->code : -1;
}

TEST_F(InstallEngine, InstallsProgramsManifestShortcutsAndEntry)
{
    fs::path const folder = home.root() / "Apps" / "Orvane Launcher";
    // Blanks and a tab surround the folder on purpose: the report must name it without them.
    auto report = install_to({ .dir = "  " + folder.string() + "\t " }, payload);

    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->dir, folder.string());
    EXPECT_EQ(report->version, "1.0.0");
    EXPECT_FALSE(report->launched);
    EXPECT_TRUE(report->warnings.empty());
    EXPECT_EQ(listing(folder),
              (std::set<std::string>{ "install.json", "orvane-launcher", "uninstall", "voxmere", "voxmere-nova" }));
    // The permissions are compared whole, so a missing execute bit and an extra write bit both
    // fail.
    for (char const* program : { "orvane-launcher", "voxmere-nova", "voxmere", "uninstall" })
        EXPECT_EQ(fs::status(folder / program).permissions(), static_cast<fs::perms>(0755)) << program;
    EXPECT_EQ(testing::file_text(folder / "voxmere"), stand_in);
    // regex_match has to cover the whole file, so nothing may follow the closing brace. The
    // install time is the one part that varies, and it must be a positive number without a leading
    // zero. The file list follows the writing order, with the manifest naming itself last.
    EXPECT_TRUE(std::regex_match(testing::file_text(folder / "install.json"),
                                 std::regex(R"(\{\n  "schema": 1,\n  "product": "Orvane Launcher",\n  "version": "1.0.0",\n)"
                                            R"(  "installer": "orvane-setup",\n  "installedAt": [1-9][0-9]*,\n)"
                                            R"(  "files": \[\n    "orvane-launcher",\n    "voxmere-nova",\n    "voxmere",\n)"
                                            R"(    "uninstall",\n    "install.json"\n  \]\n\})")));
    for (fs::path const& shortcut : { home.desktop() / "Orvane Launcher.desktop",
                                      home.applications() / "Orvane Launcher.desktop" }) {
        ASSERT_TRUE(fs::is_regular_file(shortcut)) << shortcut;
        EXPECT_EQ(run_to_end({ ORVANE_DESKTOP_FILE_VALIDATE, shortcut.string() }), 0) << shortcut;
    }
    auto const location = read_install_location();
    ASSERT_TRUE(location.has_value());
    EXPECT_EQ(location->folder, folder);
}

// The menu reads Exec through its own quoting rules: a folder name with shell characters must come back whole.
TEST_F(InstallEngine, ShortcutStartsTheLauncherWhateverTheFolderName)
{
    fs::path const folder = home.root() / "My $HOME `id` 100% \\ 'Apps'" / "Orvane Launcher";
    auto report = install_to({ .dir = folder.string(), .desktopShortcut = false }, payload);
    ASSERT_TRUE(report) << report.error();
    fs::path const shortcut = home.applications() / "Orvane Launcher.desktop";
    EXPECT_EQ(run_to_end({ ORVANE_DESKTOP_FILE_VALIDATE, shortcut.string() }), 0);

    // Undoes the layers of Exec in the order a menu does: the key file's own escapes, then the
    // shell-like quoting, then the doubled percent signs. Path is a plain string, so only the
    // first layer applies to it.
    GKeyFile* file = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(file, shortcut.c_str(), G_KEY_FILE_NONE, nullptr));
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    gchar* working = g_key_file_get_string(file, "Desktop Entry", "Path", nullptr);
    gchar** argv = nullptr;
    ASSERT_TRUE(g_shell_parse_argv(exec, nullptr, &argv, nullptr)) << exec;
    ASSERT_NE(argv[0], nullptr);
    // The command must be a single word: a space in the folder name that was not quoted would
    // split it and leave a second argument.
    EXPECT_EQ(argv[1], nullptr);
    // The launcher expands "%%" to "%" after splitting the arguments.
    std::string program = argv[0];
    // Searching on from at + 1 steps past the percent sign that was kept, so each pair becomes
    // one: "100%%" gives "100%", and "%%%%" gives "%%" rather than "%".
    for (std::size_t at = program.find("%%"); at != std::string::npos; at = program.find("%%", at + 1))
        program.erase(at, 1);
    EXPECT_EQ(program, (folder / "orvane-launcher").string());
    EXPECT_EQ(std::string(working), folder.string());
    g_strfreev(argv);
    g_free(working);
    g_free(exec);
    g_key_file_free(file);
}

// The second install meets a folder that is not empty, and it is accepted because an installation
// is already there. The third goes elsewhere, and since a single location is recorded, it now
// names the second folder.
TEST_F(InstallEngine, ReinstallKeepsOtherFilesAndASecondFolderTakesTheEntry)
{
    fs::path const first = home.root() / "first" / "Orvane Launcher";
    fs::path const second = home.root() / "second";
    ASSERT_TRUE(install_to({ .dir = first.string() }, payload));
    std::ofstream(first / "notes.txt") << "mine";
    ASSERT_TRUE(install_to({ .dir = first.string() }, payload));
    EXPECT_EQ(testing::file_text(first / "notes.txt"), "mine");

    ASSERT_TRUE(install_to({ .dir = second.string() }, payload));
    auto const location = read_install_location();
    ASSERT_TRUE(location.has_value());
    EXPECT_EQ(location->folder, second);
}

TEST_F(InstallEngine, RefusesAForeignFolderAndARunningProgramBeforeWritingAnything)
{
    fs::path const foreign = home.root() / "Documents";
    fs::create_directories(foreign);
    std::ofstream(foreign / "thesis.txt") << "years of work";
    auto refused = install_to({ .dir = foreign.string() }, payload);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Choose an empty folder or an existing Orvane Launcher installation.");
    // The refusal must come before the first write, so the user's file is still the only entry.
    EXPECT_EQ(listing(foreign), std::set<std::string>{ "thesis.txt" });

    fs::path const folder = home.root() / "Orvane Launcher";
    ASSERT_TRUE(install_to({ .dir = folder.string() }, payload));
    // Taken before the refused install, so that both the file names and the manifest's text can be
    // compared afterwards.
    std::string const manifest = testing::file_text(folder / "install.json");
    auto const before = listing(folder);
    // Runs a game rather than the launcher, which shows that the check covers the payload's games
    // too. The added variable is there to have the game still running when install_to is called.
    core::ProcessSpec spec{ .program = folder / "voxmere", .args = {} };
    spec.added_environment = { { "ORVANE_STAND_IN_STAY", "1" } };
    auto game = core::spawn_process(spec);
    ASSERT_TRUE(game);

    auto running = install_to({ .dir = folder.string() }, payload);

    (void)game->kill();
    (void)game->wait();
    // Asserted only after the game was killed and waited for: a failing ASSERT leaves the test at
    // once and would otherwise leave the process behind.
    ASSERT_FALSE(running);
    EXPECT_EQ(running.error(), "Orvane Launcher is running. Quit it completely, then run the setup again.");
    EXPECT_EQ(listing(folder), before);
    EXPECT_EQ(testing::file_text(folder / "install.json"), manifest);
}

TEST_F(InstallEngine, OptionalStepsOnlyWarn)
{
    // A file where the applications folder belongs: the menu entry cannot be made.
    fs::remove(home.applications());
    std::ofstream(home.applications()) << "in the way";
    fs::path const folder = home.root() / "Orvane Launcher";

    auto report = install_to({ .dir = folder.string(), .launchAfter = true }, payload);

    ASSERT_TRUE(report) << report.error();
    ASSERT_EQ(report->warnings.size(), 1U);
    // Only the start is compared, because the system's own error text follows it.
    EXPECT_TRUE(report->warnings[0].starts_with("Could not create " + home.applications().string() + ": "))
        << report->warnings[0];
    // The desktop shortcut is still made and the launcher still started, so the failed menu entry
    // stops neither.
    EXPECT_TRUE(fs::exists(home.desktop() / "Orvane Launcher.desktop"));
    EXPECT_TRUE(report->launched);

    // Another folder: the launcher just started may still run from the first.
    auto silent = install_to({ .dir = (home.root() / "quiet").string(), .desktopShortcut = false,
                               .startMenuShortcut = false },
                             payload);
    ASSERT_TRUE(silent);
    // The applications folder is still blocked, but with both shortcuts turned off nothing tries
    // to use it, hence no warning.
    EXPECT_TRUE(silent->warnings.empty());
}

TEST_F(InstallEngine, ALauncherThatCannotStartIsAWarning)
{
    // The launcher has no bytes. It can be written like any other file, but the system cannot
    // execute an empty one, so only the start fails.
    Payload const broken{ "", games };
    auto report = install_to({ .dir = (home.root() / "Orvane Launcher").string(), .desktopShortcut = false,
                               .startMenuShortcut = false, .launchAfter = true },
                             broken);
    ASSERT_TRUE(report) << report.error();
    EXPECT_FALSE(report->launched);
    ASSERT_EQ(report->warnings.size(), 1U);
    EXPECT_TRUE(report->warnings[0].starts_with("Orvane Launcher is installed but could not start: "))
        << report->warnings[0];
}

TEST(WriteFileReplacing, LeavesNoTemporaryFileWhenTheTargetCannotBeReplaced)
{
    testing::TempDir temp;
    fs::path const target = temp.path() / "orvane-launcher";
    fs::create_directories(target / "inside"); // A folder in the way: the rename fails.
    auto written = write_file_replacing(target, "bytes", FileKind::Program);
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().starts_with("Could not replace " + target.string() + ": ")) << written.error();
    EXPECT_TRUE(written.error().ends_with(". Quit Orvane Launcher and try again.")) << written.error();
    // The one entry left is the folder in the way; a temporary sibling left behind would make it
    // two.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
}

} // namespace
} // namespace orvane::setup
