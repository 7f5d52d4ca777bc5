// The software kinds, the staging name of a server jar download, the name a replaced jar keeps, and the vanilla
// artifact read from a version document.
#include <orvane/core/error.hpp>
#include <orvane/servers/server_jar.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::servers;

// Feeds hand-written publisher answers, addresses and time points to the functions that choose a
// server jar and name its files, so the tests themselves download nothing. JSON text goes in, and
// either an artifact or an error with a kind and a text comes out; both sides are compared field
// by field. Most variations sit in local tables, where SCOPED_TRACE tells which row failed. The
// tests share no state, so they can run in any order.
TEST(ServerJar, SoftwareTextsParseInAnyAsciiCaseAndNothingElse)
{
    struct Case {
        std::string text;
        std::optional<ServerSoftware> kind;
    };
    // The rows with a space before or after "paper" show that the parser does not trim: a caller
    // holding padded text must trim it first. The last literal is split in two because a hex
    // escape takes every hex digit that follows, so an unsplit "\xB0C" would be read as one
    // escape.
    for (auto const& c : std::vector<Case> { { "vanilla", ServerSoftware::Vanilla }, { "Paper", ServerSoftware::Paper },
             { "PURPUR", ServerSoftware::Purpur }, { "fAbRiC", ServerSoftware::Fabric }, { " paper", std::nullopt },
             { "paper ", std::nullopt }, { "", std::nullopt }, { "forge", std::nullopt },
             // A dotless capital I is not an ASCII capital: it is not lowered into "fabric".
             { "FABR\xC4\xB0" "C", std::nullopt } }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_server_software(c.text), c.kind);
    }
    EXPECT_EQ(software_wire_name(ServerSoftware::Purpur), "purpur");
    EXPECT_EQ(software_display_name(ServerSoftware::Fabric), "Fabric");
}

// Reference values from an independent SipHash-1-3 (CPython's string hash with a zero key).
TEST(ServerJar, SipHash13MatchesTheReferenceAndNamesTheStagingFile)
{
    struct Case {
        std::string bytes;
        std::uint64_t hash;
    };
    std::string sixteen;
    // Pushed one by one because the first byte is zero, where a string built from a plain literal
    // would end. Sixteen bytes are exactly two 8-byte SipHash words with nothing left over, while
    // the address row has 57 bytes: seven words and one byte.
    for (char c = 0; c < 16; ++c)
        sixteen.push_back(c);
    for (auto const& c : std::vector<Case> { { "\xff", 0x30406ea523c53defULL }, { "a\xff", 0x719b50b9a4f0e9f3ULL },
             { sixteen, 0x8972188433a5c5b7ULL },
             { "https://piston-data.mojang.com/v1/objects/abc/server.jar\xff", 0x2b28a770ef167e45ULL } }) {
        // The inputs hold unprintable bytes, so the trace shows the length; 1, 2, 16 and 57 still
        // tell the rows apart.
        SCOPED_TRACE(c.bytes.size());
        EXPECT_EQ(siphash13(c.bytes), c.hash);
    }
    // The digits are the hash of "a\xff" from the table above, not of "a" alone: the name hashes
    // the address with a 0xff byte added. The same address therefore gives the same staging name
    // each time.
    EXPECT_EQ(staging_jar_name("a"), ".server-download-719b50b9a4f0e9f3.jar");
    // Zero-padded to sixteen digits whatever the value.
    EXPECT_EQ(staging_jar_name("https://piston-data.mojang.com/v1/objects/abc/server.jar"),
              ".server-download-2b28a770ef167e45.jar");
}

TEST(ServerJar, PreviousJarNameIsTheUtcTimeToTheMillisecond)
{
    // 2024-03-05 07:08:09.004 UTC.
    std::chrono::system_clock::time_point const at { std::chrono::milliseconds(1709622489004LL) };
    // Fields of fixed width, largest unit first, make the names sort by time as plain text. The 4
    // ms must be padded to "004" for that to hold.
    EXPECT_EQ(previous_jar_name(at, "server.jar"), "20240305-070809-004-server.jar");
    EXPECT_EQ(server_backups_dir("/data/backups", "s1"), std::filesystem::path("/data/backups/servers/s1"));
}

