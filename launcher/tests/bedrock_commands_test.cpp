/*
 * Drives the Bedrock commands through a dispatcher inside a temporary folder laid out like a
 * Windows machine. Shell scripts planted as powershell.exe and explorer.exe play the system
 * programs, so the tests choose what detection prints, how it ends and what a launch receives.
 * World and pack folders are planted under the Roaming and Local folders, and the scan must list
 * them whether or not detection works. Launching depends on a successful detection, opening
 * depends on the folder being in a scan, and importing depends on the file the picker answers
 * with. The fixture keeps the environment, the opener and the picker where a test can change or
 * read them.
 */
#include "commands/bedrock/bedrock_commands.hpp"
#include "command_calls.hpp"
#include "recording_opener.hpp"
#include "file_text.hpp"
#include "recording_sink.hpp"
#include "state_fixture.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace orvane;
using namespace orvane::launcher;
using orvane::testing::file_text;
using orvane::testing::write_text;
namespace fs = std::filesystem;

namespace {

// Turns the body into an executable /bin/sh script. The permissions call comes after the write
// because a newly written file is not executable, and starting it would fail.
void write_program(fs::path const& file, std::string_view body)
{
    write_text(file, fmt::format("#!/bin/sh\n{}\n", body));
    fs::permissions(file, fs::perms::owner_all);
}

// Goes through the JSON writer, so quotes or backslashes in a path are escaped and not pasted raw
// into the command's arguments.
std::string path_argument(fs::path const& path)
{
    return json::write(json::Value::object({ json::Member { "path", {}, json::Value::string(path.string()) } }));
}

// A world folder with its level.dat and, when given, its levelname.txt.
fs::path plant_world(fs::path const& mojang, std::string_view folder, std::optional<std::string> level_name)
{
    auto const world = mojang / "minecraftWorlds" / folder;
    write_text(world / "level.dat", "level");
    // Without a name the file is not created at all, which differs from an existing file with
    // blank text; the folder scan test covers both.
    if (level_name)
        write_text(world / "levelname.txt", *level_name);
    return world;
}

// Answers file dialogs from a queue, then as a person closing them.
class QueuedPicker final : public FilePicker {
public:
    Result<std::optional<fs::path>> pick_file(FilePickRequest const& request) override
    {
        // Commands run on a runtime with worker threads, so the queue and the record are changed
        // under the lock. The tests fill answers before sending a command and read requests after
        // the answers have come back.
        std::lock_guard const lock(m_mutex);
        requests.push_back(request);
        // An empty queue gives a successful result holding no path, which is a dismissed dialog
        // and not a failure.
        if (answers.empty())
            return std::optional<fs::path>();
        auto answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }

    // An entry can be a path, a dismissed dialog or a failed request; each call to pick_file uses
    // up one, front first.
    std::deque<Result<std::optional<fs::path>>> answers;
    std::vector<FilePickRequest> requests;

private:
    std::mutex m_mutex;
};

class BedrockCommands : public launcher::testing::StateFixture, public launcher::testing::CommandCalls {
    CommandDispatcher& command_dispatcher() override { return dispatcher; }

protected:
    void SetUp() override
    {
        state = build();
        // A failed assertion returns from SetUp here, so commands are not registered around a null
        // state.
        ASSERT_TRUE(state);
        register_commands();
    }

    // Registers the bodies again with the fixture's current limit; the new ones replace the old.
    void register_commands()
    {
        BedrockOptions options;
        // The lambda reads the fixture's environment when it is called, so a test may change it
        // after registration. The limit below is copied as a value, so changing it takes effect
        // only after another call to register_commands.
        options.environment = [this] { return environment; };
        options.detection_limit = detection_limit;
        register_bedrock_commands(dispatcher, state, { opener, picker, options });
    }

