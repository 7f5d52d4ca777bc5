/*
 * Pins the text format of a version document in both directions. The reading tests compare exact
 * error messages with their positions, and check defaults, duplicate keys and the nesting limit.
 * The writing tests compare whole documents character by character, then read the result back and
 * compare records. Together they fix key order, indentation and the treatment of unset members, so
 * a change to reader or writer that alters any of these fails here.
 */
#include <orvane/minecraft/version.hpp>

#include <gtest/gtest.h>

#include <string>

using namespace orvane;
using namespace orvane::minecraft;

namespace {

// Gives "read" for an accepted document and the bare error text otherwise, so a table can state
// both outcomes in one column.
std::string read_error(std::string_view text)
{
    auto const version = parse_version_json(text);
    return version ? "read" : version.error().text();
}

// Builds a record that reaches the less common shapes: set and unset optionals, both kinds of
// conditional value, and a library with natives next to one that only has a repository address. A
// new member of the format needs a value here as well as in the expected text below, or the round
// trip will only cover its default.
VersionJson full_version()
{
    Artifact const client { "https://files.example.invalid/client.jar", "0123456789abcdef0123456789abcdef01234567",
        26'000'000, std::nullopt, std::nullopt };
    Library native;
    native.name = "org.lwjgl:lwjgl:3.3.1";
    native.downloads.artifact
        = Artifact { "https://libraries.example.invalid/lwjgl.jar", "aa", 10, "org/lwjgl.jar", std::nullopt };
    // Only the address is set, so the other four members must be written as null.
    native.downloads.classifiers["natives-windows"] = Artifact { "https://libraries.example.invalid/w.jar",
        std::nullopt, std::nullopt, std::nullopt, std::nullopt };
    // Listed with Windows first on purpose or not, the order here does not matter: the container
    // sorts by key, and the expected text has `linux` before `windows`.
    native.natives = { { "windows", "natives-windows-${arch}" }, { "linux", "natives-linux" } };
    native.extract = Extract { { "META-INF/" } };
    // One rule without conditions and one limited to an operating system; as a list, they keep
    // this order in the text.
    native.rules = { Rule { "allow", std::nullopt, std::nullopt },
        Rule { "disallow", OsRule { "osx", std::nullopt, std::nullopt }, std::nullopt } };
    Library loader_library;
    loader_library.name = "net.fabricmc:sponge-mixin:0.12.5";
    loader_library.url = "https://maven.example.invalid/";

    Arguments arguments;
    // The three forms an argument can take: a plain string, a conditional with a single string,
    // and a conditional with a list. The last has no rules, and must still be written as an object
    // rather than reduced to its strings.
    arguments.game = {
        LaunchArg { "--username" },
        LaunchArg { Conditional {
            { Rule { "allow", std::nullopt, std::map<std::string, bool, std::less<>> { { "is_demo_user", true } } } },
            ArgValue { "--demo" } } },
        LaunchArg { Conditional { {}, ArgValue { std::vector<std::string> { "--width", "${resolution_width}" } } } },
    };
    // The C++ literal `^10\\.` is the pattern `^10\.`, and JSON escapes the backslash again, so
    // the expected text shows two.
    arguments.jvm = { LaunchArg { Conditional {
        { Rule { "allow", OsRule { "windows", "^10\\.", "x86" }, std::nullopt } }, ArgValue { "-Xss1M" } } } };

    VersionJson version;
    version.id = "1.20.4";
    version.type = "release";
    version.main_class = "net.minecraft.client.main.Main";
    version.libraries = { native, loader_library };
    version.arguments = arguments;
    version.downloads.client = client;
    // The last two numbers are the size of the index file itself, 400, and the total size,
    // 600000000.
    version.asset_index = AssetIndexRef { "12", "https://meta.example.invalid/12.json", "bb", 400, 600'000'000 };
    version.assets = "12";
    version.java_version = JavaVersion { 17, "java-runtime-gamma" };
    version.logging = Logging { LoggingClient { "-Dlog4j.configurationFile=${path}",
        Artifact { "https://meta.example.invalid/client-1.12.xml", "cc", 888, std::nullopt, "client-1.12.xml" },
        "log4j2-xml" } };
    version.inherits_from = "1.20";
    return version;
}

} // namespace

