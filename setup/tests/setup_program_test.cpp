// The setup program itself, with stand-ins for the programs it installs, run as a user would run it.
#include "entry/setup_entry.hpp"
#include "setup_test_home.hpp"

#include "file_text.hpp"

#include <orvane/core/process.hpp>
#include <orvane/core/text_lines.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <unistd.h>

namespace orvane::setup {
namespace {

namespace fs = std::filesystem;

// An exit code of -1 means that the program did not start, could not be waited for or ended
// without a code, as after a signal. No test expects it, so such a run fails the exit code check.
struct ProgramRun {
    int exit_code = -1;
    std::string output;
    std::string errors;
};

// One read may return less than the buffer holds, so the loop goes on until read gives 0, when
// every writer has closed the pipe, or a negative value on an error. Each piece is added with its
// length, so zero bytes are kept.
std::string read_all(int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t got = 0; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

class SetupProgram : public ::testing::Test {
protected:
    // Runs `program` (the setup under test unless given) with the test user's environment.
    ProgramRun run(std::vector<std::string> arguments, fs::path program = ORVANE_SETUP_UNDER_TEST)
    {
        core::ProcessSpec spec{ .program = std::move(program), .args = std::move(arguments) };
        // The variables go to the child process only. The test's own environment stays as it is,
        // which is why these tests do not call home.apply().
        for (auto const& [name, folder] : home.variables())
            spec.added_environment.emplace_back(name, folder.string());
        spec.stdout_mode = core::StdioMode::Pipe;
        spec.stderr_mode = core::StdioMode::Pipe;
        auto child = core::spawn_process(spec);
        if (!child)
            return {};
        core::UniqueFd const output = child->take_stdout();
        core::UniqueFd const errors = child->take_stderr();
        ProgramRun result;
        // Both are a few lines, far below what a pipe holds, so reading one after the other cannot stall.
        result.output = read_all(output.get());
        result.errors = read_all(errors.get());
        // Waiting comes after both pipes are read to their end, so the output is complete by the
        // time the exit code is taken.
        auto status = child->wait();
        result.exit_code = status && status->code ? *status->code : -1;
        return result;
    }

    // The log lines without their time stamps.
    [[nodiscard]] std::vector<std::string> log_lines() const
    {
        std::vector<std::string> lines;
        // The text needs a name of its own, because the lines are views into it and must not
        // outlive it.
        std::string const text = testing::file_text(home.log());
        for (std::string_view line : core::split_lines(text)) {
            // A line reads "[stamp] message". Skipping two characters from the closing bracket
            // drops the bracket and the space, which leaves the message alone.
            auto const close = line.find("] ");
            EXPECT_TRUE(line.starts_with('[') && close != std::string_view::npos) << line;
            lines.emplace_back(line.substr(close + 2));
        }
        return lines;
    }

    // A silent install that tests use as their starting point. It gives the folder back so that a
    // test can install and name it in one statement, and on failure it shows the log.
    fs::path install(fs::path const& folder)
    {
        ProgramRun const installed = run({ "--silent", "--dir", folder.string() });
        EXPECT_EQ(installed.exit_code, 0) << testing::file_text(home.log());
        return folder;
    }

    testing::SetupTestHome home;
};

TEST_F(SetupProgram, HelpAndVersionWinOverEveryOtherOption)
{
    std::string const usage(usage_text());
    // The cases below compare the output with usage_text() itself and would accept any wording.
    // The fixed length makes a change to the text show up here, and it has to be updated along
    // with the text.
    EXPECT_EQ(usage.size(), 704U);
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
    };
    // Help beats version in either order, and both win over --silent. The program adds one newline
    // after the usage text, while the version output ends in two.
    Case const cases[] = {
        { { "--help" }, usage + "\n" },
        { { "--silent", "-h" }, usage + "\n" },
        { { "--version", "--help" }, usage + "\n" },
        { { "--silent", "--version" }, "Orvane Launcher Setup 1.0.0\n\n" },
        { { "-V" }, "Orvane Launcher Setup 1.0.0\n\n" },
    };
    for (auto const& c : cases) {
        ProgramRun const result = run(c.arguments);
        EXPECT_EQ(result.exit_code, 0) << c.arguments.front();
        EXPECT_EQ(result.output, c.output) << c.arguments.front();
    }
    // Even with --silent among the arguments, neither an install nor a log may come of these runs.
    EXPECT_FALSE(fs::exists(home.local() / "Programs"));
    EXPECT_FALSE(fs::exists(home.log()));
}

TEST_F(SetupProgram, SilentArgumentsAreScannedInOrder)
{
    std::string const later = (home.root() / "later").string();
    struct Case {
        std::vector<std::string> arguments;
        int exit_code;
        std::string log_line;
    };
    // --dir takes the next argument whatever it looks like, so "--dir --launch" asks for a folder
    // named "--launch", which is not absolute. The folder is judged only after the scan: with
    // "--dir=" and "/somewhere" the unknown option is reported, not the empty folder. Options
    // match in exact letter case, and the -s beside "--Silent" is what makes that run silent. In
    // the last case the second --dir replaces the first.
    Case const cases[] = {
        { { "--silent", "--dir" }, 1, "error: --dir needs an install folder" },
        { { "--silent", "--dir", "--launch" }, 1,
          "error: Choose an absolute install folder, for example /home/you/Apps/Orvane Launcher." },
        { { "--silent", "--dir=" }, 1,
          "error: Choose an absolute install folder, for example /home/you/Apps/Orvane Launcher." },
        { { "--silent", "--dir=", "/somewhere" }, 1, "error: Unknown option: /somewhere" },
        { { "--silent", "--uninstall", "--bogus" }, 1, "error: Unknown option: --bogus" },
        { { "--Silent", "-s" }, 1, "error: Unknown option: --Silent" },
        { { "-s", "--dir=/nowhere/x", "--no-desktop", "--dir", later }, 0, "installed 1.0.0 Orvane Launcher into " + later },
    };
    for (auto const& c : cases) {
        ProgramRun const result = run(c.arguments);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.log_line;
        EXPECT_EQ(result.output, "") << c.log_line;
        auto const lines = log_lines();
        ASSERT_FALSE(lines.empty());
        // Only the last line is compared, since all cases share one home and its log.
        EXPECT_EQ(lines.back(), c.log_line);
        // A failure is told where the person who ran it looks, not only in a log in the temporary folder.
        EXPECT_EQ(result.errors, c.exit_code == 0 ? "" : c.log_line + "\n") << c.log_line;
    }
    // The folder from the first --dir must not be created when a later one replaces it.
    EXPECT_FALSE(fs::exists("/nowhere/x"));
    EXPECT_FALSE(fs::exists(home.desktop() / "Orvane Launcher.desktop"));
}

TEST_F(SetupProgram, SilentInstallGoesToTheDefaultFolderAndCopiesItselfAsTheUninstaller)
{
    ProgramRun const result = run({ "--silent" });
    fs::path const folder = home.local() / "Programs" / "Orvane Launcher";
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.output, "");
    // The whole log is compared, so a clean install writes this one line and no warning.
    EXPECT_EQ(log_lines(), std::vector<std::string>{ "installed 1.0.0 Orvane Launcher into " + folder.string() });
    // The uninstaller must be the same, byte for byte, as the program that ran the install.
    EXPECT_EQ(testing::file_text(folder / "uninstall"), testing::file_text(ORVANE_SETUP_UNDER_TEST));
}

TEST_F(SetupProgram, SilentUninstallFromTheInstalledCopyRemovesEverythingButTheData)
{
    fs::path const folder = install(home.root() / "Orvane Launcher");
    // The data folder is spelled without a space and lies outside the install folder, so removing
    // the programs must not touch it.
    fs::create_directories(home.local() / "OrvaneLauncher");
    std::ofstream(home.local() / "OrvaneLauncher" / "settings.json") << "{}";

    // The copy that runs lies inside the folder it has to remove. Linux allows the file of a
    // running program to be unlinked, and nothing here waits after the run, so the folder must be
    // gone by the time the program has ended.
    ProgramRun const result = run({ "--uninstall", "--silent" }, folder / "uninstall");

    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(log_lines().back(), "uninstalled from " + folder.string());
    EXPECT_FALSE(fs::exists(home.entry()));
    EXPECT_FALSE(fs::exists(home.desktop() / "Orvane Launcher.desktop"));
    EXPECT_FALSE(fs::exists(home.applications() / "Orvane Launcher.desktop"));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(home.local() / "OrvaneLauncher" / "settings.json"));
}

