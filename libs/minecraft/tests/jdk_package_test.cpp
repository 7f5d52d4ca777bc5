/*
 * Checks how one JDK package is picked from the JSON list that the Adoptium service returns, and
 * how the query for that list is worded. The functions under test work on text alone, so no server
 * is needed. Most bodies come from entry(), which lets a test spoil one field at a time while the
 * rest stays usable. The refusal cases compare whole messages, because the order in which defects
 * are found is part of what is checked.
 */
#include <orvane/core/error.hpp>
#include <orvane/minecraft/jdk_package.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

using namespace orvane;
using namespace orvane::minecraft;

namespace {

// 64 lower-case hex digits, the length of a SHA-256 value; the tests derive their unusable digests
// from it.
constexpr std::string_view digest = "9c2a6c2e2bd0ba2d2d3c4b9bb0fa3e5e9a8d4c1f0e2d3c4b5a69788796a5b4c3";
constexpr std::string_view asset_link = "https://github.com/adoptium/temurin21-binaries/releases/download/jdk.tar.gz";

// Doubled braces are fmt's way to write one brace. The arguments go into the JSON as they are, so
// "\\t" in a test arrives as a JSON escape and becomes a tab only when the body is parsed.
std::string entry(std::string_view release_name, std::string_view checksum, std::string_view package_link)
{
    return fmt::format(R"({{"release_name": "{}", "binary": {{"package": {{"name": "OpenJDK21U-jdk.tar.gz",
        "size": 205000000, "checksum": "{}", "link": "{}"}}}}}})",
                       release_name, checksum, package_link);
}

} // namespace

TEST(SelectAdoptiumPackage, TakesTheFirstEntryTrimmedAndLowerCased)
{
    // Blanks around the name and the digest, written as JSON escapes.
    auto const upper = "  9C2A6C2E2BD0BA2D2D3C4B9BB0FA3E5E9A8D4C1F0E2D3C4B5A69788796A5B4C3\\n";
    // The second entry has no usable field, so success shows that entries after the first are not
    // checked.
    auto const body = fmt::format("[{}, {}]", entry(" jdk-21.0.3+9\\t", upper, asset_link), entry("", "", "http://x"));
    auto const package = select_adoptium_package(body, 21);
    ASSERT_TRUE(package) << package.error().message();
    // The size comes from entry(), and the final 21 is the version asked for. The link is kept
    // unchanged, while the name and digest have lost their blanks.
    EXPECT_EQ(*package, (JdkPackage { 205'000'000, "jdk-21.0.3+9", std::string(asset_link), std::string(digest), 21 }));
}

TEST(SelectAdoptiumPackage, RefusesUnusablePackagesWithTheFirstDefect)
{
    struct Case {
        std::string body;
        core::ErrorKind kind;
        std::string_view message;
    };
    // Wraps a single entry in the list that the parser expects at the top level.
    auto const only = [](std::string const& listed) { return fmt::format("[{}]", listed); };
    // Shared by four rows: a digest that is empty, too short or not hex gets the same answer as an
    // absent one. The package name in it is the one entry() writes.
    auto const no_checksum = "invalid input: the Adoptium package OpenJDK21U-jdk.tar.gz publishes no SHA-256 checksum";
    auto const not_https = "invalid input: Adoptium returned a package link that is not HTTPS";
    // A std::string, because the table cuts it and appends to it with +, which a string_view does
    // not offer here.
    auto const digest_text = std::string(digest);
    Case const cases[] = {
        { "{}", core::ErrorKind::InvalidInput,
            "invalid input: unreadable Adoptium response: invalid type: map, expected a sequence at line 1 column 0" },
        { "[]", core::ErrorKind::NotFound, "not found: an Adoptium JDK 21 package for linux" },
        // A usable second entry does not rescue a broken first one.
        { fmt::format("[{}, {}]", entry(" \\t ", digest, asset_link), entry("jdk-21", digest, asset_link)),
            core::ErrorKind::InvalidInput, "invalid input: Adoptium returned a package without a release name" },
        // The release name is checked first, then the checksum, then the link.
        { only(entry("", "", "http://x")), core::ErrorKind::InvalidInput,
            "invalid input: Adoptium returned a package without a release name" },
        { only(entry("jdk-21", "", "http://x")), core::ErrorKind::InvalidInput, no_checksum },
        { R"([{"release_name": "jdk-21", "binary": {"package": {"name": "p", "link": "https://a"}}}])",
            core::ErrorKind::InvalidInput, "invalid input: the Adoptium package p publishes no SHA-256 checksum" },
        { only(entry("jdk-21", digest_text.substr(1), asset_link)), core::ErrorKind::InvalidInput, no_checksum },
        { only(entry("jdk-21", digest_text.substr(1) + "g", asset_link)), core::ErrorKind::InvalidInput, no_checksum },
        { only(entry("jdk-21", digest, "http://github.com/jdk.tar.gz")), core::ErrorKind::InvalidInput, not_https },
        { only(entry("jdk-21", digest, "HTTPS://github.com/jdk.tar.gz")), core::ErrorKind::InvalidInput, not_https },
        { only(entry("jdk-21", digest, " https://github.com/jdk.tar.gz")), core::ErrorKind::InvalidInput, not_https },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.body);
        auto const package = select_adoptium_package(c.body, 21);
        ASSERT_FALSE(package);
        EXPECT_EQ(package.error().kind(), c.kind);
        // message() puts the kind before the text, as in "not found: ...", which is why the
        // expected texts carry that prefix.
        EXPECT_EQ(package.error().message(), c.message);
    }
}

TEST(AdoptiumQuery, NamesThisPlatformInTheCataloguesWords)
{
    struct Case {
        std::string_view machine;
        std::string_view architecture;
    };
    // Two names are translated, x86_64 to x64 and arm64 to aarch64; the other two come back
    // unchanged.
    for (auto [machine, architecture] : { Case { "x86_64", "x64" }, Case { "aarch64", "aarch64" },
             Case { "arm64", "aarch64" }, Case { "ppc64le", "ppc64le" } }) {
        SCOPED_TRACE(machine);
        EXPECT_EQ(adoptium_architecture(machine), architecture);
    }
    // Only the base address, the version and the architecture are passed in; the function adds
    // linux, hotspot, jdk and eclipse itself. The base carries no slash at its end.
    EXPECT_EQ(adoptium_assets_url("https://api.adoptium.net/v3", 17, "x64"),
              "https://api.adoptium.net/v3/assets/latest/17/hotspot?architecture=x64&image_type=jdk&os=linux"
              "&vendor=eclipse");
}
