/*
 * Checks how loader versions are listed and chosen for Forge, NeoForge, Fabric and Quilt, with a
 * local TLS server standing in for their public services. A test first scripts a reply for a path,
 * then calls a function with sources(), which pairs the HTTP client with the real endpoint
 * addresses. It then checks the answer and, in places, how many requests reached the server.
 * Scripting must come before the call, since a path without a script answers 404.
 */
#include "test_client.hpp"

#include <orvane/minecraft/loader_sources.hpp>
#include <orvane/net/service_endpoints.hpp>

#include <gtest/gtest.h>

using namespace orvane::minecraft;
using orvane::fakes::FakeServer;
using orvane::fakes::Reply;
using orvane::net::ServiceEndpoints;

namespace {

// The public services, reached on a loopback fake through the real addresses.
class LoaderSourcesTest : public ::testing::Test {
protected:
    // The client is made from the running server, so the server has to start first. If it does
    // not, the fatal assertion ends SetUp and the test body is not run.
    void SetUp() override
    {
        m_server = orvane::net::testing::start_tls_fake(
            { "meta.fabricmc.net", "meta.quiltmc.org", "maven.minecraftforge.net", "maven.neoforged.net" });
        ASSERT_TRUE(m_server);
        m_client.emplace(orvane::net::testing::client_for(*m_server, m_retries));
    }

    // Reads the client out of its optional, so it may be called only after SetUp has succeeded.
    [[nodiscard]] LoaderSources sources() const { return { *m_client, m_endpoints }; }
    FakeServer& server() { return *m_server; }

    // Builds the smallest Maven metadata document, with the builds in the order given, so a test
    // can hand them over unsorted. The texts are not escaped and must hold no XML marks.
    static std::string metadata(std::vector<std::string> const& builds)
    {
        std::string document = "<metadata><versioning><versions>";
        for (auto const& build : builds)
            document += "<version>" + build + "</version>";
        return document + "</versions></versioning></metadata>";
    }

private:
    // Members are destroyed in reverse order, so the client goes before the retry log and the
    // server it was made with. The client is an optional because it cannot exist before SetUp.
    std::unique_ptr<FakeServer> m_server;
    orvane::net::testing::RetryLog m_retries;
    std::optional<orvane::net::HttpClient> m_client;
    ServiceEndpoints m_endpoints;
};

// Turns the three possible results into one text for comparison: a version as "ok: ...", a refusal
// as its code and message, and any other failure as the message of its CoreError.
std::string code_of(Outcome<std::string> const& outcome)
{
    if (outcome)
        return "ok: " + *outcome;
    if (auto const* refusal = std::get_if<Refusal>(&outcome.error()))
        return refusal->code + ": " + refusal->message;
    return std::get<orvane::core::CoreError>(outcome.error()).message();
}

} // namespace

TEST_F(LoaderSourcesTest, ForgeBuildsNewestFirstAllStable)
{
    // The order is by number and not by text: 47.10.0 comes before 47.2.1, though '1' sorts before
    // '2'. The build for 1.19.2 is left out, and the views drop the "1.20.1-" prefix.
    server().script("/net/minecraftforge/forge/maven-metadata.xml",
                    { Reply::ok(metadata({ "1.20.1-47.2.0", "1.20.1-47.10.0", "1.20.1-47.2.1", "1.19.2-43.3.0" })) });
    auto const views = list_loader_versions(sources(), Loader::Forge, "1.20.1");
    ASSERT_TRUE(views) << views.error().message();
    EXPECT_EQ(*views, (std::vector<LoaderVersionView> { { Loader::Forge, "47.10.0", true },
                                                        { Loader::Forge, "47.2.1", true },
                                                        { Loader::Forge, "47.2.0", true } }));
    EXPECT_EQ(code_of(resolve_loader_version(sources(), "1.20.1", Loader::Forge)), "ok: 47.10.0");
}

