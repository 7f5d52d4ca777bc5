/*
 * Runs the system commands against an application state built in a temporary data folder, with a
 * scripted detector in place of the machine's probes and a recording opener in place of the
 * desktop. A test plants the files or rows it needs, calls start() to build the state and register
 * the commands, then sends JSON arguments through the dispatcher and compares the typed answer or
 * the error. Planting comes first where the state must find the data as it starts. Several tests
 * also compare the stored settings with those in memory, or count probes and opened folders, to
 * show what a command did beyond its answer. The first-start test calls the operations directly,
 * on states of its own.
 */
#include "commands/system/system_commands.hpp"
#include "command_calls.hpp"
#include "recording_opener.hpp"
#include "recording_responder.hpp"
#include "recording_sink.hpp"
#include "state/accessors.hpp"
#include "state_fixture.hpp"
#include "operations/boot.hpp"
#include "state/system_cache.hpp"

#include <orvane/db/settings_store.hpp>

#include <orvane/ai/ollama_client.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::launcher;
using launcher::testing::Answers;
namespace fs = std::filesystem;

namespace {

class SystemCommands : public launcher::testing::StateFixture, public launcher::testing::CommandCalls {
    CommandDispatcher& command_dispatcher() override { return dispatcher; }

protected:
    // Builds the state (after a test planted what it needs) and registers the bodies on it.
    void start()
    {
        state = build();
        ASSERT_TRUE(state);
        // Registered only once the state exists, since the command bodies are given the state and
        // the opener they work on.
        register_system_commands(dispatcher, state, opener);
    }

    // Collects the answers of commands sent without waiting for each one, as the concurrent saves
    // are.
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
    // The order of these members matters: the emitter is built on the sink, and the dispatcher on
    // the emitter and the base fixture's runtime, which exists before any member here.
    launcher::testing::NullSink sink;
    EventEmitter events { sink };
    CommandDispatcher dispatcher { m_runtime, events };
    std::shared_ptr<launcher::testing::RecordingOpener> opener = std::make_shared<launcher::testing::RecordingOpener>();
    std::shared_ptr<AppState> state;
};

// Quotes the path with the JSON writer, so a quote or backslash in it cannot break the document:
// `/a b` gives `{"path":"/a b"}`.
std::string path_argument(fs::path const& path)
{
    std::string out = R"({"path":)";
    json::append_quoted(out, path.string());
    return out + "}";
}

} // namespace

TEST_F(SystemCommands, SystemInfoAnswersFromTheCacheWithoutDetecting)
{
    // No state has been built yet, so the test makes the data folders itself before it writes the
    // cache file into them.
    ASSERT_TRUE(core::ensure_data_dirs(layout()));
    // Differs from the detector's record in CPU name and total memory, so an answer that came from
    // a probe would not compare equal.
    auto cached = m_detector->hardware;
    cached.cpu_brand = "Cached CPU";
    cached.total_memory_mb = 65536;
    system_cache_store(layout(), cached, {});
    start();

    auto const info = resolved<SystemInfo>("system_info", "{}");
    EXPECT_EQ(info.app_version, "1.0.0");
    EXPECT_EQ(info.data_dir, layout().root.string());
    EXPECT_EQ(info.schema_version, 1U);
    EXPECT_EQ(info.hardware, cached);
    EXPECT_TRUE(info.java.empty());
    // The recommendation is no fixed share of the total: 65536 MB gives 16384, a quarter, while
    // the detector's 8192 MB gives 3328 in the next test. Both records have 4096 MB available.
    EXPECT_EQ(info.recommended_memory_mb, 16384U);
    EXPECT_EQ(m_detector->hardware_calls.load(), 0);

    // Asked to refresh, it detects even though it knows the machine.
    auto const refreshed = resolved<SystemInfo>("system_info", R"({"refresh":true})");
    EXPECT_EQ(refreshed.hardware, m_detector->hardware);
    EXPECT_EQ(refreshed.java, m_detector->java);
    EXPECT_EQ(m_detector->hardware_calls.load(), 1);
}