// Uninstalling took the player's worlds and notes with the folder: only what the install wrote goes, and the
// folder stays with a warning saying why.
TEST_F(SetupProgram, UninstallKeepsWhatTheUserPutIntoTheFolder)
{
    fs::path const folder = install(home.root() / "Orvane Launcher");
    fs::create_directories(folder / "my-worlds" / "world1");
    std::ofstream(folder / "my-worlds" / "world1" / "level.dat") << "world";
    std::ofstream(folder / "notes.txt") << "notes";

    // A folder that has to stay is a warning and not a failure, so the exit code is still 0.
    ProgramRun const result = run({ "--uninstall", "--silent" }, folder / "uninstall");

    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(testing::file_text(folder / "my-worlds" / "world1" / "level.dat"), "world");
    EXPECT_EQ(testing::file_text(folder / "notes.txt"), "notes");
    // A directory listing comes in no fixed order, so the names are compared as a set.
    std::set<std::string> left;
    for (auto const& entry : fs::directory_iterator(folder))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{ "my-worlds", "notes.txt" }));
    auto const lines = log_lines();
    ASSERT_GE(lines.size(), 2U);
    // The success line comes first and the warning after it. The warning names only what lies
    // directly in the folder: "my-worlds", but not the level.dat deep inside it.
    EXPECT_EQ(lines[lines.size() - 2], "uninstalled from " + folder.string());
    EXPECT_EQ(lines.back(),
              folder.string() + " was kept: it holds files the setup did not install (my-worlds, notes.txt)");
}