// Lines and columns count from 1. A bad scalar is reported at its last character: in
// `{"mainClass":null}` the null ends at column 17. A container of the wrong type is reported
// before it is entered: in `{"libraries":{}}` the brace is at column 14 and the error at 13.
TEST(VersionJson, ReadsAndRefusesByTheFormatRules)
{
    // The views point at string literals, which live as long as the program, so the table owns no
    // text.
    struct Case {
        std::string_view text;
        std::string_view error; // "read" when the document reads
    };
    // Null is accepted for `type` and `inheritsFrom` but not for `mainClass`, which has an empty
    // default and no unset state. The major version is held in 32 bits, so 4294967295 reads and
    // 4294967296 is refused. Sizes are unsigned, so -1 is an invalid value and 1.5 an invalid
    // type. Unknown keys are skipped with whatever they contain, but text after the document is
    // refused.
    Case const cases[] = {
        { R"({"id":"x","releaseTime":"2024","complianceLevel":1,"extra":{"deep":[1,{"a":null}]}})", "read" },
        { R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 14" },
        { R"({"mainClass":null})", "invalid type: null, expected a string at line 1 column 17" },
        { R"({"type":null,"inheritsFrom":null})", "read" },
        { R"({"libraries":{}})", "invalid type: map, expected a sequence at line 1 column 13" },
        { R"({"downloads":{"client":{"size":1.5}}})",
            "invalid type: floating point `1.5`, expected u64 at line 1 column 34" },
        { R"({"downloads":{"client":{"size":-1}}})", "invalid value: integer `-1`, expected u64 at line 1 column 33" },
        { R"({"downloads":{"client":{"size":"1"}}})", "invalid type: string \"1\", expected u64 at line 1 column 34" },
        { R"({"javaVersion":{"majorVersion":4294967296}})",
            "invalid value: integer `4294967296`, expected u32 at line 1 column 41" },
        { R"({"javaVersion":{"majorVersion":4294967295}})", "read" },
        { R"({"libraries":[{"rules":[{"action":"allow","features":{"f":"true"}}]}]})",
            "invalid type: string \"true\", expected a boolean at line 1 column 64" },
        { R"({"libraries":[{"name":"a","natives":{"linux":1}}]})",
            "invalid type: integer `1`, expected a string at line 1 column 46" },
        { "\"1.20\"", "invalid type: string \"1.20\", expected struct VersionJson at line 1 column 6" },
        { "{} {}", "trailing characters at line 1 column 4" },
        { "{\"id\":\"a\",\n\"id\":\"b\"}", "duplicate field `id` at line 2 column 4" },
        // Launch arguments: a string, or an object with both `rules` and `value`; nothing else.
        { R"({"arguments":{"game":["--a",{"rules":[],"value":["x","y"]},{"rules":[],"value":"z","other":1}]}})",
            "read" },
        { R"({"arguments":{"game":[{"rules":[]}]}})",
            "data did not match any variant of untagged enum LaunchArg at line 1 column 34" },
        { R"({"arguments":{"game":[{"value":"x"}]}})",
            "data did not match any variant of untagged enum LaunchArg at line 1 column 35" },
        { R"({"arguments":{"jvm":[7]}})",
            "data did not match any variant of untagged enum LaunchArg at line 1 column 22" },
        { R"({"arguments":{"jvm":[null]}})",
            "data did not match any variant of untagged enum LaunchArg at line 1 column 25" },
        { R"({"arguments":{"jvm":[{"rules":[],"value":["a",1]}]}})",
            "data did not match any variant of untagged enum LaunchArg at line 1 column 49" },
        { R"({"arguments":{"jvm":[{"rules":[],"rules":[],"value":"a"}]}})",
            "data did not match any variant of untagged enum LaunchArg at line 1 column 56" },
        { R"({"arguments":{"jvm":[{"rules":[{"action":"allow","action":"allow"}],"value":"a"}]}})",
            "data did not match any variant of untagged enum LaunchArg at line 1 column 80" },
        { R"({"arguments":{"game":[{"rules":[{"features":{"is_demo_user":"true"}}],"value":"--demo"}]}})",
            "data did not match any variant of untagged enum LaunchArg at line 1 column 87" },
        { R"({"arguments":{"game":"--a"}})", "invalid type: string \"--a\", expected a sequence at line 1 column 26" },
    };
    // For a launch argument the message does not say what was wrong inside it, and the position is
    // the end of the whole entry. In `{"rules":[],"value":["a",1]}` the bad number stands at
    // column 47, but the error is at the closing brace, column 49. The same holds for a duplicate
    // key or a bad feature flag within an entry's rules.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_error(c.text), c.error);
    }
}

