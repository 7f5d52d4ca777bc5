// server.properties: the defaults of a new server, the key table's verdicts, and saves that never lose what the
// player wrote by hand (comments, unknown keys, duplicates) nor touch the file when an edit is refused.
#include "temp_dir.hpp"
#include "temporary_files.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/servers/server_properties.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::servers;
using core::IssueSeverity;
namespace fs = std::filesystem;

namespace {

// Checks reading, validating and saving server.properties, with real files in a temporary folder
// for the disk side and one-key files in memory for the rules. A save has two layers of outcome:
// the outer result fails on an I/O error, while a refused edit comes back as a successful result
// whose list holds an Error issue. That is why the tests compare the file's text as well as the
// returned issues. An unreadable file reads as "<missing>" here, which keeps it distinct from an
// empty one.
std::string file_text(fs::path const& file) { return core::read_file_bytes(file).value_or("<missing>"); }

// Starts from an empty file and adds no defaults, so an issue found by validation can only come
// from this one key.
core::PropertiesFile with(std::string_view key, std::string_view value)
{
    core::PropertiesFile file;
    set_property(file, key, value);
    return file;
}

} // namespace

TEST(ServerProperties, DefaultsOfAServerWithoutTheFileAreListedInOrderAndNothingIsWritten)
{
    orvane::testing::TempDir dir;
    auto const file = read_server_properties(dir.path(), "Friends", 25570);
    ASSERT_TRUE(file) << file.error().message();
    // Comparing vectors checks the order too. These are the same eight entries, in the same order,
    // that create_server_folder writes for a new server.
    EXPECT_EQ(listed_entries(*file), (std::vector<PropertyEntry> {
                                         { "motd", "A Orvane Launcher server \u2014 Friends" },
                                         { "server-port", "25570" },
                                         { "max-players", "20" },
                                         { "view-distance", "10" },
                                         { "simulation-distance", "8" },
                                         { "online-mode", "true" },
                                         { "enable-command-block", "false" },
                                         { "spawn-protection", "16" },
                                     }));
    EXPECT_TRUE(validate_server_properties(*file).empty());
    // Reading must not create the file: the defaults exist only in memory until something is
    // saved.
    EXPECT_FALSE(fs::exists(dir.path() / "server.properties"));
}

TEST(ServerProperties, ValidationTable)
{
    struct Case {
        std::string key;
        std::string value;
        std::string message; // Empty: accepted.
        // Rows that expect a warning name it explicitly. The difference matters on save, where an
        // Error blocks the write and a Warning does not.
        IssueSeverity severity = IssueSeverity::Error;
    };
    // Numbers are trimmed and may carry one sign, so " 20 " and "+20" pass but "+-5" does not. The
    // twenty nines exceed 64 bits and count as not a number, not as out of range. Booleans are
    // trimmed too, but their case must match. The 64 accented letters take 128 bytes and still
    // pass, so the folder name's limit counts characters. An unknown key accepts what it is given,
    // since mods add their own.
    std::vector<Case> const cases {
        { "view-distance", "1", "must be between 2 and 32" },
        { "max-players", " 20 ", "" },
        { "max-players", "+20", "" },
        { "max-players", "-", "`-` is not a number" },
        { "max-players", "+-5", "`+-5` is not a number" },
        { "max-players", "", "`` is not a number" },
        { "query.port", "99999999999999999999", "`99999999999999999999` is not a number" },
        { "server-port", "0", "must be between 1 and 65535" },
        { "spawn-protection", "0", "" },
        { "pvp", "TRUE", "must be `true` or `false`" },
        { "pvp", " false ", "" },
        { "difficulty", "Normal", "must be one of peaceful, easy, normal, hard" },
        { "gamemode", "hardcore", "must be one of survival, creative, adventure, spectator" },
        { "level-name", "a/b", "the world folder name must not contain a path separator" },
        { "level-name", "c:x", "the world folder name must not contain a path separator" },
        { "level-name", "a\tb", "the world folder name must not contain a path separator" },
        { "level-name", "..", "the world folder name cannot be '.' or '..'" },
        { "level-name", "world.", "the world folder name cannot end with a dot or a space" },
        { "level-name", "   ", "the world folder name is empty" },
        { "level-name", std::string(64, 'w'), "" },
        { "level-name", std::string(65, 'w'), "the world folder name is longer than 64 characters" },
        { "level-name", [] { std::string s; for (int i = 0; i < 64; ++i) s += "\u00e9"; return s; }(), "" },
        { "motd", std::string(201, 'm'), "the MOTD is longer than 200 characters; clients truncate it",
          IssueSeverity::Warning },
        { "motd", "  ", "the MOTD is empty", IssueSeverity::Warning },
        { "online-mode", "false",
          "authentication is off: anyone can join with any name, and nothing proves who they are",
          IssueSeverity::Warning },
        { "white-list", "true",
          "the whitelist is on but not enforced for players already connected; enabling it removes them on reload",
          IssueSeverity::Warning },
        { "some-mod-key", "anything at all", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.key + "=" + c.value);
        auto const issues = validate_server_properties(with(c.key, c.value));
        if (c.message.empty()) {
            // The message is only evaluated when the check fails, and then the list has a first
            // element.
            EXPECT_TRUE(issues.empty()) << issues.front().message;
            continue;
        }
        // One bad value gives one issue: the name of three spaces is reported as empty, not also
        // as ending with a space. The assertion also guards the indexing below.
        ASSERT_EQ(issues.size(), 1U);
        EXPECT_EQ(issues[0].message, c.message);
        EXPECT_EQ(issues[0].severity, c.severity);
    }

    // This warning depends on two keys, so it cannot be a row of the one-key table: turning
    // enforcement on silences it.
    auto enforced = with("white-list", "true");
    set_property(enforced, "enforce-whitelist", "true");
    EXPECT_TRUE(validate_server_properties(enforced).empty());
}