// Installed into a folder that is a link, the uninstall removed the link and left the programs behind.
TEST_F(SetupProgram, UninstallThroughALinkedFolderRemovesThePrograms)
{
    fs::path const real = home.root() / "disk" / "Orvane Launcher";
    fs::create_directories(real);
    fs::path const link = home.root() / "Orvane Launcher";
    fs::create_directory_symlink(real, link);
    install(link);
    // Proves that the install went through the link. Without it, the later check that the real
    // folder is gone would say little about the programs.
    ASSERT_TRUE(fs::exists(real / "orvane-launcher"));

    // The setup itself runs here, not the installed copy, so it has to find the folder from what
    // the install recorded.
    ProgramRun const result = run({ "--uninstall", "--silent" });

    EXPECT_EQ(result.exit_code, 0);
    EXPECT_FALSE(fs::exists(real));
    // A plain exists follows the link and would be false for one left dangling. symlink_status
    // looks at the link itself, so this shows that the link was removed too.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_TRUE(fs::exists(home.root() / "disk"));
    // The log names the folder as the user gave it, not the place the link led to.
    EXPECT_EQ(log_lines().back(), "uninstalled from " + link.string());
}

// The player's files in a folder that took an installed program's name: the uninstall said nothing was installed.
// It now removes the rest, keeps that folder and says why.
TEST_F(SetupProgram, AFolderUnderAnInstalledNameIsKeptAndNamed)
{
    fs::path const folder = install(home.root() / "Orvane Launcher");
    fs::path const taken = folder / "orvane-launcher";
    // The program file has to go first, because a folder cannot be created where a file already
    // has the name.
    fs::remove(taken);
    fs::create_directories(taken / "worlds");
    std::ofstream(taken / "worlds" / "level.dat") << "world";

    ProgramRun const result = run({ "--uninstall", "--silent" });

    EXPECT_EQ(result.exit_code, 0) << testing::file_text(home.log());
    EXPECT_EQ(testing::file_text(taken / "worlds" / "level.dat"), "world");
    std::set<std::string> left;
    for (auto const& entry : fs::directory_iterator(folder))
        left.insert(entry.path().filename().string());
    // The uninstaller and the manifest are gone, so one name that cannot be removed does not stop
    // the removal of the others.
    EXPECT_EQ(left, std::set<std::string>{ "orvane-launcher" });
    EXPECT_FALSE(fs::exists(home.entry()));
    auto const lines = log_lines();
    // Three lines are expected in this order: the success, the reason the launcher's name could
    // not be removed, and the reason the folder stayed.
    ASSERT_GE(lines.size(), 3U);
    EXPECT_EQ(lines[lines.size() - 3], "uninstalled from " + folder.string());
    EXPECT_EQ(lines[lines.size() - 2],
              "Could not remove " + taken.string() + ": it is a folder, not the file the setup installed");
    EXPECT_EQ(lines.back(),
              folder.string() + " was kept: it holds files the setup did not install (orvane-launcher)");
}

