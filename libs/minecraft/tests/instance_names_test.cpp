#include <orvane/minecraft/instance_names.hpp>
#include <orvane/minecraft/jvm_args.hpp>

#include <gtest/gtest.h>

#include <regex>
#include <string>

using namespace orvane::minecraft;

namespace {

std::string repeated(std::string_view piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

std::string error_text(orvane::Status const& status)
{
    return status ? "ok" : status.error().message();
}

} // namespace

TEST(CheckInstanceName, RefusesWithTheFirstFailingRule)
{
    struct Case {
        std::string name;
        std::string_view expected;
    };
    Case const cases[] = {
        { "My World", "ok" },
        { " \t ", "invalid input: instance name is empty" },
        { repeated("a", 60), "ok" },
        { repeated("a", 61), "invalid input: instance name must be at most 60 characters" },
        { repeated("\xC3\xA9", 60), "ok" }, // 120 bytes, 60 characters.
        { repeated("\xE4\xB8\x96", 61), "invalid input: instance name must be at most 60 characters" },
        { "world?", R"(invalid input: instance name may not contain / \ : * ? " < > |)" },
        { "a/b", R"(invalid input: instance name may not contain / \ : * ? " < > |)" },
        { "Saves.", "invalid input: instance name may not end with a dot or space" },
        { "con", "invalid input: con is a reserved Windows device name" },
        { "Con.txt", "invalid input: Con.txt is a reserved Windows device name" },
        { "LPT9", "invalid input: LPT9 is a reserved Windows device name" },
        { " aux ", "invalid input: aux is a reserved Windows device name" },
        { "console", "ok" },
        { "COM0", "ok" },
        { "LPT10", "ok" },
        { "world (1)", "ok" },
        { "tab\tinside", "ok" },
    };
    for (auto const& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(error_text(check_instance_name(name)), expected);
    }
}

TEST(CheckVersionText, RefusesAnythingThatCouldNotNameOneFolder)
{
    struct Case {
        std::string text;
        bool ok;
    };
    Case const cases[] = {
        { "1.20.1", true },        { "24w14a", true },     { "1.20.1-47.2.0", true }, { " 1.20.1", false },
        { "1.20.1 ", false },      { "1.20/1", false },    { "1.20.1.", false },      { "", false },
        { "..", false },           { "nul", false },       { "1.20\x01", false },     { "1.20\xC2\x85", false },
        { repeated("1", 61), false },
    };
    for (auto const& [text, ok] : cases) {
        SCOPED_TRACE(text);
        auto const status = check_version_text(text, "Minecraft version");
        EXPECT_EQ(status.has_value(), ok);
        if (!ok) {
            EXPECT_EQ(status.error().message(), "invalid input: invalid Minecraft version");
        }
    }
}

TEST(NewSlugId, BuildsTheSlugAndADistinctRandomSuffix)
{
    struct Case {
        std::string name;
        std::string slug;
    };
    Case const cases[] = {
        { "My World", "my-world" },
        { "  \xC3\x9C" "ber Welt!! ", "ber-welt" },
        { "\xE4\xB8\x96\xE7\x95\x8C", "instance" },
        { repeated("Ab", 20), repeated("ab", 16) },
        { "a--b", "a--b" },
        { "snake_case", "snake_case" },
    };
    for (auto const& [name, slug] : cases) {
        SCOPED_TRACE(name);
        auto const id = new_slug_id(name, "instance");
        EXPECT_TRUE(std::regex_match(id, std::regex(slug + "-[0-9a-f]{8}"))) << id;
    }
    EXPECT_NE(new_slug_id("My World", "instance"), new_slug_id("My World", "instance"));
}

TEST(FilterJvmArgs, RefusesWhatCanRunCodeAndQuotesItAsTyped)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string_view expected;
    };
    Case const cases[] = {
        { { "-Xss2M", "-XX:+UseG1GC", "-Dfoo=bar\r", "-Xmx4G\t" }, "ok" },
        { { "-Xss2M", "-JavaAgent:x.jar" },
          R"(invalid input: JVM argument "-JavaAgent:x.jar" is not allowed (-javaagent can execute code inside the game process))" },
        { { "-XX:OnOutOfMemoryError=calc" },
          R"(invalid input: JVM argument "-XX:OnOutOfMemoryError=calc" is not allowed (-xx:onoutofmemoryerror can execute code inside the game process))" },
        { { "-Xbootclasspath/a:x.jar" },
          R"(invalid input: JVM argument "-Xbootclasspath/a:x.jar" is not allowed (-xbootclasspath can execute code inside the game process))" },
        { { "-agentpath:C:\\a \"b\".dll" },
          R"(invalid input: JVM argument "-agentpath:C:\\a \"b\".dll" is not allowed (-agentpath can execute code inside the game process))" },
        // Native agents the old way, and option files that could carry any of the above.
        { { "-Xrunjdwp:transport=dt_socket" },
          R"(invalid input: JVM argument "-Xrunjdwp:transport=dt_socket" is not allowed (-xrun can execute code inside the game process))" },
        { { "@args.txt" },
          R"(invalid input: JVM argument "@args.txt" is not allowed (@ can execute code inside the game process))" },
        { { "-XX:VMOptionsFile=/tmp/o" },
          R"(invalid input: JVM argument "-XX:VMOptionsFile=/tmp/o" is not allowed (-xx:vmoptionsfile= can execute code inside the game process))" },
        { { "-XX:Flags=.hotspotrc" },
          R"(invalid input: JVM argument "-XX:Flags=.hotspotrc" is not allowed (-xx:flags= can execute code inside the game process))" },
        { { "-Dfoo=bar\n" }, "invalid input: JVM arguments may not contain control characters" },
        { { std::string("-Dfoo\0bar", 9) }, "invalid input: JVM arguments may not contain control characters" },
        { { "-javaagent:\n" },
          R"(invalid input: JVM argument "-javaagent:\n" is not allowed (-javaagent can execute code inside the game process))" },
    };
    for (auto const& [arguments, expected] : cases) {
        SCOPED_TRACE(arguments.back());
        EXPECT_EQ(error_text(filter_jvm_args(arguments)), expected);
    }
}