TEST(ServerProperties, SavesKeepHandWrittenLinesAndRefusedSavesLeaveTheFileByteIdentical)
{
    orvane::testing::TempDir dir;
    auto const file = dir.path() / "server.properties";
    // Holds one of each thing a careless rewrite would lose: a comment, a blank line, an unknown
    // key and a repeated key with two different values.
    std::string const original = "#Minecraft server properties\n"
                                 "pvp=true\n"
                                 "\n"
                                 "some-mod-key=keep me\n"
                                 "pvp=false\n"
                                 "max-players=20\n";
    ASSERT_TRUE(core::write_file_bytes(file, original));

    // A save is all or nothing: 30 players is valid, but the view distance of 1 is below the
    // minimum of 2, so neither edit reaches the file.
    auto refused = save_server_properties(dir.path(), { { "max-players", "30" }, { "view-distance", "1" } });
    ASSERT_TRUE(refused) << refused.error().message();
    EXPECT_EQ(refused->size(), 1U);
    EXPECT_EQ(file_text(file), original);

    // Keys and values are trimmed before they are written, and an edit with a blank key is dropped
    // without an issue. The empty MOTD only earns a warning, so the save goes through.
    auto saved = save_server_properties(dir.path(), { { " pvp ", " false " }, { "  ", "skipped" }, { "motd", "" } });
    ASSERT_TRUE(saved) << saved.error().message();
    ASSERT_EQ(saved->size(), 1U);
    EXPECT_EQ((*saved)[0].message, "the MOTD is empty");
    // The first pvp line changes from true to false in its place, the repeated one stays, and the
    // new motd key is added at the end.
    EXPECT_EQ(file_text(file), "#Minecraft server properties\n"
                               "pvp=false\n"
                               "\n"
                               "some-mod-key=keep me\n"
                               "pvp=false\n"
                               "max-players=20\n"
                               "motd=\n");
    EXPECT_TRUE(orvane::testing::temporary_files_in(dir.path()).empty());

    // The listing shows both pvp lines, each with the first line's value.
    auto const reread = read_server_properties(dir.path(), "unused", 1);
    ASSERT_TRUE(reread);
    auto const entries = listed_entries(*reread);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), PropertyEntry { "pvp", "false" }), 2);
}

