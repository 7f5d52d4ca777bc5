/*
 * Checks the argument list that starts the game, from a parsed version document and a
 * LaunchContext to the finished order: java, heap sizes, the version's JVM arguments, the logging
 * argument, the user's own JVM arguments, the main class, then the game arguments. The pieces it
 * rests on, the offline identity and the filling of placeholders, are tested on their own first.
 * The last test covers the printable form of a command, in which the access token is masked.
 * Nothing here starts a process; the paths are compared as text.
 */
#include <orvane/core/error.hpp>
#include <orvane/minecraft/launch_command.hpp>
#include <orvane/minecraft/placeholders.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

using namespace orvane;
using namespace orvane::minecraft;

namespace {

// EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. After a
// failed parse the test goes on with an empty document and is reported as failed anyway.
VersionJson parse(std::string_view json)
{
    auto parsed = parse_version_json(json);
    EXPECT_TRUE(parsed) << parsed.error().message();
    return parsed ? *parsed : VersionJson {};
}

// A fixed machine, so that the operating system rules in the documents give the same answer
// wherever the tests run.
RuleEnvironment const linux_machine { "linux", "6.1.0", "x86_64", {} };

// A current document: a Linux-only JVM argument, a Windows-only one, the class path, and resolution arguments
// that apply only with a custom window size.
constexpr std::string_view modern_json = R"({
  "id": "1.20.4", "type": "release", "mainClass": "net.minecraft.client.main.Main",
  "assetIndex": {"id": "12", "url": "https://example.invalid/12.json"},
  "libraries": [
    {"name": "com.mojang:brigadier:1.2.9"},
    {"name": "org.lwjgl:lwjgl:3.3.3", "rules": [{"action": "allow", "os": {"name": "windows"}}]},
    {"name": "com.mojang:brigadier:1.2.9", "rules": [{"action": "allow"}]},
    {"name": "org.ow2.asm:asm:9.6"}
  ],
  "arguments": {
    "jvm": [
      {"rules": [{"action": "allow", "os": {"name": "linux"}}], "value": ["-Dos=linux", "-Xss1M"]},
      {"rules": [{"action": "allow", "os": {"name": "windows"}}], "value": "-Dos=windows"},
      "-Djava.library.path=${natives_directory}", "-cp", "${classpath}"
    ],
    "game": [
      "--username", "${auth_player_name}", "--uuid", "${auth_uuid}", "--accessToken", "${auth_access_token}",
      "--userType", "${user_type}", "--xuid", "${auth_xuid}", "--assetIndex", "${assets_index_name}",
      "--gameDir", "${game_directory}",
      {"rules": [{"action": "allow", "features": {"has_custom_resolution": true}}],
       "value": ["--width", "${resolution_width}", "--height", "${resolution_height}"]},
      "--plainWidth=${resolution_width}"
    ]
  }
})";

class LaunchCommandTest : public ::testing::Test {
protected:
    core::DataLayout layout { "/data/OrvaneLauncher" };
    VersionJson version = parse(modern_json);

    // The starting point that tests adjust: 4096 MB, an offline player, and no window size, extra
    // JVM arguments or logging file. The instance folder has a letter outside ASCII, which must
    // come through to the arguments unchanged.
    LaunchContext context(VersionJson const& document) const
    {
        return { std::nullopt, std::nullopt, document, "/jvm/21/bin/java", layout, "/data/instances/cafés-1a2b3c4d",
            offline_session("Player"), "0123456789abcdef", {}, linux_machine, 4096, false };
    }

    // Reports a refusal as a test failure and returns an empty list; tests that expect a refusal
    // call build_launch_command themselves.
    std::vector<std::string> build(LaunchContext const& launch) const
    {
        auto command = build_launch_command(launch);
        EXPECT_TRUE(command) << command.error().message();
        return command ? *command : std::vector<std::string> {};
    }
};

// Compares whole arguments, so "--width" does not match "--plainWidth=...".
bool contains(std::vector<std::string> const& command, std::string_view argument)
{
    return std::ranges::find(command, argument) != command.end();
}

} // namespace

