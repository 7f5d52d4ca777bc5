/*
 * Checks the rules for text that names an instance or a version folder, or is handed to the JVM.
 * Tables pair inputs with the outcome expected of check_instance_name, check_version_text,
 * new_slug_id and filter_jvm_args. error_text turns a status into "ok" or its message, so accepted
 * and refused rows go through one comparison. Because whole messages are compared, an input that
 * breaks two rules also fixes which check comes first.
 */
#include <orvane/core/std_regex.hpp>
#include <orvane/minecraft/instance_names.hpp>
#include <orvane/minecraft/jvm_args.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

using namespace orvane::minecraft;

namespace {

// Counts copies of piece, not bytes or characters: a two-byte letter given 60 times makes 120
// bytes. A count of zero or less gives an empty text.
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
        // An owned string, so that a name can hold a NUL: the row built with an explicit length of
        // 10 keeps the NUL and the six letters after it, where a plain literal would end at "nul".
        std::string name;
        std::string_view expected;
    };
    // The order of checks shows in the rows. Blanks with a tab are reported as empty, not as
    // holding a control character, so emptiness comes first. The device check works on the trimmed
    // name, which is why " aux " is quoted as aux, and it looks past an extension, as in Con.txt.
    // It needs the whole stem to match: console, COM0 and LPT10 pass.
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
        // Names with these were stored; they garble lists and logs or pose as another name.
        { "tab\tinside", "invalid input: instance name may not contain control characters" },
        { "two\nlines", "invalid input: instance name may not contain control characters" },
        { std::string("nul\0inside", 10), "invalid input: instance name may not contain control characters" },
        { "c1 \xC2\x85 next line", "invalid input: instance name may not contain control characters" },
        { "world\xE2\x80\xAEtxt.exe", "invalid input: instance name may not contain bidirectional override characters" },
        { "\xE2\x81\xA6isolated\xE2\x81\xA9", "invalid input: instance name may not contain bidirectional override characters" },
        { "\xE2\x80\x8B\xE2\x80\x8D\xEF\xBB\xBF", "invalid input: instance name is empty" }, // Zero-width only.
        { "\xE3\x85\xA4 \xC2\xAD", "invalid input: instance name is empty" }, // A filler and a soft hyphen.
        { "family \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", "ok" }, // An emoji joined by ZWJ.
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
    // Unlike an instance name, a version is not trimmed first: a blank at either end is refused.
    // The bytes C2 85 are U+0085, a control character outside ASCII, so a check of single bytes
    // below 0x20 would miss it.
    Case const cases[] = {
        { "1.20.1", true },        { "24w14a", true },     { "1.20.1-47.2.0", true }, { " 1.20.1", false },
        { "1.20.1 ", false },      { "1.20/1", false },    { "1.20.1.", false },      { "", false },
        { "..", false },           { "nul", false },       { "1.20\x01", false },     { "1.20\xC2\x85", false },
        { repeated("1", 61), false },
    };
    for (auto const& [text, ok] : cases) {
        SCOPED_TRACE(text);
        // The second argument is the label that ends the message. The refused text is not quoted,
        // so one expected message serves all the refused rows.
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
    // Letters are lowered, and what cannot stay is dropped at the ends or becomes a hyphen between
    // words. A name that leaves nothing gives the fallback "instance", and 40 letters are cut to
    // 32. The literal in the second row is split because "be" would otherwise be read as more hex
    // digits of \x9C.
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
        // The slug goes into the pattern unescaped, which works while the slugs above hold just
        // letters, hyphens and underscores. regex_match needs the whole id to fit, so a longer
        // suffix fails too.
        EXPECT_TRUE(std::regex_match(id, std::regex(slug + "-[0-9a-f]{8}"))) << id;
    }
    // Equal names share the slug, so the eight hex digits alone must tell the ids apart.
    EXPECT_NE(new_slug_id("My World", "instance"), new_slug_id("My World", "instance"));
}

TEST(FilterJvmArgs, RefusesWhatCanRunCodeAndQuotesItAsTyped)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string_view expected;
    };
    // The first row holds near misses: -pause is not -p, and class.loaders is not class.loader. A
    // refusal quotes the argument as typed, with backslashes and quotes escaped, but names the
    // option in lower case. The limits are inclusive: "-Dx=" plus 4092 letters is 4096 bytes and
    // passes, one more does not. In the last row a forbidden option also ends in a newline, and
    // the option is what gets reported.
    Case const cases[] = {
        { { "-Xss2M", "-XX:+UseG1GC", "-Dfoo=bar", "-Xmx4G\t", "-Dcp=1", "-pause", "-Djava.system.class.loaders=x" },
          "ok" },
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
        { { "-Dfoo=bar\r" }, "invalid input: JVM arguments may not contain control characters" },
        // A 10 MB argument and 100,000 arguments were stored, and sent back with every listing.
        { std::vector<std::string>(256, "-Xss2M"), "ok" },
        { std::vector<std::string>(257, "-Xss2M"), "invalid input: at most 256 JVM arguments are allowed" },
        { { "-Dx=" + std::string(4092, 'x') }, "ok" },
        { { "-Dx=" + std::string(4093, 'x') }, "invalid input: a JVM argument may be at most 4096 bytes long" },
        { { std::string("-Dfoo\0bar", 9) }, "invalid input: JVM arguments may not contain control characters" },
        { { "-javaagent:\n" },
          R"(invalid input: JVM argument "-javaagent:\n" is not allowed (-javaagent can execute code inside the game process))" },
    };
    for (auto const& [arguments, expected] : cases) {
        // back() needs a list that is not empty, so a row without arguments cannot be added here.
        SCOPED_TRACE(arguments.back());
        EXPECT_EQ(error_text(filter_jvm_args(arguments)), expected);
    }

    // Options that put a foreign jar or module in the game's place (-cp once ran a foreign jar as the game),
    // alone, with their value after '=', padded or in another case.
    struct Code {
        std::string argument;
        std::string_view option;
    };
    Code const code[] = {
        { "-cp", "-cp" },
        { " -cp ", "-cp" },
        { "-classpath", "-classpath" },
        { "--class-path", "--class-path" },
        { "--class-path=evil.jar", "--class-path" },
        { "-jar", "-jar" },
        { "-p", "-p" },
        { "--module-path=mods", "--module-path" },
        { "--Upgrade-Module-Path", "--upgrade-module-path" },
        { "--patch-module=java.base=evil.jar", "--patch-module" },
        { "-Djava.system.class.loader=evil.Loader", "-djava.system.class.loader" },
        { "\t-javaagent:x.jar", "-javaagent" },
    };
    for (auto const& [argument, option] : code) {
        SCOPED_TRACE(argument);
        // The option stands in the middle with a value after it, as on a real command line, so a
        // check of the first or last argument alone would miss it.
        auto const result = filter_jvm_args({ "-Xmx2G", argument, "evil.jar" });
        ASSERT_FALSE(result);
        // The bracket before the option and the words after it make the match exact: a message
        // naming --module-path cannot pass for -p.
        EXPECT_NE(result.error().message().find(fmt::format("({} can execute code", option)), std::string::npos)
            << result.error().message();
    }
}
