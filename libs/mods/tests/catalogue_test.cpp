// The catalogue client: its addresses byte for byte, how it reads the catalogue's records, and how it fails
// against a loopback TLS fake of the API reached through the real address.
#include <orvane/core/error.hpp>
#include <orvane/fakes/catalogue.hpp>
#include <orvane/fakes/fake_server.hpp>
#include <orvane/mods/catalogue.hpp>

#include <gtest/gtest.h>

namespace orvane::mods {
namespace {

using namespace std::chrono_literals;
using core::ErrorKind;
using fakes::Reply;

constexpr std::string_view base = "https://api.modrinth.com/v2";

// The table pins parameter order as well as escaping: facets sit between query and limit, and
// index comes last. A limit is brought into 1 to 100, so 0 is sent as 1 and 250 as 100, while an
// unset limit is sent as 20.
TEST(CatalogueUrls, SearchAddressesAreByteExact)
{
    struct Case {
        std::string_view name;
        SearchRequest request;
        std::string_view url;
    };
    // With every facet set, the decoded value is
    // [["project_type:mod"],["categories:fabric"],["versions:1.20.1"]]. Each facet has its own
    // inner array, and the order is fixed: project type, loader, game version.
    SearchRequest const everything { .query = "stone", .project_type = ProjectType::Mod, .loader = "fabric",
                                     .game_version = "1.20.1" };
    Case const cases[] = {
        { "query alone", { .query = "stone" }, "/search?query=stone&limit=20&offset=0" },
        { "limit 0", { .query = "stone", .limit = 0 }, "/search?query=stone&limit=1&offset=0" },
        { "limit 250", { .query = "stone", .limit = 250 }, "/search?query=stone&limit=100&offset=0" },
        { "limit 100", { .query = "stone", .limit = 100, .offset = 40 }, "/search?query=stone&limit=100&offset=40" },
        { "blank", { .query = "red stone" }, "/search?query=red%20stone&limit=20&offset=0" },
        { "ampersand", { .query = "a&b" }, "/search?query=a%26b&limit=20&offset=0" },
        { "accent", { .query = "é" }, "/search?query=%C3%A9&limit=20&offset=0" },
        { "unreserved", { .query = "-._~" }, "/search?query=-._~&limit=20&offset=0" },
        { "empty query", { .query = "", .game_version = "1.20.1" },
          "/search?query=&facets=%5B%5B%22versions%3A1.20.1%22%5D%5D&limit=20&offset=0" },
        { "all facets", everything,
          "/search?query=stone&facets=%5B%5B%22project_type%3Amod%22%5D%2C%5B%22categories%3Afabric%22%5D%2C%5B%22"
          "versions%3A1.20.1%22%5D%5D&limit=20&offset=0" },
        { "modpack", { .query = "", .project_type = ProjectType::Modpack },
          "/search?query=&facets=%5B%5B%22project_type%3Amodpack%22%5D%5D&limit=20&offset=0" },
        { "index", { .query = "x", .index = "downloads" }, "/search?query=x&limit=20&offset=0&index=downloads" },
        // A quote in a facet value stays inside its JSON string.
        { "quote in loader", { .query = "", .loader = "a\"]" },
          "/search?query=&facets=%5B%5B%22categories%3Aa%5C%22%5D%22%5D%5D&limit=20&offset=0" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The table holds only the part after the base, so the base must come through unchanged in
        // front of each expected address.
        EXPECT_EQ(build_search_url(base, c.request), std::string(base) + std::string(c.url));
    }
}

// Loaders come before game_versions, each as a percent-encoded JSON array. An absent filter leaves
// its whole parameter out, and with neither set there is no question mark at all.
TEST(CatalogueUrls, VersionAddressesAreByteExactAndIdsStayOneSegment)
{
    struct Case {
        std::string_view project;
        std::optional<std::string_view> loader;
        std::optional<std::string_view> game_version;
        std::string_view url;
    };
    Case const cases[] = {
        { "AANobbMI", std::nullopt, std::nullopt, "/project/AANobbMI/version" },
        { "fabric-api", "fabric", std::nullopt, "/project/fabric-api/version?loaders=%5B%22fabric%22%5D" },
        { "P7dR8mSH", "fabric", "1.20.1",
          "/project/P7dR8mSH/version?loaders=%5B%22fabric%22%5D&game_versions=%5B%221.20.1%22%5D" },
        { "P7dR8mSH", std::nullopt, "1.20.1", "/project/P7dR8mSH/version?game_versions=%5B%221.20.1%22%5D" },
        // Ids come from downloaded documents: they cannot climb to another resource or add a query.
        { "../../search?x=", std::nullopt, std::nullopt, "/project/..%2F..%2Fsearch%3Fx%3D/version" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(build_versions_url(base, c.project, c.loader, c.game_version), std::string(base) + std::string(c.url));
    }
    EXPECT_EQ(build_version_url(base, "IIJJKKLL"), std::string(base) + "/version/IIJJKKLL");
    // The slash becomes %2F and the hash %23; left raw, the first would start a new path segment
    // and the second would cut the address off as a fragment.
    EXPECT_EQ(build_version_url(base, "a/b#c"), std::string(base) + "/version/a%2Fb%23c");
}

TEST(CatalogueRecords, MissingKeysStayEmptyAndFaultsRefuseTheAnswer)
{
    auto const empty = json::from_json<SearchResults>(R"({"hits":[]})");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->hits.empty());
    // The body has no total_hits key, so the count reads as zero instead of failing the parse.
    EXPECT_EQ(empty->total_hits, 0u);

    // Three kinds of tolerance in one body: a null icon_url gives an empty optional, the unknown
    // key "extra" is skipped along with its nested value, and the absent author becomes an empty
    // string.
    auto const hits = json::from_json<SearchResults>(
        R"({"hits":[{"project_id":"p","title":"T","icon_url":null,"downloads":5,"extra":{"any":[1]}}],"total_hits":9})");
    ASSERT_TRUE(hits);
    ASSERT_EQ(hits->hits.size(), 1u);
    EXPECT_EQ(hits->hits[0].project_id, "p");
    EXPECT_FALSE(hits->hits[0].icon_url);
    EXPECT_EQ(hits->hits[0].author, "");
    EXPECT_EQ(hits->total_hits, 9u);

    // Hashes are read as a map from algorithm name to digest, so both entries survive under their
    // own keys. The absent dependencies key gives an empty list.
    auto const version = json::from_json<ModVersion>(
        R"({"id":"v","files":[{"filename":"a.jar","hashes":{"sha1":"aa","sha512":"bb"}}]})");
    ASSERT_TRUE(version);
    EXPECT_TRUE(version->dependencies.empty());
    EXPECT_EQ(version->files.at(0).hashes.size(), 2u);
    EXPECT_EQ(version->files.at(0).hashes.at("sha512"), "bb");

    // The array form of a record: its values in field order.
    auto const dependency = json::from_json<Dependency>(R"([null,"proj",null,"required"])");
    ASSERT_TRUE(dependency);
    // The project id is the second value of the array, so reordering the record's fields would
    // change what this form means.
    EXPECT_EQ(dependency->project_id, "proj");

    struct Refused {
        std::string_view body;
        std::string_view message;
    };
    // Each body breaks one rule: a repeated key, a null where a plain number is needed, a number
    // out of range, and text in place of a number. 4294967296 is 2^32, one more than an unsigned
    // 32-bit field can hold.
    Refused const refused[] = {
        { R"({"hits":[],"hits":[]})", "duplicate field `hits`" },
        { R"({"total_hits":null})", "invalid type: null, expected u32" },
        { R"({"total_hits":4294967296})", "invalid value" },
        { R"({"hits":[{"downloads":"many"}]})", "expected u64" },
    };
    for (auto const& c : refused) {
        SCOPED_TRACE(c.body);
        auto const read = json::from_json<SearchResults>(c.body);
        ASSERT_FALSE(read);
        // Only a fragment of the message is matched, so the text around it may change without
        // breaking the test.
        EXPECT_NE(read.error().message().find(c.message), std::string::npos) << read.error().message();
    }
}

// Each test gets its own server and client, so scripted replies and request counts do not carry
// over between tests. The client is declared after the server and is therefore destroyed first,
// while the server still exists.
class CatalogueClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto started = fakes::FakeServer::start({ fakes::Transport::Tls, fakes::catalogue_hosts() });
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the bodies can
        // dereference server and client without checking them.
        ASSERT_TRUE(started) << started.error().message();
        server = std::move(*started);
        net::HttpClientOptions options;
        // Connections go to the fake while the requested addresses keep the public host name. The
        // fake's own certificate authority is added so that the TLS handshake can succeed.
        options.connect_to = server->connect_to();
        options.extra_ca_file = server->ca_file();
        // A few milliseconds between attempts keep the retrying cases below quick.
        options.timings.fetch_retry_wait = 5ms;
        auto built = net::build_http_client(options);
        ASSERT_TRUE(built) << built.error().message();
        client.emplace(std::move(*built));
    }