// Expected values from the reference construction:
//   python3 -c "import hashlib; b=bytearray(hashlib.md5(b'OfflinePlayer:Player').digest());
//               b[6]=b[6]&0x0f|0x30; b[8]=b[8]&0x3f|0x80; print(b.hex())"
TEST(OfflineIdentity, UuidIsTheNameBasedVersion3OfTheOfflineName)
{
    struct Case {
        std::string_view name;
        std::string_view uuid;
    };
    // The two fixed parts of such a UUID can be read off: the third group starts with the version
    // 3 (3998, 3c21), and the fourth starts with 8, 9, a or b for the variant (958a, b8a8).
    for (auto [name, uuid] : { Case { "Player", "a01e3843-e521-3998-958a-f459800e4d11" },
             Case { "Steve", "5627dd98-e6be-3c21-b8a8-e92344183641" } }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(offline_uuid(name), uuid);
    }
    EXPECT_NE(offline_uuid("steve"), offline_uuid("Steve")); // No case folding.
    // "0" ends up as the access token and "legacy" as the user type. The missing last value
    // becomes an empty --xuid argument in the full command below.
    EXPECT_EQ(offline_session("Player"),
              (LaunchIdentity { "Player", "a01e3843-e521-3998-958a-f459800e4d11", "0", "legacy", std::nullopt }));
}

TEST(SubstitutePlaceholders, FillsKnownKeysOnly)
{
    // "loop" has its own placeholder as its value: filled-in text must not be searched again, or
    // this key would never come to an end.
    PlaceholderMap const values { { "auth_player_name", "Steve" }, { "version_name", "1.20.4" },
        { "loop", "${loop}" } };
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    // An unknown key and a placeholder without its closing brace stay as written. In
    // "${a${version_name}}" the inner one is filled, and the result "${a1.20.4}" is not tried
    // again. A lone '$' is plain text.
    for (auto [text, expected] : { Case { "${auth_player_name}", "Steve" },
             Case { "--width=${resolution_width}", "--width=${resolution_width}" },
             Case { "${a${version_name}}", "${a1.20.4}" }, Case { "open ${version_name", "open ${version_name" },
             Case { "${loop}", "${loop}" }, Case { "$${version_name}$", "$1.20.4$" }, Case { "", "" } }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(substitute_placeholders(text, values), expected);
    }
}

TEST_F(LaunchCommandTest, InitialHeapIsHalfTheMaximumWithinBounds)
{
    struct Case {
        std::uint32_t memory;
        std::string_view initial;
    };
    // The half is rounded down, so 513 gives 256 just as 512 does. 8192 reaches the upper bound of
    // 4096 exactly, and 20000 would give 10000 but is held there.
    for (auto [memory, initial] : { Case { 512, "-Xms256M" }, Case { 513, "-Xms256M" }, Case { 1000, "-Xms500M" },
             Case { 6144, "-Xms3072M" }, Case { 8192, "-Xms4096M" }, Case { 20000, "-Xms4096M" } }) {
        SCOPED_TRACE(memory);
        auto launch = context(version);
        launch.memory_mb = memory;
        auto const command = build(launch);
        // build returns an empty list after a refusal, so the size has to be asserted before the
        // list is indexed.
        ASSERT_GE(command.size(), 3U);
        EXPECT_EQ(command[1], "-Xmx" + std::to_string(memory) + "M");
        EXPECT_EQ(command[2], initial);
    }
}

TEST_F(LaunchCommandTest, BuildsTheWholeCommandInOrder)
{
    // With both width and height set, the rule on has_custom_resolution applies and the resolution
    // arguments appear.
    auto launch = context(version);
    launch.width = 1280;
    launch.height = 720;
    // The user's own arguments have their placeholders filled too, as the -Dgame.dir entry in the
    // expected list shows.
    launch.jvm_args = { "-Dgame.dir=${game_directory}" };
    auto const libraries = "/data/OrvaneLauncher/minecraft/libraries/";
    // brigadier is listed twice in the document but appears once, lwjgl is dropped by its Windows
    // rule, and the version's own jar comes last. A name such as org.ow2.asm:asm:9.6 turns into
    // the path org/ow2/asm/asm/9.6/asm-9.6.jar.
    auto const classpath = std::string(libraries) + "com/mojang/brigadier/1.2.9/brigadier-1.2.9.jar:" + libraries
        + "org/ow2/asm/asm/9.6/asm-9.6.jar:/data/OrvaneLauncher/minecraft/versions/1.20.4/1.20.4.jar";
    // The empty string after --xuid must stay an argument of its own; without it the game would
    // read "--assetIndex" as the value of --xuid.
    std::vector<std::string> const expected { "/jvm/21/bin/java", "-Xmx4096M", "-Xms2048M", "-Dos=linux", "-Xss1M",
        "-Djava.library.path=/data/OrvaneLauncher/minecraft/versions/1.20.4/natives", "-cp", classpath,
        "-Dgame.dir=/data/instances/cafés-1a2b3c4d", "net.minecraft.client.main.Main", "--username", "Player",
        "--uuid", "a01e3843-e521-3998-958a-f459800e4d11", "--accessToken", "0", "--userType", "legacy", "--xuid", "",
        "--assetIndex", "12", "--gameDir", "/data/instances/cafés-1a2b3c4d", "--width", "1280", "--height", "720",
        "--plainWidth=1280" };
    EXPECT_EQ(build(launch), expected);
}

