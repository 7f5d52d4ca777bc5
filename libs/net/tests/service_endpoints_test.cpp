#include "temp_dir.hpp"

#include <orvane/core/error.hpp>
#include <orvane/net/service_endpoints.hpp>

#include <gtest/gtest.h>

#include <fstream>

namespace orvane::net {
namespace {

TEST(ServiceEndpoints, OverridesReplaceOnlyTheNamedRoots)
{
    auto const endpoints = apply_endpoint_overrides(
        {}, R"({"modrinth": "http://127.0.0.1:4100/v2/", "vendor_assets": "https://assets.test"})");
    ASSERT_TRUE(endpoints) << endpoints.error().message();
    EXPECT_EQ(endpoints->modrinth, "http://127.0.0.1:4100/v2");
    EXPECT_EQ(endpoints->vendor_assets, "https://assets.test");
    EXPECT_EQ(endpoints->vendor_meta, ServiceEndpoints {}.vendor_meta);
}

TEST(ServiceEndpoints, RefusesBadOverrideFiles)
{
    struct Case {
        std::string_view document;
        core::ErrorKind kind;
    };
    for (auto [document, kind] : {
             Case { R"({"modrinth": "http://example.com/v2"})", core::ErrorKind::InvalidInput },
             Case { R"({"modrinth": "ftp://example.com/v2"})", core::ErrorKind::InvalidInput },
             Case { R"({"modrinth": 5})", core::ErrorKind::InvalidInput },
             Case { R"({"modrinthh": "https://example.com"})", core::ErrorKind::InvalidInput },
             Case { R"({"paper": "https://a.test", "paper": "https://b.test"})", core::ErrorKind::InvalidInput },
             Case { R"(["https://a.test"])", core::ErrorKind::InvalidInput },
             Case { R"({"paper": )", core::ErrorKind::Json },
         }) {
        SCOPED_TRACE(document);
        auto const endpoints = apply_endpoint_overrides({}, document);
        ASSERT_FALSE(endpoints);
        EXPECT_EQ(endpoints.error().kind(), kind);
    }
}

TEST(ServiceEndpoints, LoadsTheOverrideFile)
{
    orvane::testing::TempDir temp;
    auto const file = temp.path() / "endpoints.json";
    std::ofstream(file) << R"({"ollama": "http://localhost:11500"})";
    auto const endpoints = load_service_endpoints(file);
    ASSERT_TRUE(endpoints) << endpoints.error().message();
    EXPECT_EQ(endpoints->ollama, "http://localhost:11500");

    auto const missing = load_service_endpoints(temp.path() / "missing.json");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), core::ErrorKind::Io);
}

// A test run's harness sends every service it was not given to a closed port of its own: none may be left at a
// public address or at a local model server that happens to run on the machine.
TEST(ServiceEndpoints, MovesEveryServiceButTheKeptOnesAndTheUnset)
{
    constexpr std::string_view closed = "http://127.0.0.1:9";
    ServiceEndpoints const defaults;
    auto const moved = move_services_to(
        defaults, closed, [&](std::string_view root) { return root == defaults.modrinth; });
    EXPECT_EQ(moved.modrinth, defaults.modrinth);
    EXPECT_EQ(moved.release_feed, ""); // Not configured stays not configured.
    for (auto const& root : { moved.vendor_meta, moved.vendor_assets, moved.fabric_meta, moved.quilt_meta,
             moved.forge_maven, moved.neoforge_maven, moved.adoptium, moved.identity, moved.xbox_user,
             moved.xbox_xsts, moved.game_services, moved.name_lookup, moved.paper, moved.purpur, moved.ollama })
        EXPECT_EQ(root, closed);

    orvane::testing::TempDir temp;
    auto const file = temp.path() / "endpoints.json";
    std::ofstream(file) << R"({"vendor_meta": "http://127.0.0.1:4100"})";
    auto const overridden = load_service_endpoints(file, moved);
    ASSERT_TRUE(overridden) << overridden.error().message();
    EXPECT_EQ(overridden->vendor_meta, "http://127.0.0.1:4100");
    EXPECT_EQ(overridden->adoptium, closed);
}

} // namespace
} // namespace orvane::net
