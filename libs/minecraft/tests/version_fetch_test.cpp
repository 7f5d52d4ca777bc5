/*
 * Runs the fetch functions against a local fake TLS server that answers for the real host names,
 * so the addresses they build are exercised without the network. A test scripts a reply for a
 * path, calls the fetch function through the shared client, and checks either the parsed result or
 * the exact error. The path that is scripted doubles as the check on the address, since a reply is
 * set up for that path alone.
 */
#include "test_client.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/core/error.hpp>
#include <orvane/minecraft/version_fetch.hpp>
#include <orvane/net/service_endpoints.hpp>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::minecraft;
using fakes::Reply;

namespace {

constexpr auto document_url = "https://piston-meta.mojang.com/v1/packages/1.20.4.json";
constexpr auto document_body = R"({"id": "1.20.4", "mainClass": "net.minecraft.client.main.Main"})";

// GoogleTest builds a new fixture object for each test, so replies scripted in one test do not
// reach another.
class VersionFetchTest : public ::testing::Test {
protected:
    std::unique_ptr<fakes::FakeServer> server = net::testing::start_tls_fake(
        { "piston-meta.mojang.com", "meta.fabricmc.net", "maven.fabricmc.net" });
    net::testing::RetryLog retries;
    // Members are initialised in declaration order, and this initialiser reads `server` and
    // `retries`, so it has to stay below both.
    net::HttpClient client = net::testing::client_for(*server, retries);
    net::ServiceEndpoints endpoints;

    VersionSummary summary(std::optional<std::string> sha1) const
    {
        // The two trailing empty values are the release time and the compliance level.
        return { "1.20.4", "release", document_url, std::move(sha1), std::nullopt, std::nullopt };
    }
};

TEST_F(VersionFetchTest, ChecksThePublishedDigestInAnyCase)
{
    // This one script call has to serve the three fetches below.
    server->script("/v1/packages/1.20.4.json", { Reply::ok(document_body) });
    std::string upper = core::sha1_hex(document_body);
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Without a digest the document is accepted as it comes; with one, upper-case hex must match
    // the lower-case digest computed from the body.
    for (auto const& sha1 : { std::optional<std::string> {}, std::optional(upper) }) {
        auto const document = fetch_version_document(client, summary(sha1));
        ASSERT_TRUE(document) << document.error().message();
        EXPECT_EQ(document->id, "1.20.4");
    }
    // A mismatch must report the address, the digest kind, the expected digest and the one
    // computed from the received bytes.
    auto const wrong = fetch_version_document(client, summary(std::string(40, '0')));
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error(), core::CoreError::integrity(document_url, core::DigestKind::Sha1, std::string(40, '0'),
                                                        core::sha1_hex(document_body)));
}

TEST_F(VersionFetchTest, RefusesUnreadableDocumentsAndIdsThatLeaveTheirFolder)
{
    server->script("/v1/packages/1.20.4.json", { Reply::ok(R"({"id": 12})") });
    auto const unreadable = fetch_version_document(client, summary(std::nullopt));
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().kind(), core::ErrorKind::InvalidInput);
    // Only the start is compared, because the JSON reader's own message follows the colon.
    EXPECT_TRUE(unreadable.error().text().starts_with("version 1.20.4 has an unreadable document: "));

    server->script("/v1/packages/1.20.4.json", { Reply::ok(R"({"id": "../../../escape"})") });
    auto const escaping = fetch_version_document(client, summary(std::nullopt));
    ASSERT_FALSE(escaping);
    // This id also differs from 1.20.4, yet the traversal error is expected, so the check on the
    // id's form has to come before the comparison with the requested version.
    EXPECT_EQ(escaping.error(), core::CoreError::path_traversal("../../../escape"));

    // Another version's document would put its jar into that version's folder.
    server->script("/v1/packages/1.20.4.json", { Reply::ok(R"({"id": "1.20.3"})") });
    auto const other = fetch_version_document(client, summary(std::nullopt));
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(),
              core::CoreError::invalid_input("the document for version 1.20.4 is for version 1.20.3"));
}

TEST_F(VersionFetchTest, LoaderProfileAddressAndChecks)
{
    server->script("/v2/versions/loader/1.20.4/0.15.11/profile/json",
                   { Reply::ok(R"({"id": "fabric-loader-0.15.11-1.20.4", "inheritsFrom": "1.20.4"})") });
    auto const profile = fetch_loader_profile({ client, endpoints }, Loader::Fabric, "1.20.4", "0.15.11");
    ASSERT_TRUE(profile) << profile.error().message();
    EXPECT_EQ(profile->id, "fabric-loader-0.15.11-1.20.4");

    // No reply is scripted for this call: the version is refused for its own text, and the message
    // names the loader version.
    auto const bad_version = fetch_loader_profile({ client, endpoints }, Loader::Fabric, "1.20.4", "../0.15");
    ASSERT_FALSE(bad_version);
    EXPECT_EQ(bad_version.error().message(), "invalid input: invalid loader version");

    server->script("/v2/versions/loader/1.20.4/0.16.0/profile/json", { Reply::ok(R"({"id": "a/b"})") });
    auto const escaping = fetch_loader_profile({ client, endpoints }, Loader::Fabric, "1.20.4", "0.16.0");
    ASSERT_FALSE(escaping);
    EXPECT_EQ(escaping.error().kind(), core::ErrorKind::PathTraversal);

    server->script("/v2/versions/loader/1.20.4/0.16.1/profile/json",
                   { Reply::ok(R"({"id": "fabric-loader-0.15.11-1.20.4", "inheritsFrom": "1.20.4"})") });
    auto const other = fetch_loader_profile({ client, endpoints }, Loader::Fabric, "1.20.4", "0.16.1");
    ASSERT_FALSE(other);
    // The parent matches here and only the loader differs. The expected id is put together from
    // both versions: 0.16.1 and 1.20.4 give `fabric-loader-0.16.1-1.20.4`.
    EXPECT_EQ(other.error(), core::CoreError::invalid_input("the document for version fabric-loader-0.16.1-1.20.4 "
                                                            "is for version fabric-loader-0.15.11-1.20.4"));
}

TEST_F(VersionFetchTest, SidecarDigest)
{
    auto const jar = std::string("https://maven.fabricmc.net/net/fabricmc/intermediary.jar");
    auto const digest = core::sha1_hex("jar");
    // `ok` and `digest` are separate because a successful call may still carry no digest.
    struct Case {
        char const* name;
        Reply reply;
        std::optional<std::string> digest;
        bool ok;
    };
    // A 404 means that no digest was published and counts as success, whereas a 403 is a failure,
    // so trouble on the server is not mistaken for a missing digest. In the published case the
    // file name and line break after the digest are dropped.
    std::vector<Case> const cases {
        { "published", Reply::ok(digest + "  intermediary.jar\n"), digest, true },
        { "not published", Reply::with_status(404), std::nullopt, true },
        { "not a digest", Reply::ok("<html>"), std::nullopt, false },
        { "server trouble", Reply::with_status(403), std::nullopt, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        server->script("/net/fabricmc/intermediary.jar.sha1", { c.reply });
        auto const found = fetch_sidecar_sha1(client, jar);
        // This must stop the test on a mismatch, as `*found` below is valid only on success.
        ASSERT_EQ(found.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(*found, c.digest);
        }
    }
}

} // namespace
