/*
 * Checks the manifest reader on short inline documents: one test pins which documents are refused
 * and with what exact message and position, the other pins the record built from a good one.
 * Positions are part of the expected text, so changing even one character in a case shifts its
 * column.
 */
#include <orvane/minecraft/version_manifest.hpp>

#include <gtest/gtest.h>

using namespace orvane::minecraft;

TEST(VersionManifest, ReadsAndRefusesByTheFormatRules)
{
    // Each document below starts with a valid `latest`.
    auto const with_latest = [](std::string_view rest) {
        // This prefix is 50 characters long and leaves the outer object open, so `rest` has to
        // close it. With just `}` the missing `versions` is reported at column 51, the closing
        // brace.
        return R"({"latest":{"release":"1.20.4","snapshot":"24w14a"})" + std::string(rest);
    };
    struct Case {
        std::string text;
        std::string_view error; // "read" when the document reads
    };
    // A missing field is reported where its object closes, a duplicate at the end of the repeated
    // key, and a bad value at its end. In the case with only `url`, both `id` and `type` are
    // missing and `id` is the one named. The compliance level must fit in eight bits: 256 and -1
    // are invalid values, while 1.5 is an invalid type.
    Case const cases[] = {
        { with_latest(R"(,"versions":[]})"), "read" },
        { "{}", "missing field `latest` at line 1 column 2" },
        { R"({"versions":[]})", "missing field `latest` at line 1 column 15" },
        { with_latest("}"), "missing field `versions` at line 1 column 51" },
        { R"({"latest":{"release":"a","release":"b","snapshot":"c"},"versions":[]})",
            "duplicate field `release` at line 1 column 34" },
        { R"({"latest":{"snapshot":"c"},"versions":[]})", "missing field `release` at line 1 column 26" },
        { with_latest(R"(,"versions":[{"id":"1","type":"release"}]})"), "missing field `url` at line 1 column 90" },
        { with_latest(R"(,"versions":[{"url":"u"}]})"), "missing field `id` at line 1 column 74" },
        { with_latest(R"(,"versions":[{"id":"1","type":"r","url":"u","complianceLevel":256}]})"),
            "invalid value: integer `256`, expected u8 at line 1 column 115" },
        { with_latest(R"(,"versions":[{"id":"1","type":"r","url":"u","complianceLevel":-1}]})"),
            "invalid value: integer `-1`, expected u8 at line 1 column 114" },
        { with_latest(R"(,"versions":[{"id":"1","type":"r","url":"u","complianceLevel":1.5}]})"),
            "invalid type: floating point `1.5`, expected u8 at line 1 column 115" },
        { with_latest(R"(,"versions":[{"id":null,"type":"r","url":"u"}]})"),
            "invalid type: null, expected a string at line 1 column 73" },
    };
    for (auto const& c : cases) {
        // Names the document in a failure, since all cases share one check.
        SCOPED_TRACE(c.text);
        auto const manifest = parse_version_manifest(c.text);
        // Success is turned into the word "read", so one comparison covers accepted and refused
        // documents alike.
        EXPECT_EQ(manifest ? "read" : manifest.error().text(), c.error);
    }
}

TEST(VersionManifest, KeepsEntriesInOrderAndSkipsVendorKeys)
{
    // The first entry has all the optional keys, and the second sets them to null, which must read
    // the same as leaving them out. `time` has no place in the record and is skipped.
    auto const manifest = parse_version_manifest(R"({
  "latest": {"release": "1.20.4", "snapshot": "24w14a"},
  "versions": [
    {"id": "24w14a", "type": "snapshot", "url": "https://meta.example.invalid/24w14a.json",
     "time": "2024-04-03T12:00:00+00:00", "releaseTime": "2024-04-03T11:50:00+00:00",
     "sha1": "0f8d3f8d1bba8d71ecff1a4a9c5a1d5e4a7b9c10", "complianceLevel": 1},
    {"id": "1.20.4", "type": "release", "url": "https://meta.example.invalid/1.20.4.json",
     "sha1": null, "releaseTime": null, "complianceLevel": null}
  ]
})");
    ASSERT_TRUE(manifest) << manifest.error().text();
    EXPECT_EQ(manifest->latest, (LatestVersions { "1.20.4", "24w14a" }));
    ASSERT_EQ(manifest->versions.size(), 2u);
    // The entries stay in document order, with the snapshot first; they are not sorted by id or
    // type.
    EXPECT_EQ(manifest->versions[0],
        (VersionSummary { "24w14a", "snapshot", "https://meta.example.invalid/24w14a.json",
            "0f8d3f8d1bba8d71ecff1a4a9c5a1d5e4a7b9c10", "2024-04-03T11:50:00+00:00", 1 }));
    EXPECT_EQ(manifest->versions[1],
        (VersionSummary { "1.20.4", "release", "https://meta.example.invalid/1.20.4.json", std::nullopt, std::nullopt,
            std::nullopt }));
}