TEST_F(SetupProgram, UninstallWithNothingInstalledSaysSo)
{
    // Having nothing to uninstall is an error, unlike an uninstall that leaves something behind,
    // which ends with 0 and a warning.
    ProgramRun const result = run({ "--uninstall", "--silent" });
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(log_lines(), std::vector<std::string>{
        "error: Orvane Launcher is not installed for this user account (no install folder was found)." });
}

TEST_F(SetupProgram, ShortcutsThatCannotBeRemovedGiveOneJoinedWarning)
{
    fs::path const folder = install(home.root() / "Orvane Launcher");
    // A folder with something in it where each shortcut was: it cannot be unlinked.
    for (fs::path const& shortcut : { home.desktop() / "Orvane Launcher.desktop",
                                      home.applications() / "Orvane Launcher.desktop" }) {
        // The folder can take the name only after the real shortcut is gone. With something
        // inside, a plain removal of an empty directory fails as well.
        fs::remove(shortcut);
        fs::create_directories(shortcut / "inside");
    }

    ProgramRun const result = run({ "--uninstall", "--silent" });

    EXPECT_EQ(result.exit_code, 0);
    auto const lines = log_lines();
    ASSERT_GE(lines.size(), 2U);
    // Both failures share one line, joined by a middle dot, so the success line is the second from
    // the end. The text after each path is not compared.
    std::string const& warning = lines.back();
    std::string const desktop = "Could not remove " + (home.desktop() / "Orvane Launcher.desktop").string() + ": ";
    std::string const menu = "Could not remove " + (home.applications() / "Orvane Launcher.desktop").string() + ": ";
    EXPECT_TRUE(warning.starts_with(desktop)) << warning;
    EXPECT_NE(warning.find(" \u00b7 " + menu), std::string::npos) << warning;
    EXPECT_EQ(lines[lines.size() - 2], "uninstalled from " + folder.string());
    // Shortcuts that stay behind must not keep the programs from being removed.
    EXPECT_FALSE(fs::exists(folder));
}

// The log lies in a shared folder: a planted link is not followed and another user's file is not written.
TEST_F(SetupProgram, TheLogNeverWritesThroughALinkOrIntoAnotherUsersFile)
{
    fs::path const target = home.root() / "target.txt";
    std::ofstream(target) << "untouched";
    fs::create_symlink(target, home.log());
    // The unknown option makes the setup report an error, which it would normally log. The exit
    // code is 1 all the same, so a log that cannot be used does not change the outcome.
    EXPECT_EQ(run({ "--silent", "--bogus" }).exit_code, 1);
    EXPECT_EQ(testing::file_text(target), "untouched");

    // Removing a link deletes the link and not its target, so a real file can take its place.
    fs::remove(home.log());
    std::ofstream(home.log()) << "";
    // The link has been checked by this point, so without the right to change the owner only the
    // second half is skipped. As root, file permissions would not stop the write, so a log that
    // stays empty shows that the setup itself refused it.
    if (::chown(home.log().c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "only root can give the log to another user";
    EXPECT_EQ(run({ "--silent", "--bogus" }).exit_code, 1);
    EXPECT_EQ(testing::file_text(home.log()), "");
}

// A folder name that reads as shell code stays a name: only that folder goes.
TEST_F(SetupProgram, AFolderNameThatLooksLikeShellCodeIsDeletedAlone)
{
    // Inside a single-quoted shell command the quote would end the string, the semicolon would
    // start a second command on the home folder, and the # would hide the rest of the line.
    fs::path const parent = home.root() / "x'; rm -rf ~ #";
    fs::path const folder = install(parent / "Orvane Launcher");
    // The two files watch different mistakes: this one would go if the parent were deleted, the
    // one in the home folder if the name were run as a command.
    std::ofstream(parent / "neighbour.txt") << "stays";
    std::ofstream(home.home() / "precious.txt") << "stays";

    ProgramRun const result = run({ "--uninstall", "--silent" });

    EXPECT_EQ(result.exit_code, 0);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(testing::file_text(parent / "neighbour.txt"), "stays");
    EXPECT_EQ(testing::file_text(home.home() / "precious.txt"), "stays");
}

} // namespace
} // namespace orvane::setup