TEST_F(SystemCommands, SystemInfoDetectsOnAFirstStartAndReportsAFailedScan)
{
    m_detector->fail_hardware = true;
    start();
    // A null `refresh` is accepted like an absent one. The message is the command's own text, not
    // the detector's "the hardware probe broke".
    EXPECT_EQ(rejected("system_info", R"({"refresh":null})"),
              command_error("hardware_failed", "the hardware scan did not complete"));
    EXPECT_EQ(m_detector->hardware_calls.load(), 1);

    // A failed scan must not be kept as a result: the next question probes again without asking
    // for a refresh, which takes the count from 1 to 2.
    m_detector->fail_hardware = false;
    auto const info = resolved<SystemInfo>("system_info", R"({"refresh":false})");
    EXPECT_EQ(info.hardware, m_detector->hardware);
    EXPECT_EQ(info.recommended_memory_mb, 3328U);
    EXPECT_EQ(m_detector->hardware_calls.load(), 2);
}

// On a first start the start-up refresh and the front end's first question come together: whichever runs first
// probes the machine, and the other takes its result.
TEST_F(SystemCommands, AFirstStartProbesTheMachineOnceForTheStartAndTheFirstQuestion)
{
    for (bool const start_first : { true, false }) {
        SCOPED_TRACE(start_first ? "start-up refresh first" : "first question first");
        // A cache file left by the round before would answer without a probe. Removing a file that
        // is not there is no error, so the first round passes here too.
        fs::remove(system_cache_path(layout()));
        m_detector->hardware_calls = 0;
        m_detector->java_calls = 0;
        // A new state for each round, as what the last one had detected would still be in its
        // memory.
        auto const fresh = build();
        ASSERT_TRUE(fresh);
        auto const ask = [&] {
            // The assertion leaves only this lambda, not the test; the counts below are checked
            // either way.
            auto const info = system_info(*fresh, args::SystemInfo {});
            ASSERT_TRUE(info);
            EXPECT_EQ(info->hardware, m_detector->hardware);
            EXPECT_EQ(info->java, m_detector->java);
        };
        if (start_first) {
            emit_system_details(*fresh, events);
            ask();
        } else {
            ask();
            emit_system_details(*fresh, events);
        }
        // One probe for both callers in either order: a count of 2 would mean that the second did
        // not take the first one's result.
        EXPECT_EQ(m_detector->hardware_calls.load(), 1);
        EXPECT_EQ(m_detector->java_calls.load(), 1);
    }
}

TEST_F(SystemCommands, SettingsSaveStoresTheRepairedRecordAndAnswersItsWarnings)
{
    start();
    // 100 MB is raised to 512 and saved, not refused. The one warning names the field by its JSON
    // key and gives both numbers; `teal` passes without a warning.
    auto const saved = resolved<SettingsSaved>("settings_save",
                                               R"({"settings":{"defaultMemoryMb":100,"accent":"teal"}})");
    EXPECT_EQ(saved.settings.default_memory_mb, 512U);
    ASSERT_EQ(saved.warnings.size(), 1U);
    EXPECT_EQ(saved.warnings[0].field, "defaultMemoryMb");
    EXPECT_NE(saved.warnings[0].message.find("100"), std::string::npos);
    EXPECT_NE(saved.warnings[0].message.find("512"), std::string::npos);
    EXPECT_EQ(resolved<core::Settings>("settings_get", "{}"), saved.settings);
    EXPECT_EQ(db::load_settings(state->db), saved.settings);

    // A record with one key replaces the whole record: every other key is back at its default.
    auto const theme_only = resolved<SettingsSaved>("settings_save", R"({"settings":{"theme":"light"}})");
    // Built from the defaults, not from the record saved above, so an accent still at `teal` would
    // fail the comparison.
    auto expected = core::default_settings();
    expected.theme = core::Theme::Light;
    EXPECT_EQ(theme_only.settings, expected);
    EXPECT_TRUE(theme_only.warnings.empty());
    EXPECT_EQ(db::load_settings(state->db), expected);
    EXPECT_EQ(current_settings(*state), expected);
}

