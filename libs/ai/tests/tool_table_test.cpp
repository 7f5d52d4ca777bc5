// The checks every assistant action passes, twice: whatever the model writes must not reach a file outside its
// folder, a refused JVM option, or an id with control characters.
#include <orvane/ai/tool_table.hpp>

#include <orvane/core/error.hpp>

#include <gtest/gtest.h>

#include <functional>

using namespace orvane;
using namespace orvane::ai;

// Checks the tool table from both sides: the text that tells the model which actions it may
// propose, and the validators that judge the arguments of such an action. The first test pins the
// wording of the list and the lookup by name. The second runs the validators for ids, memory, JVM
// arguments, file names and server properties through one table, where each case pairs a call with
// the exact error text it must give.
TEST(ToolTable, ListsEveryToolForThePrompt)
{
    auto const text = tool_list_text();
    // The start is pinned with the first tool, so a new tool placed ahead of
    // read_instance_settings fails here.
    EXPECT_TRUE(text.starts_with("Actions you may propose (the application executes them):\n"
                                 "- read_instance_settings (safe): Read an instance's version, loader, memory and Java "
                                 "settings.\n"));
    // Searched for anywhere in the text, so this tool may move within the list.
    EXPECT_NE(text.find("- set_server_property (needs confirmation): Change one key in a server's server.properties.\n"),
              std::string::npos);
    EXPECT_TRUE(tool_prompt_section().ends_with("the user confirms every action that changes files."));
    EXPECT_TRUE(system_prompt_head().starts_with("You are Orvane Launcher's assistant"));
    // enable_mod is written only as the undo of disable_mod: the model is neither told of it nor may name it.
    EXPECT_EQ(text.find("enable_mod"), std::string::npos);
    EXPECT_FALSE(find_tool("enable_mod"));
    // The lookup minds upper and lower case: a name that differs from a tool's only by a capital
    // letter finds nothing.
    EXPECT_FALSE(find_tool("Disable_mod"));
    EXPECT_TRUE(find_tool("disable_mod")->mutating);
}

TEST(ToolTable, ValidatorsRefuseWhatCouldEscapeOrInject)
{
    struct Case {
        std::string_view name;
        // A call without parameters lets validators of different signatures share one table.
        // require_identifier returns the cleaned id, so its cases use map to turn that into a
        // plain Status; the trimmed case also compares the id there.
        std::function<Status()> check;
        std::string failure; // Empty: accepted.
    };
    // This string and the list below are captured by reference in the cases, so both must be
    // declared before the table and outlive the loop.
    std::string const long_id(129, 'a');
    // One more than the 40 arguments accepted. Each is valid by itself, so only the count can
    // cause the refusal.
    std::vector<std::string> const many(41, "-Xmx1G");
    // The memory cases sit on both sides of each end of the range: 512 and 65536 pass, 511 and
    // 65537 do not. Two dots in a row are refused anywhere in a mod or report name, even in
    // "..a.jar", which has no folder part, and the .jar ending must be lower case. A line feed in
    // a property value would start a second line in server.properties, here one that sets motd. An
    // error quotes the refused JVM argument: " -JavaAgent:x.jar" appears without its leading space
    // and with its capitals kept, whereas the blank argument appears with its two spaces.
    Case const cases[] = {
        { "id trimmed", [] { return require_identifier("  abc ", "instance id").map([](std::string id) { EXPECT_EQ(id, "abc"); }); }, "" },
        { "id too long", [&] { return require_identifier(long_id, "instance id").map([](std::string) { }); },
          "invalid input: instance id is missing or not a valid identifier" },
        { "id with tab", [] { return require_identifier("a\tb", "server id").map([](std::string) { }); },
          "invalid input: server id is missing or not a valid identifier" },
        { "id empty", [] { return require_identifier("   ", "instance id").map([](std::string) { }); },
          "invalid input: instance id is missing or not a valid identifier" },
        { "memory 511", [] { return validate_memory_mb(511); }, "invalid input: 511 MB is outside the 512\u201365536 MB range" },
        { "memory 512", [] { return validate_memory_mb(512); }, "" },
        { "memory 65536", [] { return validate_memory_mb(65536); }, "" },
        { "memory 65537", [] { return validate_memory_mb(65537); }, "invalid input: 65537 MB is outside the 512\u201365536 MB range" },
        { "41 args", [&] { return validate_jvm_args(many); }, "invalid input: at most 40 extra JVM arguments are accepted" },
        { "agent in mixed case", [] { return validate_jvm_args({ "-Xmx2G", " -JavaAgent:x.jar" }); },
          "invalid input: -JavaAgent:x.jar loads native code or replaces the security manager, which the launcher refuses" },
        { "security manager", [] { return validate_jvm_args({ "-Djava.security.manager=allow" }); },
          "invalid input: -Djava.security.manager=allow loads native code or replaces the security manager, which the launcher refuses" },
        { "control character", [] { return validate_jvm_args({ "-Da=\x7f" }); }, "invalid input: -Da=\x7f is not a usable JVM argument" },
        { "blank argument", [] { return validate_jvm_args({ "  " }); }, "invalid input:    is not a usable JVM argument" },
        { "onerror passes here", [] { return validate_jvm_args({ "-XX:OnError=sh" }); }, "" },
        { "no args", [] { return validate_jvm_args({}); }, "" },
        { "mod jar", [] { return validate_mod_file_name("sodium.jar"); }, "" },
        { "mod disabled", [] { return validate_mod_file_name("sodium.jar.disabled"); }, "" },
        { "mod upper case", [] { return validate_mod_file_name("sodium.JAR"); }, "invalid input: sodium.JAR is not a mod file name inside the instance" },
        { "mod climbing", [] { return validate_mod_file_name("..a.jar"); }, "invalid input: ..a.jar is not a mod file name inside the instance" },
        { "mod with folder", [] { return validate_mod_file_name("../mods/a.jar"); }, "invalid input: ../mods/a.jar is not a mod file name inside the instance" },
        { "mod backslash", [] { return validate_mod_file_name("a\\b.jar"); }, "invalid input: a\\b.jar is not a mod file name inside the instance" },
        { "report one dot", [] { return validate_crash_report_name("."); }, "" },
        { "report two dots", [] { return validate_crash_report_name("crash..txt"); }, "invalid input: crash..txt is not a file name inside the crash-reports folder" },
        { "file untrimmed", [] { return validate_file_name(" a.txt"); }, "" },
        { "file slash", [] { return validate_file_name("a/b"); }, "invalid input: a/b is not a file name inside a known folder" },
        { "key", [] { return validate_property_key("max-players"); }, "" },
        { "key inner space", [] { return validate_property_key("max players"); }, "invalid input: max players is not a server.properties key" },
        { "value empty", [] { return validate_property_value(""); }, "" },
        { "value 2049", [] { return validate_property_value(std::string(2049, 'v')); }, "invalid input: the property value is too long or contains a control character" },
        { "value newline", [] { return validate_property_value("a\nmotd=x"); }, "invalid input: the property value is too long or contains a control character" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const outcome = c.check();
        // An accepted call is mapped to an empty text, so one comparison covers both outcomes: a
        // wrong acceptance shows as an empty text against the expected error, and a wrong refusal
        // shows its message. The whole message must match, including the quoted input, so
        // rewording an error means changing its cases.
        EXPECT_EQ(outcome ? std::string() : outcome.error().message(), c.failure);
    }
}