TEST(ServerJar, VanillaArtifactIsTheServerDownloadOrNotFound)
{
    minecraft::VersionJson document;
    // A fresh document has no server download, which is an expected answer and not a parse
    // failure, hence NotFound. The version argument supplies the number in the message.
    auto const missing = vanilla_server_artifact(document, "1.20.4");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), core::ErrorKind::NotFound);
    EXPECT_EQ(missing.error().text(), "version 1.20.4 does not publish a server jar");

    document.downloads.server = minecraft::Artifact { .url = "https://piston-data.mojang.com/s.jar", .sha1 = "ab12" };
    auto const artifact = vanilla_server_artifact(document, "1.20.4");
    ASSERT_TRUE(artifact);
    EXPECT_EQ(artifact->url, "https://piston-data.mojang.com/s.jar");
    EXPECT_EQ(artifact->sha1, "ab12");
    EXPECT_FALSE(artifact->sha256);
    EXPECT_FALSE(artifact->build);
    // The name is fixed: the address ends in "s.jar", yet the artifact is still called
    // "server.jar".
    EXPECT_EQ(artifact->file_name, "server.jar");
}

TEST(ServerJar, PaperTakesTheFirstStableBuildInAnyCaseElseTheFirst)
{
    struct Case {
        std::string body;
        std::string build;
        std::string url;
        std::optional<std::string> sha256;
    };
    // Doubled braces are fmt's escape for a single one. The "extra" member is there to prove that
    // unknown fields, nested ones included, are skipped. The checksums text is pasted in raw, so
    // an empty string yields an empty object and thus a build without a SHA-256.
    auto const build = [](int id, std::string const& channel, std::string const& checksums) {
        return fmt::format(R"({{"id": {}, "channel": "{}", "extra": [1, {{"x": null}}], "downloads": {{
            "server:default": {{"url": "https://fill-data.papermc.io/{}.jar", "checksums": {{{}}}}}}}}})",
                           id, channel, id, checksums);
    };
    auto const sha = R"("sha256": "abcd")";
    // In the first row build 3 wins from last place, since "stable" matches whatever its case. In
    // the second row nothing is stable, so the first build, 7, is taken although it has no
    // checksum and build 8 has one.
    for (auto const& c : std::vector<Case> {
             { fmt::format("[{}, {}, {}]", build(1, "ALPHA", sha), build(2, "BETA", sha), build(3, "stable", sha)), "3",
                 "https://fill-data.papermc.io/3.jar", "abcd" },
             { fmt::format("[{}, {}]", build(7, "BETA", ""), build(8, "ALPHA", sha)), "7",
                 "https://fill-data.papermc.io/7.jar", std::nullopt },
             // The array form of a record: its values in key order.
             { R"([[9, "STABLE", {"server:default": ["https://fill-data.papermc.io/9.jar", {}]}]])", "9",
                 "https://fill-data.papermc.io/9.jar", std::nullopt } }) {
        SCOPED_TRACE(c.body);
        auto const artifact = paper_artifact(c.body, "1.20.4");
        ASSERT_TRUE(artifact) << artifact.error().message();
        EXPECT_EQ(artifact->build, c.build);
        EXPECT_EQ(artifact->url, c.url);
        EXPECT_EQ(artifact->sha256, c.sha256);
        EXPECT_FALSE(artifact->sha1);
    }
}