// A 10 MB accent was stored and sent back with every settings read, and a remote model address waited until the
// assistant used it: both are refused at the save, and nothing is stored.
TEST_F(SystemCommands, SettingsSaveRefusesOversizedTextsAndRemoteModelAddresses)
{
    start();
    auto const before = current_settings(*state);
    struct Case {
        std::string settings;
        std::string message;
    };
    // Each text is over its limit: the path is a slash and 4096 letters, 4097 bytes, and the long
    // endpoint is 17 bytes of loopback address and 2048 letters, so only its length can refuse it.
    // The last address is short, so only its host can.
    Case const cases[] = {
        { fmt::format(R"({{"accent":"{}"}})", std::string(65, 'a')),
          "invalid input: the setting `accent` is longer than 64 bytes" },
        { fmt::format(R"({{"javaPath":"/{}"}})", std::string(4096, 'j')),
          "invalid input: the setting `javaPath` is longer than 4096 bytes" },
        { fmt::format(R"({{"offlineUsername":"{}"}})", std::string(257, 'n')),
          "invalid input: the setting `offlineUsername` is longer than 256 bytes" },
        { fmt::format(R"({{"aiEndpoint":"http://127.0.0.1/{}"}})", std::string(2048, 'p')),
          "invalid input: the setting `aiEndpoint` is longer than 2048 bytes" },
        { fmt::format(R"({{"aiModel":"{}"}})", std::string(257, 'm')),
          "invalid input: the setting `aiModel` is longer than 256 bytes" },
        { R"({"aiEndpoint":"http://192.168.1.20:11434"})",
          fmt::format("invalid input: {}", ai::endpoint_refused_text) },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.message);
        auto const error = rejected("settings_save", fmt::format(R"({{"settings":{}}})", c.settings));
        EXPECT_EQ(error.code, "invalid_input");
        EXPECT_EQ(error.message, c.message);
    }
    // Checked in memory and in the database, since a refused save must change neither.
    EXPECT_EQ(current_settings(*state), before);
    EXPECT_EQ(db::load_settings(state->db), before);

    // The longest texts allowed still save; a name past 16 is repaired as before.
    auto const longest = resolved<SettingsSaved>(
        "settings_save", fmt::format(R"({{"settings":{{"accent":"{}","offlineUsername":"{}","aiEndpoint":"http://[::1]:11434/"}}}})",
                                     std::string(64, 'a'), std::string(256, 'n')));
    // The name's 256 bytes pass the size limit and are then repaired to `Player`. The IPv6
    // loopback address is allowed and loses its trailing slash.
    EXPECT_EQ(longest.settings.accent, std::string(64, 'a'));
    EXPECT_EQ(longest.settings.offline_username, "Player");
    EXPECT_EQ(longest.settings.ai_endpoint, "http://[::1]:11434");
}

// Saves racing each other must end with the launcher using what the next start will read: the record in memory
// and the stored one are the same, whichever save came last.
TEST_F(SystemCommands, ConcurrentSettingsSavesLeaveMemoryAndDatabaseAgreeing)
{
    start();
    constexpr int saves = 200;
    for (int i = 0; i < saves; ++i) {
        // The values run from 1024 to 1223 with no repeats, so memory and database can agree only
        // if they hold the same save.
        auto arguments = fmt::format(R"({{"settings":{{"defaultMemoryMb":{}}}}})", 1024 + i);
        ASSERT_TRUE(dispatcher.dispatch_command(launcher::testing::make_invoke("settings_save", arguments, answers)));
    }
    // Every save has to be answered before the comparison, or one still running could change a
    // record between the two reads.
    for (auto const& answer : answers->wait_for(saves))
        EXPECT_TRUE(answer.resolved) << answer.json;
    // No expected value is named: the saves may finish in any order, and only the agreement
    // counts.
    EXPECT_EQ(db::load_settings(state->db), current_settings(*state));
}