TEST_F(LoaderSourcesTest, NeoForgeReadsTheOlderArtifactOnlyFor1201)
{
    server().script("/releases/net/neoforged/forge/maven-metadata.xml",
                    { Reply::ok(metadata({ "1.20.1-47.1.7", "1.20.1-47.1.106" })) });
    server().script("/releases/net/neoforged/neoforge/maven-metadata.xml",
                    { Reply::ok(metadata({ "20.4.80", "20.4.80-beta", "20.4.237", "20.4.5+hotfix", "20.40.1" })) });

    // forge_versions keeps the whole text with the Minecraft prefix, unlike the views of
    // list_loader_versions. Again 106 ranks above 7 as a number.
    auto const old_artifact = forge_versions(sources(), Loader::NeoForge, "1.20.1");
    ASSERT_TRUE(old_artifact) << old_artifact.error().message();
    EXPECT_EQ(*old_artifact, (std::vector<std::string> { "1.20.1-47.1.106", "1.20.1-47.1.7" }));
    EXPECT_EQ(server().request_count("/releases/net/neoforged/forge/maven-metadata.xml"), 1u);

    // Minecraft 1.20.4 corresponds to builds that start with "20.4.", with the dot: 20.40.1
    // belongs elsewhere. The builds with "-beta" and "+hotfix" are left out as well.
    auto const current = forge_versions(sources(), Loader::NeoForge, "1.20.4");
    ASSERT_TRUE(current) << current.error().message();
    EXPECT_EQ(*current, (std::vector<std::string> { "20.4.237", "20.4.80" }));
}

TEST_F(LoaderSourcesTest, QuiltStabilityComesFromTheVersionTextFabricFromTheService)
{
    server().script("/v3/versions/loader/1.21",
                    { Reply::ok(R"([{"loader":{"version":"0.26.0-beta.3","stable":true}},
                                    {"loader":{"version":"0.25.0"}}])") });
    server().script("/v2/versions/loader/1.20.4",
                    { Reply::ok(R"([{"loader":{"version":"0.16.0","stable":false}},
                                    {"loader":{"version":"0.15.11","stable":true},"intermediary":{}}])") });

    auto const quilt = quilt_loader_versions(sources(), "1.21");
    ASSERT_TRUE(quilt) << quilt.error().message();
    // The service calls the beta stable and says nothing about 0.25.0; both flags here come from
    // the text, where "-beta" marks the unstable one.
    EXPECT_EQ(*quilt, (std::vector<LoaderVersion> { { "0.26.0-beta.3", false }, { "0.25.0", true } }));
    EXPECT_EQ(code_of(resolve_loader_version(sources(), "1.21", Loader::Quilt)), "ok: 0.25.0");

    auto const fabric = fabric_loader_versions(sources(), "1.20.4");
    ASSERT_TRUE(fabric) << fabric.error().message();
    // For Fabric the service's own flag stands, so 0.16.0 is unstable although its text looks like
    // a plain release. Fields that are not needed, such as "intermediary", do no harm.
    EXPECT_EQ(*fabric, (std::vector<LoaderVersion> { { "0.16.0", false }, { "0.15.11", true } }));
    EXPECT_EQ(code_of(resolve_loader_version(sources(), "1.20.4", Loader::Fabric)), "ok: 0.15.11");

    // A new instance takes a given version as it came, and asks only when nothing but blanks was given.
    EXPECT_EQ(new_instance_loader_version(sources(), Loader::Fabric, "1.20.4", " 0.16.0").value(), " 0.16.0");
    // Taken just before the call with blanks, so the check below counts that call alone. One more
    // request also shows that the list is fetched again and not kept from the calls above.
    auto const requests = server().request_count("/v2/versions/loader/1.20.4");
    EXPECT_EQ(new_instance_loader_version(sources(), Loader::Fabric, "1.20.4", "   ").value(), "0.15.11");
    EXPECT_EQ(server().request_count("/v2/versions/loader/1.20.4"), requests + 1);
}

TEST_F(LoaderSourcesTest, RefusalsAndFailures)
{
    // The only build is unstable, and it is not taken as a substitute: the result is a refusal
    // with its own code.
    server().script("/v2/versions/loader/1.20.4", { Reply::ok(R"([{"loader":{"version":"0.16.0","stable":false}}])") });
    EXPECT_EQ(code_of(resolve_loader_version(sources(), "1.20.4", Loader::Fabric)),
              "loader_unavailable: no Fabric build exists for Minecraft 1.20.4");
    EXPECT_EQ(code_of(resolve_loader_version(sources(), "1.20.4", Loader::Vanilla)),
              "invalid_loader: Vanilla has no loader version");

    // Valid JSON of the wrong shape counts as a failure of the service, kind Http, while a 404
    // further down has the kind HttpStatus.
    server().script("/v2/versions/loader/1.19", { Reply::ok(R"({"not":"a list"})") });
    auto const unreadable = fabric_loader_versions(sources(), "1.19");
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().kind(), orvane::core::ErrorKind::Http);

    auto const missing = forge_versions(sources(), Loader::Forge, "1.20.1"); // Unscripted: 404.
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), orvane::core::ErrorKind::HttpStatus);

    // The name is not trimmed, so the blank at the end makes it unknown, but its case does not
    // matter: "Forge" is accepted below.
    auto const unknown = loader_argument("fabric ");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(std::get<Refusal>(unknown.error()), (Refusal { "invalid_loader", "unknown loader fabric " }));
    EXPECT_EQ(loader_argument("Forge").value_or(Loader::Vanilla), Loader::Forge);
}