TEST_F(LaunchCommandTest, ResolutionNeedsBothWidthAndHeight)
{
    auto launch = context(version);
    // Width alone does not switch the feature on, and it does not give resolution_width a value
    // either: the argument without a rule keeps its placeholder.
    launch.width = 1280;
    auto const command = build(launch);
    EXPECT_FALSE(contains(command, "--width"));
    EXPECT_TRUE(contains(command, "--plainWidth=${resolution_width}"));
}

TEST_F(LaunchCommandTest, FallsBackToTheClassPathArgumentsWhenNoJvmArgumentApplies)
{
    // Two ways to end up with no JVM argument: an empty list, and a list whose only entry is ruled
    // out on Linux.
    for (std::string_view jvm :
         { R"([])", R"([{"rules": [{"action": "allow", "os": {"name": "osx"}}], "value": "-X"}])" }) {
        SCOPED_TRACE(jvm);
        auto const document = parse(fmt::format(
            R"({{"id": "1.20.4", "mainClass": "M", "arguments": {{"jvm": {}, "game": ["--demo"]}}}})", jvm));
        auto const command = build(context(document));
        // Java, two heap sizes, the library path, -cp with its value, the main class and --demo
        // make 8.
        ASSERT_EQ(command.size(), 8U);
        EXPECT_EQ(command[3], "-Djava.library.path=/data/OrvaneLauncher/minecraft/versions/1.20.4/natives");
        EXPECT_EQ(command[4], "-cp");
        EXPECT_EQ(command[5], "/data/OrvaneLauncher/minecraft/versions/1.20.4/1.20.4.jar");
        EXPECT_EQ(std::ranges::count(command, "-cp"), 1);
    }
    // Here one JVM argument does apply but none gives the class path. Only -cp and its value are
    // added, after -Dkeep=1; the library path is not.
    auto const without_cp = parse(R"({"id": "x", "mainClass": "M", "arguments": {"jvm": ["-Dkeep=1"]}})");
    std::vector<std::string> const expected { "/jvm/21/bin/java", "-Xmx4096M", "-Xms2048M", "-Dkeep=1", "-cp",
        "/data/OrvaneLauncher/minecraft/versions/x/x.jar", "M" };
    EXPECT_EQ(build(context(without_cp)), expected);
}

TEST_F(LaunchCommandTest, GameArgumentsComeFromTheListOrTheLegacyText)
{
    auto const legacy = parse("{\"id\": \"1.7.10\", \"mainClass\": \"M\", \"minecraftArguments\": "
                              "\"--username ${auth_player_name}  --version\\u3000${version_name} \"}");
    auto const command = build(context(legacy));
    std::vector<std::string> const game(command.end() - 4, command.end());
    EXPECT_EQ(game, (std::vector<std::string> { "--username", "Player", "--version", "1.7.10" }));

    // The only game argument is ruled out, yet "--legacy" is not used instead: the presence of the
    // list decides, not what is left of it. JVM arguments differ, as their fallback steps in when
    // none applies.
    auto const ruled_out = parse(R"({"id": "x", "mainClass": "M", "minecraftArguments": "--legacy",
        "arguments": {"game": [
            {"rules": [{"action": "allow", "features": {"is_demo_user": true}}], "value": "--demo"}]}})");
    EXPECT_EQ(build(context(ruled_out)).back(), "M");
}