TEST(VersionJson, MissingKeysTakeTheirDefaults)
{
    auto const empty = parse_version_json("{}");
    ASSERT_TRUE(empty);
    // No key is required at the top level, not even `id`, so a caller that needs one has to check
    // for it after reading.
    EXPECT_EQ(*empty, VersionJson {});

    // A present `javaVersion` with no major is major 0, which the Java choice treats differently from none.
    auto const component_only = parse_version_json(R"({"javaVersion":{"component":"jre-legacy"}})");
    ASSERT_TRUE(component_only);
    // Checked apart from the document itself, because the member is optional and the next line
    // reads through it.
    ASSERT_TRUE(component_only->java_version);
    EXPECT_EQ(component_only->java_version->major_version, 0u);

    auto const profile_library = parse_version_json(R"({"libraries":[{"name":"a:b:1","url":"https://m.invalid/"}]})");
    ASSERT_TRUE(profile_library);
    ASSERT_EQ(profile_library->libraries.size(), 1u);
    auto const& library = profile_library->libraries[0];
    // `downloads` is missing from this library, which gives an empty record and not an error, so
    // callers can look into it without a check.
    EXPECT_FALSE(library.downloads.artifact);
    EXPECT_TRUE(library.downloads.classifiers.empty());
    EXPECT_TRUE(library.natives.empty());
    EXPECT_TRUE(library.rules.empty());
    EXPECT_EQ(library.url, "https://m.invalid/");

    // Profiles publish a library's digests beside its name; they survive a write and a read.
    auto const published = parse_version_json(
        R"({"libraries":[{"name":"a:b:1","url":"https://m.invalid/","md5":"0","sha1":"11","size":23,"sha512":"55"}]})");
    // The digests are far shorter than real ones and still read, so their length and form are not
    // checked at this stage.
    ASSERT_TRUE(published);
    // Goes through the writer as well, as a digest that was read but not written would be lost
    // once the document is saved.
    auto const again = parse_version_json(write_version_json(*published));
    ASSERT_TRUE(again);
    auto const& digests = again->libraries.at(0);
    EXPECT_EQ(digests.sha1, "11");
    EXPECT_EQ(digests.size, 23u);
    // A digest that was not published must stay unset and not turn into an empty string, which
    // would look like a value to compare with.
    EXPECT_FALSE(digests.sha256);
    EXPECT_EQ(digests.sha512, "55");
}

// In a map such as `natives` a repeated key is allowed and the last value wins, while a repeated
// field of a record, such as `id`, is refused by the table above.
TEST(VersionJson, KeepsArgumentShapesAndLastMapValue)
{
    auto const version
        = parse_version_json(R"({"arguments":{"game":["--a",{"rules":[],"value":["x","y"]},{"rules":[],"value":"z"}]},)"
                             R"("libraries":[{"natives":{"linux":"first","linux":"second"}}]})");
    ASSERT_TRUE(version) << version.error().text();
    auto const& game = version->arguments->game;
    // Stops the test before the list is indexed below, as `operator[]` does not check its range.
    ASSERT_EQ(game.size(), 3u);
    EXPECT_EQ(std::get<std::string>(game[0]), "--a");
    // Each `std::get` throws if the entry has another shape, so these lines check the shape as
    // well as the content. A value given as a list stays a list, and a single string is not
    // wrapped into one.
    EXPECT_EQ(std::get<std::vector<std::string>>(std::get<Conditional>(game[1]).value),
        (std::vector<std::string> { "x", "y" }));
    EXPECT_EQ(std::get<std::string>(std::get<Conditional>(game[2]).value), "z");
    EXPECT_EQ(version->libraries[0].natives.at("linux"), "second");
}

TEST(VersionJson, RefusesNestingBeyondTheLimitAnywhere)
{
    // Puts the arrays under an unknown key, whose value is skipped, to show that skipped content
    // is held to the limit too. The brackets are balanced, so depth is the only thing wrong with
    // the document.
    auto nested
        = [](int depth) { return R"({"id":"x","unknown":)" + std::string(depth, '[') + std::string(depth, ']') + "}"; };
    // The outer object counts as a level, so this document is 121 levels deep.
    EXPECT_EQ(read_error(nested(120)), "read");
    // The text before the first bracket is 20 characters long, so column 147 is the 127th bracket.
    // With the outer object that is the 128th level, where reading stops without going through the
    // rest.
    EXPECT_EQ(read_error(nested(500)), "recursion limit exceeded at line 1 column 147");
}

TEST(VersionJson, WritesEveryMemberOfAnEmptyDocument)
{
    // Unset members are written as null rather than left out, lists as `[]`, and `downloads` as an
    // object with two nulls because it is not optional. The text ends at the closing brace without
    // a line break.
    EXPECT_EQ(write_version_json(VersionJson {}), R"({
  "id": "",
  "type": null,
  "mainClass": "",
  "libraries": [],
  "arguments": null,
  "minecraftArguments": null,
  "downloads": {
    "client": null,
    "server": null
  },
  "assetIndex": null,
  "assets": null,
  "javaVersion": null,
  "logging": null,
  "inheritsFrom": null
})");
}

TEST(VersionJson, WritesTheFixedLayoutAndReadsItBack)
{
    // One record serves for both the expected text and the comparison after reading back.
    auto const version = full_version();
    auto const written = write_version_json(version);
    // Keys follow a fixed order with two spaces of indentation per level, and empty containers
    // stay on one line. Unset members appear as null, with one exception: a library's own digests
    // and size, set in neither library here, have no key at all. A classifier map is an object
    // keyed by name, while rules and arguments are arrays.
    EXPECT_EQ(written, R"({
  "id": "1.20.4",
  "type": "release",
  "mainClass": "net.minecraft.client.main.Main",
  "libraries": [
    {
      "name": "org.lwjgl:lwjgl:3.3.1",
      "downloads": {
        "artifact": {
          "url": "https://libraries.example.invalid/lwjgl.jar",
          "sha1": "aa",
          "size": 10,
          "path": "org/lwjgl.jar",
          "id": null
        },
        "classifiers": {
          "natives-windows": {
            "url": "https://libraries.example.invalid/w.jar",
            "sha1": null,
            "size": null,
            "path": null,
            "id": null
          }
        }
      },
      "natives": {
        "linux": "natives-linux",
        "windows": "natives-windows-${arch}"
      },
      "extract": {
        "exclude": [
          "META-INF/"
        ]
      },
      "rules": [
        {
          "action": "allow",
          "os": null,
          "features": null
        },
        {
          "action": "disallow",
          "os": {
            "name": "osx",
            "version": null,
            "arch": null
          },
          "features": null
        }
      ],
      "url": null
    },
    {
      "name": "net.fabricmc:sponge-mixin:0.12.5",
      "downloads": {
        "artifact": null,
        "classifiers": {}
      },
      "natives": {},
      "extract": null,
      "rules": [],
      "url": "https://maven.example.invalid/"
    }
  ],
  "arguments": {
    "game": [
      "--username",
      {
        "rules": [
          {
            "action": "allow",
            "os": null,
            "features": {
              "is_demo_user": true
            }
          }
        ],
        "value": "--demo"
      },
      {
        "rules": [],
        "value": [
          "--width",
          "${resolution_width}"
        ]
      }
    ],
    "jvm": [
      {
        "rules": [
          {
            "action": "allow",
            "os": {
              "name": "windows",
              "version": "^10\\.",
              "arch": "x86"
            },
            "features": null
          }
        ],
        "value": "-Xss1M"
      }
    ]
  },
  "minecraftArguments": null,
  "downloads": {
    "client": {
      "url": "https://files.example.invalid/client.jar",
      "sha1": "0123456789abcdef0123456789abcdef01234567",
      "size": 26000000,
      "path": null,
      "id": null
    },
    "server": null
  },
  "assetIndex": {
    "id": "12",
    "url": "https://meta.example.invalid/12.json",
    "sha1": "bb",
    "size": 400,
    "totalSize": 600000000
  },
  "assets": "12",
  "javaVersion": {
    "majorVersion": 17,
    "component": "java-runtime-gamma"
  },
  "logging": {
    "client": {
      "argument": "-Dlog4j.configurationFile=${path}",
      "file": {
        "url": "https://meta.example.invalid/client-1.12.xml",
        "sha1": "cc",
        "size": 888,
        "path": null,
        "id": "client-1.12.xml"
      },
      "type": "log4j2-xml"
    }
  },
  "inheritsFrom": "1.20"
})");

    // The comparison above only proves what the writer puts out. Reading the text back shows that
    // the reader restores the nulls as unset, the escaped pattern, and the difference between
    // plain and conditional arguments.
    auto const back = parse_version_json(written);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, version);
}