// A 5 MB key was saved into the file the server and the page read back whole: such an edit is refused as an
// error on its key, and the file stays as it was.
TEST(ServerProperties, RefusesKeysAndValuesLongerThanAServerUses)
{
    orvane::testing::TempDir dir;
    auto const file = dir.path() / "server.properties";
    ASSERT_TRUE(core::write_file_bytes(file, "motd=hello\n"));
    struct Case {
        PropertyEntry edit;
        std::string key;
        std::string message;
    };
    // Each row is one byte over its limit: 257 against 256, and 32769 against 32768. The issue
    // names an overlong key by its first 64 characters and an ellipsis, so the report does not
    // carry the whole key back.
    Case const cases[] = {
        { { std::string(257, 'k'), "v" }, std::string(64, 'k') + "\u2026", "the key is longer than 256 bytes" },
        { { "generator-settings", std::string(32 * 1024 + 1, 'v') }, "generator-settings",
          "the value is longer than 32768 bytes" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.message);
        auto const refused = save_server_properties(dir.path(), { c.edit });
        // The refusal is a successful result with an Error issue inside, so checking the result
        // alone would not reveal it.
        ASSERT_TRUE(refused) << refused.error().message();
        ASSERT_EQ(refused->size(), 1U);
        EXPECT_EQ((*refused)[0].key, c.key);
        EXPECT_EQ((*refused)[0].message, c.message);
        EXPECT_EQ((*refused)[0].severity, IssueSeverity::Error);
        EXPECT_EQ(file_text(file), "motd=hello\n");
    }
    // Exactly 256 and 32768 bytes are accepted: both limits are inclusive.
    auto const longest = save_server_properties(dir.path(), { { std::string(256, 'k'), std::string(32 * 1024, 'v') } });
    ASSERT_TRUE(longest);
    EXPECT_TRUE(longest->empty());
}

TEST(ServerProperties, AFirstSaveWritesOnlyTheSubmittedKeys)
{
    orvane::testing::TempDir dir;
    auto const saved = save_server_properties(dir.path(), { { "difficulty", "hard" } });
    ASSERT_TRUE(saved);
    // The defaults shown for a server without a file are not written along with the edit, so the
    // file holds this single line.
    EXPECT_EQ(file_text(dir.path() / "server.properties"), "difficulty=hard\n");
}

TEST(ServerProperties, AFolderInThePlaceOfTheFileIsAnIoErrorOnSave)
{
    orvane::testing::TempDir dir;
    // The inner folder makes this one non-empty, so it can be neither replaced by a file nor
    // deleted by a plain remove.
    fs::create_directories(dir.path() / "server.properties" / "inside");
    auto const saved = save_server_properties(dir.path(), { { "difficulty", "hard" } });
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind(), core::ErrorKind::Io);
}

TEST(ServerProperties, OnlineModeAndPortReadings)
{
    orvane::testing::TempDir dir;
    // Without a file the answer is true, in line with the default listed for online-mode.
    EXPECT_TRUE(server_online_mode(dir.path()));
    // Only the exact text "true" counts as on. This is stricter than validation, which trims
    // booleans first: here a trailing space is enough to read as off.
    for (auto const& [value, online] : std::vector<std::pair<std::string, bool>> {
             { "true", true }, { "false", false }, { "TRUE", false }, { "true ", false } }) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(core::write_file_bytes(dir.path() / "server.properties", "online-mode=" + value + "\n"));
        EXPECT_EQ(server_online_mode(dir.path()), online);
    }

    struct Case {
        std::string value;
        std::optional<std::uint16_t> port;
    };
    // Spaces, a plus sign and leading zeros are accepted, and "0080" is decimal 80. 65536 gives no
    // value instead of wrapping round to 0, and "8o" is refused whole, not read as 8.
    for (auto const& c : std::vector<Case> { { " 25565 ", 25565 }, { "+80", 80 }, { "0080", 80 }, { "65535", 65535 },
             { "-1", {} }, { "+", {} }, { "", {} }, { "65536", {} }, { "8o", {} } }) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(property_u16(with("server-port", c.value), "server-port"), c.port);
    }
    // A missing key gives no value and no default port, so the caller has to choose one.
    EXPECT_EQ(property_u16({}, "server-port"), std::nullopt);
}
