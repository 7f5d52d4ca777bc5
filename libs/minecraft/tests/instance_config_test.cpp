/*
 * Pins down the JSON form of an instance's configuration in both directions: which texts
 * parse_instance_config reads, the error it gives for the others, and the exact text
 * write_instance_config produces. with_required wraps a fixed set of keys into a document, so a
 * case built with it adds just the key it is about. The last test closes the loop by parsing what
 * was written and comparing the result with the config it started from.
 */
#include <orvane/minecraft/instance_config.hpp>

#include <gtest/gtest.h>

using namespace orvane::minecraft;

namespace {

// These keys take 114 characters, so after the opening brace whatever a case adds starts at column
// 116. The columns expected below count from there: a value of another length here shifts them.
constexpr std::string_view required_keys
    = R"("id":"survival-1a2b3c4d","name":"Survival","mcVersion":"1.20.4","memoryMb":4096,"createdAt":"2024-01-02T03:04:05Z")";

// extra must bring its own leading comma or be empty. It goes in unchecked, so a case can also
// build a document that has to be refused.
std::string with_required(std::string_view extra)
{
    return "{" + std::string(required_keys) + std::string(extra) + "}";
}

} // namespace

TEST(InstanceConfig, ReadsAndRefusesByTheFormatRules)
{
    struct Case {
        std::string text;
        std::string_view error; // "read" when the document reads
    };
    // A column marks the last character of the offending token: the second "id" key ends at 115 +
    // 5 = 120, and a null loader at 129. For a missing field it is the closing brace, 39 in the
    // case without name. 4294967296 is 2^32, one more than a u32 holds. The last text lacks
    // required keys too, yet the x after the document is what gets reported.
    Case const cases[] = {
        { with_required(""), "read" },
        { with_required(R"(,"icon":{"x":[1]},"loaderVersion":null,"javaPath":null,"width":null,"height":null)"),
            "read" },
        { with_required(R"(,"loader":"neoforge")"), "read" },
        { with_required(R"(,"loader":"Fabric")"),
            "unknown variant `Fabric`, expected one of `vanilla`, `fabric`, `quilt`, `forge`, `neoforge` at line 1 "
            "column 133" },
        { with_required(R"(,"loader":null)"), "invalid type: null, expected enum Loader at line 1 column 129" },
        { with_required(R"(,"jvmArgs":null)"), "invalid type: null, expected a sequence at line 1 column 130" },
        { with_required(R"(,"notes":null)"), "invalid type: null, expected a string at line 1 column 128" },
        { with_required(R"(,"jvmArgs":["-Xss1M",2])"),
            "invalid type: integer `2`, expected a string at line 1 column 137" },
        { with_required(R"(,"id":"again")"), "duplicate field `id` at line 1 column 120" },
        { with_required(R"(,"width":4294967296)"),
            "invalid value: integer `4294967296`, expected u32 at line 1 column 134" },
        { with_required(R"(,"playtimeSeconds":-5)"), "invalid value: integer `-5`, expected u64 at line 1 column 136" },
        { R"({"id":"a","name":"b","mcVersion":"c","memoryMb":-1,"createdAt":"d"})",
            "invalid value: integer `-1`, expected u32 at line 1 column 50" },
        { R"({"id":"a","name":"b","mcVersion":"c","memoryMb":1.5,"createdAt":"d"})",
            "invalid type: floating point `1.5`, expected u32 at line 1 column 51" },
        { R"({"id":"a","name":"b","mcVersion":"c","memoryMb":4294967296,"createdAt":"d"})",
            "invalid value: integer `4294967296`, expected u32 at line 1 column 58" },
        { R"({"id":"a","mcVersion":"c","memoryMb":1})", "missing field `name` at line 1 column 39" },
        { R"({"id":"a","name":"b","mcVersion":"c","createdAt":"d"})", "missing field `memoryMb` at line 1 column 53" },
        { "{\"id\":\"a\"}\n\n x", "trailing characters at line 3 column 2" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto const config = parse_instance_config(c.text);
        EXPECT_EQ(config ? "read" : config.error().text(), c.error);
    }
}

TEST(InstanceConfig, RequiredKeysAloneTakeTheDefaults)
{
    auto const config = parse_instance_config(with_required(""));
    ASSERT_TRUE(config) << config.error().text();
    InstanceConfig expected;
    expected.id = "survival-1a2b3c4d";
    expected.name = "Survival";
    expected.mc_version = "1.20.4";
    expected.memory_mb = 4096;
    expected.created_at = "2024-01-02T03:04:05Z";
    EXPECT_EQ(*config, expected);
    // The comparison above would hold for whatever loader a fresh InstanceConfig has; this line
    // fixes which one that is.
    EXPECT_EQ(config->loader, Loader::Vanilla);

    // Unset optionals are still written, as null, an empty list stays on one line, and no newline
    // follows the closing brace.
    EXPECT_EQ(write_instance_config(*config), R"({
  "id": "survival-1a2b3c4d",
  "name": "Survival",
  "mcVersion": "1.20.4",
  "loader": "vanilla",
  "loaderVersion": null,
  "memoryMb": 4096,
  "javaPath": null,
  "jvmArgs": [],
  "createdAt": "2024-01-02T03:04:05Z",
  "notes": "",
  "playtimeSeconds": 0,
  "width": null,
  "height": null
})");
}

TEST(InstanceConfig, WritesTheFixedLayoutWithItsEscapes)
{
    InstanceConfig config;
    config.id = "modded-00ff00ff";
    config.name = "Caf\xC3\xA9 \"Mods\"";
    config.mc_version = "1.20.1";
    config.loader = Loader::Fabric;
    config.loader_version = "0.15.6";
    config.memory_mb = 6144;
    config.java_path = "C:\\Java\\bin\\java.exe";
    config.jvm_args = { "-XX:+UseG1GC", "-Dtab=\t" };
    config.created_at = "2024-01-02T03:04:05Z";
    config.notes = std::string("unit\x1f|del\x7f|\b\f\n\r|nul") + '\0';
    // 2^64 - 1, the largest value of 64 bits. Reading it through a double could not bring it back
    // exactly, and the comparison at the end would fail.
    config.playtime_seconds = 18'446'744'073'709'551'615u;
    config.width = 1920;
    config.height = 1080;

    auto const written = write_instance_config(config);
    EXPECT_EQ(written,
        "{\n"
        "  \"id\": \"modded-00ff00ff\",\n"
        "  \"name\": \"Caf\xC3\xA9 \\\"Mods\\\"\",\n"
        "  \"mcVersion\": \"1.20.1\",\n"
        "  \"loader\": \"fabric\",\n"
        "  \"loaderVersion\": \"0.15.6\",\n"
        "  \"memoryMb\": 6144,\n"
        "  \"javaPath\": \"C:\\\\Java\\\\bin\\\\java.exe\",\n"
        "  \"jvmArgs\": [\n"
        "    \"-XX:+UseG1GC\",\n"
        "    \"-Dtab=\\t\"\n"
        "  ],\n"
        "  \"createdAt\": \"2024-01-02T03:04:05Z\",\n"
        "  \"notes\": \"unit\\u001f|del\x7f|\\b\\f\\n\\r|nul\\u0000\",\n"
        "  \"playtimeSeconds\": 18446744073709551615,\n"
        "  \"width\": 1920,\n"
        "  \"height\": 1080\n"
        "}");

    auto const back = parse_instance_config(written);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, config);
}
