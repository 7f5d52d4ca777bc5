/*
 * Checks how parse_adoptium_assets turns a JSON array into AssetEntry values or into an error. One
 * test reads a full entry and a sparse one and compares the resulting fields. The other feeds
 * short answers to the same call and compares the exact error text, so a change in wording or
 * column counting fails here.
 */
#include <orvane/minecraft/java_catalogue.hpp>

#include <gtest/gtest.h>

using namespace orvane::minecraft;

TEST(AdoptiumAssets, KeepsOnlyThePackageFields)
{
    // Extra keys such as `vendor` and `download_count` must not make the read fail. In the second
    // entry the absent `release_name` becomes an empty string and the null `size` becomes nullopt.
    auto const assets = parse_adoptium_assets(R"([
  {
    "binary": {
      "architecture": "x64", "os": "linux", "image_type": "jdk",
      "package": {
        "checksum": "9c2a6c2e2bd0ba2d2d3c4b9bb0fa3e5e9a8d4c1f0e2d3c4b5a69788796a5b4c3",
        "link": "https://github.example.invalid/OpenJDK17U-jdk_x64_linux_hotspot_17.0.10_7.tar.gz",
        "name": "OpenJDK17U-jdk_x64_linux_hotspot_17.0.10_7.tar.gz",
        "size": 191000000,
        "download_count": 12
      }
    },
    "release_name": "jdk-17.0.10+7",
    "vendor": "eclipse"
  },
  {"binary": {"package": {"link": "https://x.invalid/a.tar.gz", "size": null}}}
])");
    ASSERT_TRUE(assets) << assets.error().text();
    ASSERT_EQ(assets->size(), 2u);
    EXPECT_EQ((*assets)[0].release_name, "jdk-17.0.10+7");
    EXPECT_EQ((*assets)[0].binary.package,
        (AssetPackage { "OpenJDK17U-jdk_x64_linux_hotspot_17.0.10_7.tar.gz", 191'000'000,
            "9c2a6c2e2bd0ba2d2d3c4b9bb0fa3e5e9a8d4c1f0e2d3c4b5a69788796a5b4c3",
            "https://github.example.invalid/OpenJDK17U-jdk_x64_linux_hotspot_17.0.10_7.tar.gz" }));
    // A package with only a link reads; whether it is usable is the installer's call.
    EXPECT_EQ((*assets)[1], (AssetEntry { "", { { "", std::nullopt, "", "https://x.invalid/a.tar.gz" } } }));
}

TEST(AdoptiumAssets, RefusesMalformedAnswers)
{
    struct Case {
        std::string_view text;
        std::string_view error; // "read" when the answer reads
    };
    // Columns count from 1 and end at the last character consumed: a missing `binary` is known
    // only at the closing brace, character 23. A wrong top-level type is reported before anything
    // is consumed, hence column 0. An absent checksum is accepted, a null one is not.
    Case const cases[] = {
        { "[]", "read" },
        { "{}", "invalid type: map, expected a sequence at line 1 column 0" },
        { R"([{"release_name":"jdk"}])", "missing field `binary` at line 1 column 23" },
        { R"([{"binary":{"os":"linux"}}])", "missing field `package` at line 1 column 25" },
        { R"([{"binary":{"package":{"checksum":null}}}])",
            "invalid type: null, expected a string at line 1 column 38" },
        { R"([{"binary":{"package":{"size":-3}}}])", "invalid value: integer `-3`, expected u64 at line 1 column 32" },
        { R"([{"binary":{"package":{"link":"a","link":"b"}}}])", "duplicate field `link` at line 1 column 40" },
        { R"([{"binary":{"package":{}}},7])",
            "invalid type: integer `7`, expected struct AssetEntry at line 1 column 28" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto const assets = parse_adoptium_assets(c.text);
        EXPECT_EQ(assets ? "read" : assets.error().text(), c.error);
    }
}