    fs::path powershell() const
    {
        // Dereferences system_root, so a test that has reset it must not call this.
        return *environment.system_root / "System32/WindowsPowerShell/v1.0/powershell.exe";
    }
    fs::path user_mojang() const
    {
        return *environment.app_data / "Minecraft Bedrock/Users/1234/games/com.mojang";
    }

    void answer_detection(std::string_view output, int status)
    {
        // The script first saves its arguments, one per line, beside itself, then prints the given
        // text and exits with the given status. The text is used as a printf format inside single
        // quotes: a written \r or \n becomes a real control character, while a percent sign or a
        // single quote would break the script.
        write_program(powershell(), fmt::format("printf '%s\\n' \"$@\" > \"$0.args\"\nprintf '{}'\nexit {}", output, status));
    }

    BedrockScan scan() { return resolved<BedrockScan>("bedrock_scan", "{}"); }

    // Member order matters from here on: sink precedes events, and events and command_runtime
    // precede dispatcher, because each is handed to a later constructor. Destruction runs
    // backwards, so the dispatcher goes before the things it was given.
    BedrockEnvironment environment { m_dir.path() / "Windows", m_dir.path() / "Roaming", m_dir.path() / "Local" };
    std::chrono::milliseconds detection_limit { 12'000 };
    std::shared_ptr<launcher::testing::RecordingOpener> opener = std::make_shared<launcher::testing::RecordingOpener>();
    std::shared_ptr<QueuedPicker> picker = std::make_shared<QueuedPicker>();
    launcher::testing::NullSink sink;
    EventEmitter events { sink };
    core::TaskRuntime command_runtime { core::RuntimeOptions { .worker_threads = 2 } };
    CommandDispatcher dispatcher { command_runtime, events };
    std::shared_ptr<AppState> state;
};

TEST_F(BedrockCommands, ScanReportsWhatTheStartMenuQueryFound)
{
    struct Case {
        std::string_view output;
        int status;
        bool installed;
        std::optional<std::string> error;
    };
    // The first row also needs carriage returns and surrounding spaces trimmed off. The third
    // holds three near misses, a space inside the id, nothing after the exclamation mark and a
    // lowercase family name, and none counts as installed. The last prints a valid id but exits
    // with 3, so the output is ignored and the status is reported.
    Case const cases[] = {
        // Another family matches the query's pattern first; only ours counts.
        { "Microsoft.MinecraftEducationEdition_8wekyb3d8bbwe!App\\r\\n  Microsoft.MinecraftWindows_8wekyb3d8bbwe!Game.1 \\r\\n", 0, true, std::nullopt },
        { "Microsoft.MinecraftUWP_8wekyb3d8bbwe!App\\n", 0, true, std::nullopt },
        { "Microsoft.MinecraftUWP_8wekyb3d8bbwe!Ap p\\nMicrosoft.MinecraftUWP_8wekyb3d8bbwe!\\nmicrosoft.minecraftuwp_8wekyb3d8bbwe!App\\n", 0, false, std::nullopt },
        { "", 0, false, std::nullopt },
        { "Microsoft.MinecraftUWP_8wekyb3d8bbwe!App\\n", 3, false, "Windows app detection failed (exit code: 3)." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.output);
        answer_detection(c.output, c.status);
        auto const found = scan();
        EXPECT_TRUE(found.supported);
        EXPECT_EQ(found.installed, c.installed);
        EXPECT_EQ(found.detection_error, c.error);
        EXPECT_TRUE(found.folders.empty());
    }
    // Each run overwrites this file, so it shows the last scan of the loop. One argument per line
    // proves that the query arrives as a single argument after -Command, not split at its spaces.
    EXPECT_EQ(file_text(powershell().string() + ".args"),
              "-NoProfile\n-NonInteractive\n-Command\n$ErrorActionPreference = 'Stop'; Get-StartApps | Where-Object { "
              "$_.AppID -like 'Microsoft.Minecraft*_8wekyb3d8bbwe!*' } | ForEach-Object { $_.AppID }\n");

    // Ended by a signal, it has no exit code to name.
    write_program(powershell(), "kill -9 $$");
    EXPECT_EQ(scan().detection_error, "Windows app detection failed (signal: 9).");
}

TEST_F(BedrockCommands, AQueryThatHangsIsEndedAtTheLimitAndTheFoldersStillShow)
{
    // Far below the 12 seconds the fixture starts with, so the test ends quickly; the bodies must
    // be registered again to pick it up.
    detection_limit = std::chrono::milliseconds(300);
    register_commands();
    // With exec the sleeper replaces the shell, so the process that is started is the one that
    // hangs, and ending it leaves no sleeping child behind.
    write_program(powershell(), "exec sleep 60");
    auto const world = plant_world(user_mojang(), "w", "Hills");

    auto const found = scan();
    EXPECT_FALSE(found.installed);
    EXPECT_EQ(found.detection_error, "Windows app detection timed out.");
    EXPECT_EQ(found.folders, (std::vector<BedrockFolder> { { "Hills", world.string(), "Minecraft for Windows", "world" } }));

    // The same timeout that a scan carries as a field beside its folders makes a launch fail,
    // since without detection there is no app id to start.
    auto const refused = rejected("bedrock_launch", "{}");
    EXPECT_EQ(refused.code, "bedrock_detection_failed");
    EXPECT_EQ(refused.message, "Windows app detection timed out.");
}

TEST_F(BedrockCommands, WithoutTheWindowsSystemPathNothingIsStartedButFoldersShow)
{
    // No new registration is needed, because the environment is read through the lambda at call
    // time.
    environment.system_root.reset();
    auto const world = plant_world(user_mojang(), "w", std::nullopt);

    auto const found = scan();
    EXPECT_FALSE(found.supported);
    EXPECT_FALSE(found.installed);
    EXPECT_EQ(found.detection_error, "Windows system path is unavailable.");
    // The world has no levelname.txt, so it is listed under its folder name, w.
    EXPECT_EQ(found.folders, (std::vector<BedrockFolder> { { "w", world.string(), "Minecraft for Windows", "world" } }));

    // The message matches the scan's, but the code differs from bedrock_detection_failed, which is
    // used when a query was started and failed.
    auto const refused = rejected("bedrock_launch", "{}");
    EXPECT_EQ(refused.code, "bedrock_windows_path");
    EXPECT_EQ(refused.message, "Windows system path is unavailable.");
}

TEST_F(BedrockCommands, LaunchHandsTheAppIdToExplorer)
{
    // Empty output with status 0 is a query that worked and found nothing, so the launch is
    // refused as not installed and not as a failed detection.
    answer_detection("", 0);
    auto const refused = rejected("bedrock_launch", "{}");
    EXPECT_EQ(refused.code, "bedrock_not_installed");
    EXPECT_EQ(refused.message, "Minecraft for Windows was not found.");

    // Explorer is not waited for: it reports through a pipe the test blocks on.
    auto const report = m_dir.path() / "explorer-report";
    // Opening a pipe for reading waits until a writer opens it, so reading the report below also
    // waits for the script, without polling or sleeping.
    ASSERT_EQ(::mkfifo(report.c_str(), 0600), 0);
    // "$*" joins the arguments with spaces, so an unexpected extra argument would show up in the
    // compared text.
    write_program(*environment.system_root / "explorer.exe", fmt::format("printf '%s' \"$*\" > '{}'", report.string()));
    answer_detection("Microsoft.MinecraftWindows_8wekyb3d8bbwe!Game\\n", 0);
    ASSERT_EQ(call("bedrock_launch", "{}").json, "null"); // Else nothing would ever write to the pipe.
    EXPECT_EQ(file_text(report), "shell:AppsFolder\\Microsoft.MinecraftWindows_8wekyb3d8bbwe!Game");
}

TEST(BedrockFolderScan, ListsWorldsAndPacksOfEveryInstallationWithoutFollowingLinks)
{
    orvane::testing::TempDir dir;
    // There is no system root here: the folder scan works from the two data folders alone.
    BedrockEnvironment const environment { std::nullopt, dir.path() / "Roaming", dir.path() / "Local" };
    auto const release = dir.path() / "Roaming/Minecraft Bedrock/Users/1234/games/com.mojang";
    auto const preview = dir.path() / "Roaming/Minecraft Bedrock Preview/Users/5678/games/com.mojang";
    auto const legacy
        = dir.path() / "Local/Packages/Microsoft.MinecraftUWP_8wekyb3d8bbwe/LocalState/games/com.mojang";

    // Two byte order marks and blanks leave nothing once stripped, so the folder name marked is
    // expected in place of an empty title.
    auto const marked = plant_world(release, "marked", "\xEF\xBB\xBF\xEF\xBB\xBF  \r\n");
    auto const plain = plant_world(release, "plain", std::nullopt);
    // A name of 5000 letters is cut to 4096 in the expected list.
    auto const long_name = plant_world(release, "long", std::string(5000, 'L'));
    auto const zeta = plant_world(release, "z", "  Zeta\n");
    // A folder without level.dat is not a world and must be missing from the result.
    fs::create_directories(release / "minecraftWorlds/no-level-dat");
    fs::create_directories(release / "behavior_packs");
    fs::create_directories(release / "resource_packs");
    auto const preview_world = plant_world(preview, "p", "Same");
    auto const legacy_world = plant_world(legacy, "l", "Same");
    fs::create_directories(legacy / "skin_packs");

    // Links anywhere below the variable's folder lead nowhere: a linked user folder, a linked com.mojang.
    auto const elsewhere = dir.path() / "elsewhere";
    plant_world(elsewhere / "games/com.mojang", "hidden", "Hidden");
    fs::create_directory_symlink(elsewhere, dir.path() / "Roaming/Minecraft Bedrock/Users/linked");
    fs::create_directories(dir.path() / "Roaming/Minecraft Bedrock/Users/9999/games");
    fs::create_directory_symlink(elsewhere / "games/com.mojang",
                                 dir.path() / "Roaming/Minecraft Bedrock/Users/9999/games/com.mojang");
    // A file in place of a user folder is skipped, not an error.
    write_text(dir.path() / "Roaming/Minecraft Bedrock/Users/stray.txt", "x");

    // The order is by installation label, then by name, with uppercase before lowercase:
    // "Minecraft Preview" precedes "Minecraft for Windows" because P sorts before f, and Zeta
    // precedes marked. The two worlds called Same stay separate entries, since they belong to
    // different installations.
    std::vector<BedrockFolder> const expected {
        { "Same", legacy_world.string(), "Legacy Windows storage", "world" },
        { "Skin packs", (legacy / "skin_packs").string(), "Legacy Windows storage", "pack" },
        { "Same", preview_world.string(), "Minecraft Preview", "world" },
        { "Behavior packs", (release / "behavior_packs").string(), "Minecraft for Windows", "pack" },
        { std::string(4096, 'L'), long_name.string(), "Minecraft for Windows", "world" },
        { "Resource packs", (release / "resource_packs").string(), "Minecraft for Windows", "pack" },
        { "Zeta", zeta.string(), "Minecraft for Windows", "world" },
        { "marked", marked.string(), "Minecraft for Windows", "world" },
        { "plain", plain.string(), "Minecraft for Windows", "world" },
    };
    EXPECT_EQ(scan_bedrock_installs(environment), expected);

    // With none of the three folders set, the scan returns an empty list and does not fail.
    EXPECT_TRUE(scan_bedrock_installs({}).empty());
}

TEST_F(BedrockCommands, OnlyFoldersOfTheCurrentScanOpen)
{
    auto const world = plant_world(user_mojang(), "w", "World");
    fs::create_directories(user_mojang() / "resource_packs");

    // No powershell.exe is planted in this test, so opening a folder does not depend on the app
    // being detected.
    EXPECT_EQ(call("bedrock_open_folder", path_argument(world)).json, "null");
    EXPECT_EQ(opener->opened(), std::vector<std::string> { "folder " + world.string() });

    fs::remove_all(world);
    // Three ways of not being in the scan: a world that was listed but is now deleted, the
    // existing parent folder that is not itself an entry, and a path outside the Bedrock folders.
    for (auto const& path : { world, user_mojang(), m_dir.path() / "data" }) {
        SCOPED_TRACE(path.string());
        auto const refused = rejected("bedrock_open_folder", path_argument(path));
        EXPECT_EQ(refused.code, "bedrock_folder_missing");
        EXPECT_EQ(refused.message, "Refresh the list of Bedrock folders.");
    }
    // Still the one folder from before, so no refused path reached the opener.
    EXPECT_EQ(opener->opened().size(), 1U);
}

TEST_F(BedrockCommands, ImportHandsOnlyARegularContentFileToTheSystem)
{
    // The uppercase extension must be accepted, so the comparison ignores case.
    auto const world = m_dir.path() / "WORLD.MCWORLD";
    auto const pack = m_dir.path() / "skins.mcpack";
    // This is a bare name with no stem: std::filesystem treats a leading dot as part of the name
    // and reports an empty extension.
    auto const bare = m_dir.path() / ".mcworld";
    auto const other = m_dir.path() / "world.zip";
    auto const folder = m_dir.path() / "x.mcworld";
    auto const link = m_dir.path() / "link.mcaddon";
    for (auto const& file : { world, pack, bare, other })
        write_text(file, "PK");
    fs::create_directories(folder);
    // The link's own extension and its target are both acceptable, so the refusal can come only
    // from its being a link.
    fs::create_symlink(pack, link);

    struct Case {
        Result<std::optional<fs::path>> answer;
        std::string expected; // The answer's JSON, or the error code.
    };
    // A dismissed dialog resolves to false and is no error, while a picker failure gets its own
    // code, separate from a file that was picked but refused.
    std::vector<Case> const cases {
        { std::optional(world), "true" },
        { std::optional(pack), "true" },
        { std::optional(bare), "bedrock_invalid_archive" },
        { std::optional(other), "bedrock_invalid_archive" },
        { std::optional(folder), "bedrock_invalid_archive" },
        { std::optional(link), "bedrock_invalid_archive" },
        { std::optional(m_dir.path() / "gone.mcworld"), "bedrock_invalid_archive" },
        { std::optional<fs::path>(), "false" },
        { fail(core::CoreError::invalid_input("not a local file: https://example.invalid/a.mcworld")), "bedrock_import_failed" },
    };
    // The whole queue is filled first and each command then takes one answer, so both loops must
    // walk the cases in the same order.
    for (auto const& c : cases)
        picker->answers.push_back(c.answer);
    for (auto const& c : cases) {
        auto const answer = call("bedrock_import", "{}");
        SCOPED_TRACE(answer.json);
        if (answer.resolved)
            EXPECT_EQ(answer.json, c.expected);
        else
            EXPECT_EQ(launcher::testing::parse<CommandError>(answer.json).code, c.expected);
    }
    // Nine imports leave two opened files, so neither a refusal nor a dismissed dialog hands
    // anything on.
    EXPECT_EQ(opener->opened(), (std::vector<std::string> { "file " + world.string(), "file " + pack.string() }));
    ASSERT_FALSE(picker->requests.empty());
    EXPECT_EQ(picker->requests.front().filter_name, "Minecraft Bedrock content");
    EXPECT_EQ(picker->requests.front().extensions, (std::vector<std::string> { "mcworld", "mcpack", "mcaddon" }));
}

} // namespace