TEST_F(LoaderSourcesTest, VanillaAsksNobody)
{
    // The version given is ignored: the call succeeds and holds no version.
    auto const none = new_instance_loader_version(sources(), Loader::Vanilla, "1.20.4", "0.15.11");
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);

    auto const views = list_loader_versions(sources(), Loader::Vanilla, "1.20.4");
    ASSERT_TRUE(views);
    EXPECT_TRUE(views->empty());
    EXPECT_TRUE(server().requests().empty());
}

TEST_F(LoaderSourcesTest, VersionTextsAreCheckedAndEncodedBeforeTheyReachAnAddress)
{
    // Unencoded, '#' would end the path and "%2F" would reach the service as a '/'.
    server().script("/v2/versions/loader/1.20#x%2F..y", { Reply::ok(R"([{"loader":{"version":"0.15.11","stable":true}}])") });
    // '#' and '%' have to be encoded for this path to match the script. The two dots are accepted
    // here because they are only part of a longer name.
    auto const encoded = fabric_loader_versions(sources(), "1.20#x%2F..y");
    ASSERT_TRUE(encoded) << encoded.error().message();
    EXPECT_EQ(encoded->size(), 1u);

    // A climbing path, a blank at the end, a slash and an empty text are each refused with the
    // same message.
    for (auto const* version : { "../../v3", "1.20.4 ", "1.20/4", "" }) {
        SCOPED_TRACE(version);
        auto const refused = fabric_loader_versions(sources(), version);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), "invalid input: invalid Minecraft version");
    }
    // Still only the request of the first call, so the four refused versions were stopped before
    // anything was sent.
    EXPECT_EQ(server().requests().size(), 1u);

    // A listed version that could not name a folder is dropped.
    server().script("/v2/versions/loader/1.20.4", { Reply::ok(R"([{"loader":{"version":"../../evil","stable":true}},
                                                                  {"loader":{"version":"0.15.11","stable":true}}])") });
    // The dropped entry came first and was marked stable, so without the check it would have been
    // the one chosen.
    EXPECT_EQ(code_of(resolve_loader_version(sources(), "1.20.4", Loader::Fabric)), "ok: 0.15.11");
}
