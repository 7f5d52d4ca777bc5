/*
 * Checks how the asset index, a JSON map from asset path to hash and size, is parsed. One test
 * runs a table of documents through the parser and compares success or the exact error text; the
 * other reads one index and looks at the order, defaults and duplicates of its entries.
 */
#include <orvane/minecraft/asset_index.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvane::minecraft;

TEST(AssetIndex, ReadsAndRefusesByTheFormatRules)
{
    struct Case {
        std::string_view text;
        std::string_view error; // "read" when the document reads
    };
    // Every field may be absent, so an empty object reads. Columns point at the last character of
    // the bad value: in the -1 case the value fills columns 25 and 26. A float is refused for size
    // even when it is whole, and 1e3 is reported as 1000.0. Text after the document is refused at
    // its first character that is not a space.
    Case const cases[] = {
        { "{}", "read" },
        { R"({"map_to_resources":true,"virtual":false})", "read" },
        { R"({"objects":{"a":{"hash":"h","size":1,"extra":[1]}}})", "read" },
        { R"({"objects":{},"objects":{}})", "duplicate field `objects` at line 1 column 23" },
        { R"({"objects":{"a":{"hash":"h","hash":"i"}}})", "duplicate field `hash` at line 1 column 34" },
        { R"({"objects":{"a":{"size":-1}}})", "invalid value: integer `-1`, expected u64 at line 1 column 26" },
        { R"({"objects":{"a":{"size":1.5}}})", "invalid type: floating point `1.5`, expected u64 at line 1 column 27" },
        { R"({"objects":{"a":{"size":1e3}}})",
            "invalid type: floating point `1000.0`, expected u64 at line 1 column 27" },
        { R"({"objects":{"a":{"hash":5}}})", "invalid type: integer `5`, expected a string at line 1 column 25" },
        { R"({"objects":{"a":{"hash":null}}})", "invalid type: null, expected a string at line 1 column 28" },
        { R"({"objects":null})", "invalid type: null, expected a map at line 1 column 15" },
        { R"({"objects":{"a":"h"}})", "invalid type: string \"h\", expected struct AssetObject at line 1 column 19" },
        { R"({"objects":{"a":{}}} x)", "trailing characters at line 1 column 22" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto const index = parse_asset_index(c.text);
        EXPECT_EQ(index ? "read" : index.error().text(), c.error);
    }
}

TEST(AssetIndex, VisitsPathsInByteOrderAndKeepsTheLastDuplicate)
{
    auto const index = parse_asset_index(R"({"objects":{
        "b":{"hash":"bb","size":2},
        "\u00e9":{"hash":"ee"},
        "a":{"size":5},
        "Z":{"hash":"zz","size":1},
        "b":{"hash":"b2","size":3},
        "c":{"hash":"bb","size":2}}})");
    ASSERT_TRUE(index) << index.error().text();
    std::vector<std::string> paths;
    for (auto const& [path, object] : index->objects)
        paths.push_back(path);
    // Byte order puts Z (0x5A) before a (0x61), and é last because its first byte is 0xC3.
    EXPECT_EQ(paths, (std::vector<std::string> { "Z", "a", "b", "c", "\xC3\xA9" }));
    // A missing hash reads as an empty string and a missing size as 0.
    EXPECT_EQ(index->objects.at("a"), (AssetObject { "", 5 }));
    EXPECT_EQ(index->objects.at("\xC3\xA9"), (AssetObject { "ee", 0 }));
    EXPECT_EQ(index->objects.at("b"), (AssetObject { "b2", 3 }));
}