TEST_F(SystemCommands, ActivityRecentAnswersTheNewestWithinItsLimits)
{
    {
        // The inner scope closes the test's own database before start() opens the same file.
        auto database = open_database();
        // 600 rows are more than the largest answer of 500. They share one timestamp, so the time
        // cannot tell which is newest; the row inserted last must come first.
        for (int i = 0; i < 600; ++i)
            database.insert_activity("2026-01-01T00:00:00Z", "info", "instance", fmt::format("row {}", i),
                                     std::nullopt);
    }
    start();
    struct Case {
        std::string_view arguments;
        std::size_t count;
    };
    // An absent or null limit means 50, 10000 is cut to 500, and 0 gives an empty list, not the
    // default.
    for (auto const [arguments, count] : { Case { "{}", 50 }, Case { R"({"limit":null})", 50 },
                                           Case { R"({"limit":3})", 3 }, Case { R"({"limit":10000})", 500 },
                                           Case { R"({"limit":0})", 0 } }) {
        SCOPED_TRACE(arguments);
        auto const entries = resolved<std::vector<db::ActivityEntry>>("activity_recent", std::string(arguments));
        ASSERT_EQ(entries.size(), count);
        // front() on an empty vector is undefined, so the case with limit 0 stops at the count.
        if (count > 0) {
            EXPECT_EQ(entries.front().message, "row 599");
        }
    }
}

TEST_F(SystemCommands, OpenFolderShowsOnlyFoldersInsideTheDataFolder)
{
    start();
    auto const root = layout().root;
    auto const outside = m_dir.path() / "outside";
    fs::create_directories(outside);
    fs::create_directories(root / "instances" / "a b");
    std::ofstream(root / "instances" / "a b" / "options.txt") << "x";
    std::ofstream(outside / "secret.txt") << "x";
    // Two links lead out of the data folder, one to a folder and one to a file, and one stays
    // inside. A check on the path's text alone could not tell them apart.
    fs::create_directory_symlink(outside, root / "link-out");
    fs::create_symlink(outside / "secret.txt", root / "file-link-out");
    fs::create_directory_symlink(root / "instances", root / "link-in");
    auto const real = fs::canonical(root); // What the opener is handed: links resolved.

    struct Case {
        fs::path requested;
        std::optional<fs::path> opened; // Nothing: refused as a path escape.
    };
    // A file opens the folder that holds it, and an inward link opens its target. A `..` is
    // refused even where the path would stay inside, as in `instances/../logs`, and so is a
    // relative path.
    for (auto const& [requested, opened] : {
             Case { root, real },
             Case { root / "instances" / "a b", real / "instances" / "a b" },
             Case { root / "instances" / "a b" / "options.txt", real / "instances" / "a b" },
             Case { root / "link-in", real / "instances" },
             Case { root / ".." / "outside", std::nullopt },
             Case { root / "instances" / ".." / "logs", std::nullopt },
             Case { "instances", std::nullopt },
             Case { root.parent_path(), std::nullopt },
             Case { root / "link-out", std::nullopt },
             Case { root / "link-out" / "secret.txt", std::nullopt },
             Case { root / "file-link-out", std::nullopt },
         }) {
        SCOPED_TRACE(requested.string());
        auto const before = opener->opened().size();
        if (opened) {
            EXPECT_TRUE(call("open_folder", path_argument(requested)).resolved);
            ASSERT_EQ(opener->opened().size(), before + 1);
            EXPECT_EQ(opener->opened().back(), "folder " + opened->string());
        } else {
            // The message repeats the path as it was asked for, with its links and `..`
            // unresolved.
            EXPECT_EQ(rejected("open_folder", path_argument(requested)),
                      command_error_msg("path_traversal",
                                        fmt::format("path escapes its managed directory: {}", requested.string())));
            // A refused path must never reach the opener.
            EXPECT_EQ(opener->opened().size(), before);
        }
    }
}

TEST_F(SystemCommands, OpenFolderReportsWhatCouldNotBeOpened)
{
    start();
    // The path lies inside the data folder but does not exist, so it is reported as `open_failed`,
    // not as a path escape, and the opener is not asked.
    auto const missing = rejected("open_folder", path_argument(layout().root / "instances" / "gone"));
    EXPECT_EQ(missing.code, "open_failed");
    EXPECT_NE(missing.message.find("gone"), std::string::npos) << missing.message;
    EXPECT_TRUE(opener->opened().empty());

    // Now the folder exists and the opener itself fails; its text becomes the command's message
    // unchanged.
    opener->failure = "xdg-open could not open the folder";
    EXPECT_EQ(rejected("open_folder", path_argument(layout().root)),
              command_error("open_failed", "xdg-open could not open the folder"));
}
