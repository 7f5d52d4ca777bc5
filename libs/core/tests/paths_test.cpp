/*
 * Pins down how text from outside becomes a path and how the data folder is laid out and made. The
 * first tests check joining, containment, identifiers and folder names, mostly with tables of
 * cases whose failing row a trace names. Then come the choice of the data root from the
 * environment and the fixed paths below it. The last tests work on disk in a TempDir, planting
 * files and links where folders belong to see which ones stop the call and which are only
 * reported.
 */
#include "temp_dir.hpp"

#include <orvane/core/paths.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

using namespace orvane::core;
namespace fs = std::filesystem;

TEST(SafeJoin, JoinsOnlyNamesThatStayInsideTheBase)
{
    struct Case {
        std::string_view relative;
        std::optional<fs::path> joined; // nullopt: refused as PathTraversal.
    };
    // Both kinds of slash separate names, and "." and empty pieces are dropped. A ".." is refused
    // even where the result would stay inside: "a/../b" would be /base/b, yet it is an error and
    // not a shortened path.
    Case const cases[] = {
        { "mods/a.jar", "/base/mods/a.jar" },
        { "mods\\a.jar", "/base/mods/a.jar" },
        { "./mods/./a.jar", "/base/mods/a.jar" },
        { "mods//a.jar/", "/base/mods/a.jar" },
        { "a/C:/b", "/base/a/C:/b" }, // A drive only counts at the start.
        { "...", "/base/..." },
        { "../x", std::nullopt },
        { "a/../b", std::nullopt },
        { "a\\..\\..\\b", std::nullopt },
        { "mods/..", std::nullopt },
        { "C:x", std::nullopt },
        { "C:\\x", std::nullopt },
        { "c:/x", std::nullopt },
        { "/etc/passwd", std::nullopt },
        { "\\x", std::nullopt },
        { "\\\\server\\share\\x", std::nullopt },
        { "\\\\?\\C:\\x", std::nullopt },
        { "\\\\.\\COM1", std::nullopt },
        { "//server/share/x", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.relative);
        auto const joined = safe_join("/base", c.relative);
        if (c.joined) {
            ASSERT_TRUE(joined.has_value()) << joined.error().message();
            EXPECT_EQ(*joined, *c.joined);
        } else {
            ASSERT_FALSE(joined.has_value()) << *joined;
            EXPECT_EQ(joined.error().kind(), ErrorKind::PathTraversal);
            EXPECT_EQ(joined.error().text(), c.relative); // As the caller gave it.
        }
    }
}

TEST(SafeJoin, RefusesEmptyTextAndNulBytes)
{
    auto const empty = safe_join("/base", "");
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().message(), "invalid input: empty relative path");

    using namespace std::string_view_literals;
    // The sv suffix keeps the full length; as C strings these would end at the NUL, "a\0b" as "a".
    // The last text looks harmless up to its NUL and climbs out after it. It must give
    // InvalidInput, not PathTraversal, so the NUL decides before the ".." does.
    for (auto const text : { "a\0b"sv, "\0"sv, "mods/a.jar\0/../../x"sv }) {
        auto const joined = safe_join("/base", text);
        ASSERT_FALSE(joined.has_value());
        EXPECT_EQ(joined.error().kind(), ErrorKind::InvalidInput);
    }
}

TEST(IsInsideDir, ComparesWholeComponentsAndRefusesParentSteps)
{
    // `below` leaves the folder itself out: what a move or a removal of a whole folder may take.
    struct Case {
        fs::path dir;
        fs::path path;
        bool inside;
        bool below;
    };
    // A trailing slash or a "." changes nothing on either side. The two rows with ".." begin with
    // the component "data", so comparing leading components alone would accept them, though both
    // lead to /etc.
    Case const cases[] = {
        { "/data", "/data/x/y", true, true },
        { "/data", "/data", true, false },
        { "/data/", "/data", true, false },
        { "/data", "/data/.", true, false },
        { "/data/", "/data/x", true, true },
        { "/data", "/data/./x", true, true },
        { "/a/b", "/a/bc/x", false, false }, // A sibling sharing a prefix is not inside.
        { "/data", "/data/../etc", false, false },
        { "/data", "/data/x/../../etc", false, false },
        { "/data", "/other", false, false },
        { "/data", "data/x", false, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.dir.string() + " | " + c.path.string());
        EXPECT_EQ(is_inside_dir(c.dir, c.path), c.inside);
        // Below implies inside in each row; the two answers differ only where the path is the
        // folder itself.
        EXPECT_EQ(is_below_dir(c.dir, c.path), c.below);
    }
}