    std::unique_ptr<fakes::FakeServer> server;
    std::optional<net::HttpClient> client;
};

// The cases run from a final refusal through repeated and recovering retries to an unreadable
// body. Each uses its own path, so one case's request count cannot disturb another's.
TEST_F(CatalogueClient, FailuresKeepTheirKindAndRetriesOnlyTransientAnswers)
{
    auto const url = std::string(base) + "/project/gone/version";
    server->script("/v2/project/gone/version", { Reply::with_status(404) });
    auto const gone = fetch_project_versions(*client, base, "gone", std::nullopt, std::nullopt);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), core::CoreError::http_status(url, 404));
    // A 404 is final: exactly one request is made, and the error carries the full public address,
    // not the fake's.
    EXPECT_EQ(server->request_count("/v2/project/gone/version"), 1u);

    server->script("/v2/version/busy", { Reply::with_status(503) });
    auto const busy = fetch_version(*client, base, "busy");
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().kind(), ErrorKind::HttpStatus);
    EXPECT_EQ(busy.error().status(), 503);
    // A 503 is worth retrying, so the count is three: the first attempt and two retries. The error
    // then reports the last status.
    EXPECT_EQ(server->request_count("/v2/version/busy"), 3u);

    // Both 429 and 503 lead to another attempt, and the third reply arrives within the limit of
    // three, so the caller sees plain success.
    server->script("/v2/version/late", { Reply::with_status(429), Reply::with_status(503), Reply::ok(R"({"id":"late"})") });
    auto const late = fetch_version(*client, base, "late");
    ASSERT_TRUE(late) << late.error().message();
    EXPECT_EQ(late->id, "late");

    // The status is a success but the body is not JSON. That is reported as Http, not HttpStatus,
    // and is told apart by the message naming the address.
    server->script("/v2/search", { Reply::ok("<!doctype html><html><body>maintenance</body></html>") });
    auto const page = search_catalogue(*client, base, { .query = "x" });
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error().kind(), ErrorKind::Http);
    auto const search_url = std::string(base) + "/search?query=x&limit=20&offset=0";
    // The comparison stops at the opening bracket because the detail after it is not pinned here.
    EXPECT_TRUE(page.error().message().starts_with("network error: " + search_url + ": unexpected response body ("))
        << page.error().message();

    // An empty id is refused as invalid input; put into the address it would give
    // "/project//version".
    EXPECT_EQ(fetch_project_versions(*client, base, "", std::nullopt, std::nullopt).error().kind(),
              ErrorKind::InvalidInput);
}