TEST_F(LaunchCommandTest, TheLoggingArgumentFollowsTheVersionsJvmArgumentsWhenItsFileIsPresent)
{
    // A 1.12-era document: no `arguments`, so its JVM part is the fallback one.
    auto const legacy = parse(R"({"id": "1.12.2", "mainClass": "M", "minecraftArguments": "--demo",
        "logging": {"client": {"argument": "-Dlog4j.configurationFile=${path}", "type": "log4j2-xml",
          "file": {"id": "client-1.12.xml", "sha1": "bd65e7d2e3c237be76cfbef4c2405033d7f91521", "size": 888,
                   "url": "https://example.invalid/client-1.12.xml"}}}})");
    auto launch = context(legacy);
    launch.jvm_args = { "-Dextra=1" };
    // Fills ${path} in the document's logging argument.
    launch.logging_config = "/data/OrvaneLauncher/minecraft/assets/log_configs/client-1.12.xml";
    auto const command = build(launch);
    ASSERT_EQ(command.size(), 10U);
    // Cuts off java and the two heap sizes at the front, and the main class and --demo at the end.
    // What remains must have the logging argument between the version's part and -Dextra=1.
    std::vector<std::string> const jvm(command.begin() + 3, command.end() - 2);
    EXPECT_EQ(jvm, (std::vector<std::string> {
                       "-Djava.library.path=/data/OrvaneLauncher/minecraft/versions/1.12.2/natives", "-cp",
                       "/data/OrvaneLauncher/minecraft/versions/1.12.2/1.12.2.jar",
                       "-Dlog4j.configurationFile=/data/OrvaneLauncher/minecraft/assets/log_configs/client-1.12.xml",
                       "-Dextra=1" }));

    // No file on disk, or no logging entry: nothing is added.
    auto const has_logging = [](std::vector<std::string> const& args) {
        return std::ranges::any_of(args, [](auto const& arg) { return arg.starts_with("-Dlog4j"); });
    };
    // The document still has its logging entry; without a file path the argument must go, or the
    // game would be pointed at a file that is not there.
    launch.logging_config.reset();
    EXPECT_FALSE(has_logging(build(launch)));
    // The reverse case: a file path is given, but this document has no logging entry and so no
    // argument to put it in.
    auto modern = context(version);
    modern.logging_config = "/data/OrvaneLauncher/minecraft/assets/log_configs/client-1.12.xml";
    EXPECT_FALSE(has_logging(build(modern)));
}

TEST_F(LaunchCommandTest, RefusalsBuildNothing)
{
    auto launch = context(version);
    // The list is refused as a whole; no command is built with the offending argument left out.
    launch.jvm_args = { "-Xmx2G", "-javaagent:/tmp/evil.jar" };
    auto const agent = build_launch_command(launch);
    ASSERT_FALSE(agent);
    EXPECT_EQ(agent.error().kind(), core::ErrorKind::InvalidInput);

    // A document without a main class still parses; only building the command refuses it.
    auto const no_main = build_launch_command(context(parse(R"({"id": "1.20.4"})")));
    ASSERT_FALSE(no_main);
    EXPECT_EQ(no_main.error(), core::CoreError::invalid_input("version 1.20.4 has no main class"));

    // The id names both a folder and a jar under versions, so "../../evil" would lead out of the
    // data folder.
    auto const escaping_id = build_launch_command(context(parse(R"({"id": "../../evil", "mainClass": "M"})")));
    ASSERT_FALSE(escaping_id);
    EXPECT_EQ(escaping_id.error().kind(), core::ErrorKind::PathTraversal);

    // The library's name is ordinary, so the refusal comes from the path in its artifact entry.
    auto const escaping_library = build_launch_command(context(parse(
        R"({"id": "x", "mainClass": "M", "libraries": [
            {"name": "a:b:1", "downloads": {"artifact": {"url": "u", "path": "../../evil.jar"}}}]})")));
    ASSERT_FALSE(escaping_library);
    EXPECT_EQ(escaping_library.error().kind(), core::ErrorKind::PathTraversal);
}

// A long token is replaced wherever it stands, also inside an argument and twice in the same one.
// "0" is masked only as the value after --accessToken.
TEST(CommandPreview, MasksTheAccessTokenWhereverItAppears)
{
    std::string const token = "eyJhbGciOiJIUzI1NiJ9.secret-part";
    std::vector<std::string> const command { "/jvm/bin/java", "-Xmx4096M", "-Dsession=token:" + token, "M",
        "--accessToken", token, "--extra=" + token + "," + token };
    auto const preview = command_preview(command, token);
    // Checks a fragment too, so that a token masked only in part would fail with the preview
    // printed.
    EXPECT_EQ(preview.find("secret-part"), std::string::npos) << preview;
    EXPECT_EQ(preview,
              "/jvm/bin/java -Xmx4096M -Dsession=token:***redacted*** M --accessToken ***redacted*** "
              "--extra=***redacted***,***redacted***");

    // The offline token "0" is no secret: masking it would garble every number in the command.
    EXPECT_EQ(command_preview({ "java", "-Xmx4096M", "--accessToken", "0" }, "0"),
              "java -Xmx4096M --accessToken ***redacted***");
}