TEST(ValidateIdentifier, AcceptsShortAsciiNamesOnly)
{
    struct Case {
        std::string value;
        bool ok;
    };
    // The limit is tested on both sides, 64 accepted and 65 refused. The row with \xC3\xA9 is
    // short enough and fails only for its two bytes outside ASCII.
    Case const cases[] = {
        { "my-world_1.2", true },
        { std::string(64, 'a'), true },
        { std::string(65, 'a'), false },
        { "", false },
        { ".hidden", false },
        { "has blank", false },
        { "caf\xC3\xA9", false },
        { "a/b", false },
        { "..", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(validate_identifier(c.value, "instance id").has_value(), c.ok);
    }
    // The second argument is the label the message starts with, so one check can serve several
    // kinds of id.
    EXPECT_EQ(validate_identifier("", "server id").error().message(),
              "invalid input: server id must be 1..=64 characters");
    EXPECT_EQ(validate_identifier(".x", "account id").error().message(),
              "invalid input: account id may only contain letters, digits, '-', '_' and '.' and may not start with '.'");
}

TEST(SanitizeFolderName, KeepsLettersDigitsAndAFewMarks)
{
    struct Case {
        std::string input;
        std::string output;
    };
    std::string const e_acute = "\xC3\xA9";
    std::string const math_bold_a = "\xF0\x9D\x90\x80"; // U+1D400, a four-byte letter.
    // In "../../etc" both slashes become '_' and the leading dots go, which leaves "_.._etc": one
    // name with no separator. The "\xFF" literal is split because the 'b' would otherwise be read
    // as part of the hex escape. The length limit counts characters, not bytes: the last row
    // starts as 99 characters in 100 bytes and keeps 80 characters in 81 bytes.
    Case const cases[] = {
        { "My:World*", "My_World_" },
        { "Caf" + e_acute + " (1)", "Caf" + e_acute + " (1)" },
        { " ..name.. ", "name" },
        { "...", "unnamed" },
        { "", "unnamed" },
        { "../../etc", "_.._etc" },
        { "a\xFF" "b", "a_b" }, // An invalid byte is one replaced character.
        { std::string(100, 'x'), std::string(80, 'x') },
        { std::string(79, 'x') + " y", std::string(79, 'x') + " " }, // Nothing trimmed after the cut.
        { std::string(100, 'x').replace(0, 2, e_acute), e_acute + std::string(79, 'x') },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(sanitize_folder_name(c.input), c.output);
    }

    // 80 four-byte letters would be 320 bytes, more than a Linux file name may hold.
    std::string many_letters;
    for (int i = 0; i < 100; ++i)
        many_letters += math_bold_a;
    // The input is 100 letters of 4 bytes, 400 bytes in all. The limit of 80 characters would
    // still leave 320, so a second limit, in bytes, has to cut further.
    auto const name = sanitize_folder_name(many_letters);
    EXPECT_LE(name.size(), 255u);
    // A multiple of 4 shows that the cut fell between letters, not inside one: 255 bytes have room
    // for 63 whole letters, 252 bytes. An empty name would pass this and the check above, so the
    // next line also asks for the first letter.
    EXPECT_EQ(name.size() % 4, 0u);
    EXPECT_EQ(name.substr(0, 4), math_bold_a);
}

TEST(ResolveDataRoot, PrefersLocalAppDataThenXdgThenHome)
{
    using Environment = std::map<std::string, std::string>;
    struct Case {
        Environment environment;
        std::optional<fs::path> root;
    };
    // Each row drops the variable that won the row before, so the next in order has to take over.
    // Only the HOME rows add .local/share; the other two variables name the parent folder
    // directly.
    Case const cases[] = {
        { { { "LOCALAPPDATA", "/l" }, { "XDG_DATA_HOME", "/x" }, { "HOME", "/h" } }, "/l/OrvaneLauncher" },
        { { { "XDG_DATA_HOME", "/x" }, { "HOME", "/h" } }, "/x/OrvaneLauncher" },
        { { { "HOME", "/h" } }, "/h/.local/share/OrvaneLauncher" },
        // Empty or relative values would put the data folder wherever the program was started.
        { { { "LOCALAPPDATA", "" }, { "XDG_DATA_HOME", "rel" }, { "HOME", "/h" } }, "/h/.local/share/OrvaneLauncher" },
        { { { "HOME", "" } }, std::nullopt },
        { {}, std::nullopt },
    };
    for (auto const& c : cases) {
        // The lookup is passed in, so the real environment of the test run plays no part. It keeps
        // an unset variable (nullopt) apart from one set to an empty string, and the rows expect
        // both to be passed over.
        auto const layout = resolve_data_root([&](std::string const& name) -> std::optional<std::string> {
            auto const it = c.environment.find(name);
            return it == c.environment.end() ? std::nullopt : std::optional(it->second);
        });
        if (c.root) {
            ASSERT_TRUE(layout.has_value());
            EXPECT_EQ(layout->root, *c.root);
        } else {
            ASSERT_FALSE(layout.has_value());
            EXPECT_EQ(layout.error().message(), "neither LOCALAPPDATA nor HOME is set");
        }
    }
}

TEST(DataLayout, NamesTheFixedPathsUnderTheRoot)
{
    // The root need not exist: these paths are only put together, and nothing is read or made on
    // disk.
    DataLayout const layout { "/r" };
    EXPECT_EQ(layout.database_path(), "/r/db/orvane.db");
    EXPECT_EQ(layout.libraries_dir(), "/r/minecraft/libraries");
    EXPECT_EQ(layout.asset_objects_dir(), "/r/minecraft/assets/objects");
    EXPECT_EQ(layout.asset_indexes_dir(), "/r/minecraft/assets/indexes");
    EXPECT_EQ(layout.versions_dir(), "/r/minecraft/versions");
    EXPECT_EQ(layout.instance_dir("pack-1"), fs::path("/r/instances/pack-1"));

    // Joined as it stands, this id would give /r/instances/../../etc, which is /etc. Unlike the
    // fixed paths, instance_dir takes text from its caller and so can fail.
    auto const escaped = layout.instance_dir("../../etc");
    ASSERT_FALSE(escaped.has_value());
    EXPECT_EQ(escaped.error().kind(), ErrorKind::InvalidInput);
    // rfind from position 0 can match only at the start, so this asks whether the text begins with
    // the label.
    EXPECT_EQ(escaped.error().text().rfind("instance id", 0), 0u);
}

TEST(EnsureDataDirs, CreatesEveryFolderAndIsRepeatable)
{
    orvane::testing::TempDir temp;
    // "nested" does not exist yet, so the parents of the root have to be made too.
    DataLayout const layout { temp.path() / "nested" / "OrvaneLauncher" };
    ASSERT_TRUE(ensure_data_dirs(layout).has_value());
    ASSERT_TRUE(ensure_data_dirs(layout).has_value());
    for (auto const& dir : { layout.database_path().parent_path(), layout.asset_objects_dir(),
                             layout.asset_indexes_dir(), layout.libraries_dir(), layout.versions_dir(),
                             layout.instances_dir(), layout.servers_dir(), layout.java_dir(), layout.logs_dir(),
                             layout.backups_dir(), layout.cache_dir() }) {
        EXPECT_TRUE(fs::is_directory(dir)) << dir;
    }
}

// A file or a dangling link where one folder belongs used to stop every start. The folders after it are still
// made and the one left out is named; only the root and db, which every start needs, stop it.
TEST(EnsureDataDirs, PassesOverAFolderItCannotCreateAndNamesIt)
{
    // `plant` is a plain function pointer, so the lambdas given for it cannot capture anything;
    // all they need comes in as `at`.
    struct Case {
        char const* label;
        void (*plant)(fs::path const& at);
    };
    for (auto const& [label, plant] : {
             Case { "a file", [](fs::path const& at) { std::ofstream(at) << "not a folder"; } },
             Case { "a dangling link", [](fs::path const& at) { fs::create_symlink("gone", at); } },
         }) {
        SCOPED_TRACE(label);
        orvane::testing::TempDir temp;
        DataLayout const layout { temp.path() };
        plant(layout.logs_dir());
        plant(layout.backups_dir());

        auto const created = ensure_data_dirs(layout);
        ASSERT_TRUE(created.has_value()) << created.error().message();
        // Success carries a list of the errors for the folders passed over, here logs and then
        // backups. A caller that looks only at has_value() does not learn of them.
        ASSERT_EQ(created->size(), 2U);
        EXPECT_EQ((*created)[0].kind(), ErrorKind::Io);
        EXPECT_EQ((*created)[0].path(), layout.logs_dir());
        EXPECT_EQ((*created)[1].path(), layout.backups_dir());
        EXPECT_TRUE(fs::is_directory(layout.cache_dir()));
        EXPECT_TRUE(fs::is_directory(layout.java_dir()));

        // The first call made this folder, so it has to go before something else can be planted in
        // its place. The logs and backups obstacles are still there, and the error must name db
        // and not one of them.
        fs::remove_all(layout.database_path().parent_path());
        plant(layout.database_path().parent_path());
        auto const without_db = ensure_data_dirs(layout);
        ASSERT_FALSE(without_db.has_value());
        EXPECT_EQ(without_db.error().path(), layout.database_path().parent_path());
    }
}

// A folder the player linked elsewhere is followed all the way down; a file or a dangling link where a folder
// belongs is named; nothing is made outside the data folder.
TEST(CreateOwnFolders, FollowsThePlayersLinksAndNamesWhatIsNoFolder)
{
    orvane::testing::TempDir temp;
    DataLayout const layout { temp.path() / "data" };
    auto const other_disk = temp.path() / "other-disk";
    fs::create_directories(layout.root);
    fs::create_directories(other_disk);
    // The link leads out of the data folder, to its sibling other-disk. That is allowed because
    // the link is the player's own; a ".." in the requested path, tried at the end, is not.
    fs::create_directory_symlink(other_disk, layout.backups_dir());

    auto const servers = layout.backups_dir() / "servers" / "main";
    ASSERT_TRUE(create_own_folders(layout, servers).has_value());
    EXPECT_TRUE(fs::is_directory(other_disk / "servers" / "main"));
    // The link itself must survive: replacing it with a real folder would cut the player off from
    // what is stored on the other side.
    EXPECT_TRUE(fs::is_symlink(layout.backups_dir()));

    struct Case {
        std::string label;
        void (*arrange)(fs::path const& backups);
    };
    for (auto const& c : std::vector<Case> {
             { "a file", [](fs::path const& backups) { std::ofstream(backups) << "not a folder"; } },
             { "a dangling link",
               [](fs::path const& backups) { fs::create_directory_symlink(backups.parent_path() / "gone", backups); } },
         }) {
        SCOPED_TRACE(c.label);
        // remove() takes away the link and not what it points to, and in the second round the
        // planted file. Either way the name is free for the next obstacle.
        fs::remove(layout.backups_dir());
        c.arrange(layout.backups_dir());
        auto const created = create_own_folders(layout, servers);
        ASSERT_FALSE(created.has_value());
        EXPECT_EQ(created.error().kind(), ErrorKind::Io);
        // The error names the obstacle itself, not the deeper servers/main that was asked for, so
        // the player can be told what to move.
        EXPECT_EQ(created.error().path(), layout.backups_dir());
        // The dangling link gives the same error as the file, although following it finds nothing
        // at all.
        EXPECT_EQ(created.error().os_error(), std::make_error_code(std::errc::not_a_directory));
    }

    auto const outside = create_own_folders(layout, layout.root / ".." / "elsewhere");
    ASSERT_FALSE(outside.has_value());
    EXPECT_EQ(outside.error().kind(), ErrorKind::PathTraversal);
    // The refusal has to come before any folder is made; the path would resolve to this one, next
    // to the data folder.
    EXPECT_FALSE(fs::exists(temp.path() / "elsewhere"));
}