TEST_F(CatalogueClient, ReadsAPublishedProject)
{
    fakes::publish_project(*server, "proj", { { .id = "v2", .project_id = "proj", .name = "Proj", .filename = "p.jar",
                                                .content = "jar", .requires_projects = { "dep" } } });
    auto const versions = fetch_project_versions(*client, base, "proj", "fabric", "1.20.1");
    ASSERT_TRUE(versions) << versions.error().message();
    ASSERT_EQ(versions->size(), 1u);
    auto const& version = versions->front();
    // The address is made up of the project id, version id and file name published above, and the
    // sha1 below is taken over the published content.
    EXPECT_EQ(version.files.at(0).url, "https://cdn.modrinth.com/data/proj/versions/v2/p.jar");
    EXPECT_EQ(version.files.at(0).hashes.at("sha1"), core::sha1_hex("jar"));
    ASSERT_EQ(version.dependencies.size(), 1u);
    EXPECT_EQ(version.dependencies[0].project_id, "dep");
    // The dependency was published by project alone, so it names no particular version.
    EXPECT_FALSE(version.dependencies[0].version_id);
}

// Scheme, whole host name and port all count. An allowed host that is merely the start of a longer
// name is refused, as is the right host on port 8443 or over plain http.
TEST(CatalogueDownloads, OnlyTheCataloguesHostsOverHttpsPass)
{
    auto const check = catalogue_download_check(base);
    struct Case {
        std::string_view url;
        bool allowed;
    };
    Case const cases[] = {
        { "https://cdn.modrinth.com/data/a/b.jar", true },
        { "https://api.modrinth.com/v2/x", true },
        { "http://cdn.modrinth.com/data/a/b.jar", false },
        { "https://evil.example.com/b.jar", false },
        { "https://cdn.modrinth.com.evil.example.com/b.jar", false },
        { "https://cdn.modrinth.com:8443/b.jar", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url);
        auto const url = net::parse_url(c.url);
        // Parsing has to succeed first, so that a refused row is refused by the check and not by
        // the parser.
        ASSERT_TRUE(url);
        EXPECT_EQ(check(*url), c.allowed);
    }
}

} // namespace
} // namespace orvane::mods
