/*
 * Checks the path between core::Settings and a table with one row per key, each value held as JSON
 * text. Loading lays stored values over the defaults, and bad input ends in one of three ways: a
 * value is repaired, a single key is skipped with a log message, or all stored values are set
 * aside. Saving writes every known key and leaves unknown rows alone. Raw SQL plants the rows that
 * a save would not produce.
 */
#include "db_fixture.hpp"
#include "log_capture.hpp"

#include <orvane/db/settings_store.hpp>

#include <gmock/gmock.h>

using namespace orvane;
using namespace orvane::db;
using namespace orvane::db::testing;
using ::testing::HasSubstr;

namespace {

// Takes a plain function pointer, so the lambdas passed in must not capture anything.
core::Settings defaults_with(void (*change)(core::Settings&))
{
    auto settings = core::default_settings();
    change(settings);
    return settings;
}

} // namespace

using SettingsStore = DatabaseTest;

TEST_F(SettingsStore, LoadsStoredValuesOverTheDefaults)
{
    struct Case {
        std::string_view name;
        std::string rows; // VALUES list for the settings table
        core::Settings expected;
    };
    // Strings carry JSON quotes inside the SQL ones: '"light"' stores the word with its double
    // quotes. Contrast the two numbers: a memory of 100 is raised to 512 by itself, while a
    // concurrency of 300 discards the accent beside it as well.
    Case const cases[] = {
        { "empty table", "", core::default_settings() },
        { "one key", R"(('theme', '"light"'))", defaults_with([](auto& s) { s.theme = core::Theme::Light; }) },
        // Sanitised on load; the row keeps 100 until the next save.
        { "repaired", "('defaultMemoryMb', '100')", defaults_with([](auto& s) { s.default_memory_mb = 512; }) },
        { "java path", R"(('javaPath', '"/usr/bin/java"'))",
          defaults_with([](auto& s) { s.java_path = "/usr/bin/java"; }) },
        { "null java path", "('javaPath', 'null')", core::default_settings() },
        { "unknown key", "('oldSetting', '42')", core::default_settings() },
        // One unfit value sets every stored value aside, so teal is not taken either.
        { "unfit enum word", R"(('theme', '"blue"'), ('accent', '"teal"'))", core::default_settings() },
        { "unfit number", R"(('downloadConcurrency', '300'), ('accent', '"teal"'))", core::default_settings() },
        { "unfit type", R"(('showSnapshots', '"yes"'), ('accent', '"teal"'))", core::default_settings() },
    };
    for (auto const& [name, rows, expected] : cases) {
        SCOPED_TRACE(name);
        raw("DELETE FROM settings");
        // An INSERT with nothing after VALUES is a syntax error, so the empty case only clears the
        // table.
        if (!rows.empty())
            raw("INSERT INTO settings (key, value) VALUES " + rows);
        auto const loaded = load_settings(db());
        ASSERT_TRUE(loaded) << loaded.error().message();
        EXPECT_EQ(*loaded, expected);
    }
    // The last case stored two rows and its load ignored both; they are still there, so loading
    // sets values aside in memory without deleting them.
    EXPECT_EQ(query_raw(file(), "SELECT COUNT(*) FROM settings"), "2");
}

TEST_F(SettingsStore, AValueThatIsNotJsonKeepsOnlyThatDefault)
{
    // The bare word yes is not JSON, so only that key is skipped and teal survives. The quoted
    // "yes" in the test above parses but has the wrong type, which costs every stored value.
    raw(R"(INSERT INTO settings (key, value) VALUES ('showSnapshots', 'yes'), ('accent', '"teal"'))");
    LogCapture log;
    auto const loaded = load_settings(db());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, defaults_with([](auto& s) { s.accent = "teal"; }));
    EXPECT_THAT(log.text(), HasSubstr("ignoring a setting that is no longer valid JSON"));
    EXPECT_THAT(log.text(), HasSubstr("showSnapshots"));
}

TEST_F(SettingsStore, SaveWritesEveryKeyAndReadsBackEqual)
{
    raw("INSERT INTO settings (key, value) VALUES ('oldSetting', 'kept'), ('defaultMemoryMb', '100')");
    ASSERT_TRUE(save_settings(db(), core::default_settings()));
    // Fourteen known keys plus the planted oldSetting. The planted defaultMemoryMb is overwritten,
    // not added a second time.
    EXPECT_EQ(query_raw(file(), "SELECT COUNT(*) FROM settings"), "15");
    EXPECT_EQ(query_raw(file(), "SELECT value FROM settings WHERE key = 'aiModel'"), "\"\"");
    EXPECT_EQ(query_raw(file(), "SELECT value FROM settings WHERE key = 'theme'"), "\"dark\"");
    EXPECT_EQ(query_raw(file(), "SELECT value FROM settings WHERE key = 'defaultMemoryMb'"), "4096");
    EXPECT_EQ(query_raw(file(), "SELECT value FROM settings WHERE key = 'javaPath'"), "null");
    EXPECT_EQ(query_raw(file(), "SELECT value FROM settings WHERE key = 'oldSetting'"), "kept");

    auto changed = core::default_settings();
    changed.theme = core::Theme::System;
    // Needs care in both directions: the quotes must be escaped in the JSON, while the accented
    // letter is stored as it is.
    changed.accent = "rosé \"pink\"";
    changed.default_memory_mb = 8192;
    changed.download_concurrency = 12;
    changed.java_path = "/opt/jdk/bin/java";
    changed.ai_model = "llama3:8b";
    changed.update_channel = core::UpdateChannel::Experimental;
    changed.update_mode = core::UpdateMode::Manual;
    changed.close_on_launch = true;
    ASSERT_TRUE(save_settings(db(), changed));
    EXPECT_EQ(query_raw(file(), "SELECT value FROM settings WHERE key = 'accent'"), R"("rosé \"pink\"")");
    // oldSetting still holds text that is not JSON, yet the load must equal what was saved.
    EXPECT_EQ(load_settings(db()), changed);
}

TEST_F(SettingsStore, RowsAreWrittenInKeyOrder)
{
    ASSERT_TRUE(save_settings(db(), core::default_settings()));
    // Rowids grow with each insert into an empty table, so ordering by them shows the order of
    // writing.
    EXPECT_EQ(query_raw(file(), "SELECT group_concat(key, ',') FROM (SELECT key FROM settings ORDER BY rowid)"),
              "accent,aiEnabled,aiEndpoint,aiModel,closeOnLaunch,confirmDestructiveActions,defaultMemoryMb,"
              "downloadConcurrency,javaPath,offlineUsername,showSnapshots,theme,updateChannel,updateMode");
}