TEST(ServerJar, PublisherAnswersThatDoNotFitAreRefusedWithTheirReason)
{
    struct Case {
        std::string name;
        // The outcome is computed while the table is built, which lets Paper and Purpur parsers
        // share one loop.
        Result<ServerJarArtifact> outcome;
        core::ErrorKind kind;
        std::string text;
    };
    auto const paper = [](std::string const& body) { return paper_artifact(body, "1.20.4"); };
    auto const purpur = [](std::string const& body) { return purpur_artifact(body, "https://api.purpurmc.org/v2", "1.20.4"); };
    // A readable answer that offers nothing usable is NotFound, such as an empty list or a build
    // with only a "mojmap" download. An answer of the wrong shape is Http, such as a repeated or
    // missing `id`.
    for (auto const& c : std::vector<Case> {
             { "paper empty", paper("[]"), core::ErrorKind::NotFound, "a Paper build for Minecraft 1.20.4" },
             { "paper no server download", paper(R"([{"id": 1, "downloads": {"mojmap": {"url": "u"}}}])"),
                 core::ErrorKind::NotFound, "a Paper build for Minecraft 1.20.4" },
             { "paper duplicate", paper(R"([{"id": 1, "id": 2}])"), core::ErrorKind::Http,
                 "unexpected Paper build response: duplicate field `id`" },
             { "paper missing id", paper(R"([{"channel": "STABLE"}])"), core::ErrorKind::Http,
                 "unexpected Paper build response: missing field `id`" },
             { "purpur no latest", purpur(R"({"builds": {"all": ["1"]}})"), core::ErrorKind::NotFound,
                 "no Purpur build for 1.20.4" },
             { "purpur no builds", purpur("{}"), core::ErrorKind::NotFound, "no Purpur build for 1.20.4" },
             { "purpur not json", purpur("<html>"), core::ErrorKind::Http, "unexpected Purpur response: " } }) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.outcome);
        EXPECT_EQ(c.outcome.error().kind(), c.kind);
        // Only the start is compared, because the "<html>" row ends in details from the JSON
        // parser.
        EXPECT_TRUE(c.outcome.error().text().starts_with(c.text)) << c.outcome.error().text();
    }
    auto const none = fabric_installer_version("[]");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text(), "a Fabric installer version");
    auto const broken = fabric_installer_version(R"([{"stable": true}])");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().text().starts_with("unexpected Fabric installer response: missing field `version`"))
        << broken.error().text();
}

TEST(ServerJar, PurpurAndFabricAddressesKeepTheVersionOneSegment)
{
    // The slashes in the version become %2F, so "1.20.4/../x" stays one path segment. Left as they
    // are, the ".." could climb out of it and address another resource.
    auto const purpur = purpur_artifact(R"({"builds": {"latest": "2176"}})", "https://api.purpurmc.org/v2", "1.20.4/../x");
    ASSERT_TRUE(purpur);
    EXPECT_EQ(purpur->url, "https://api.purpurmc.org/v2/purpur/1.20.4%2F..%2Fx/2176/download");
    EXPECT_EQ(purpur->build, "2176");
    EXPECT_FALSE(purpur->sha1 || purpur->sha256);
    EXPECT_EQ(paper_builds_url("https://fill.papermc.io/v3", "1.20.4/../x"),
              "https://fill.papermc.io/v3/projects/paper/versions/1.20.4%2F..%2Fx/builds");

    // The first entry marked stable wins, so 1.0.1 beats the earlier 1.1.0. With none marked, the
    // first entry is used; a missing "stable" field is no error.
    EXPECT_EQ(fabric_installer_version(R"([{"version": "1.1.0"}, {"version": "1.0.1", "stable": true}])"), "1.0.1");
    EXPECT_EQ(fabric_installer_version(R"([{"version": "1.1.0"}, {"version": "1.0.9"}])"), "1.1.0");
    auto const fabric = fabric_artifact("https://meta.fabricmc.net/v2", "1.20.4", "0.15.6", "1.0.1");
    EXPECT_EQ(fabric.url, "https://meta.fabricmc.net/v2/versions/loader/1.20.4/0.15.6/1.0.1/server/jar");
    // The build is the loader version, the second to last value in the path before "server/jar",
    // not the installer's 1.0.1.
    EXPECT_EQ(fabric.build, "0.15.6");
}
