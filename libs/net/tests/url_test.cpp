#include <orvane/net/url.hpp>

#include <gtest/gtest.h>

namespace orvane::net {
namespace {

TEST(ParseUrl, NormalisesWhatTheChecksCompare)
{
    auto const url = parse_url("https://Piston-Meta.Mojang.COM:443/mc/game/version_manifest_v2.json");
    ASSERT_TRUE(url) << url.error().message();
    EXPECT_EQ(url->host, "piston-meta.mojang.com");
    EXPECT_FALSE(url->port); // An explicit default port disappears, as in a browser.
    EXPECT_EQ(url->text, "https://piston-meta.mojang.com/mc/game/version_manifest_v2.json");

    auto const local = parse_url("http://user:secret@127.0.0.1:8080/x");
    ASSERT_TRUE(local);
    EXPECT_EQ(local->port, 8080);
    EXPECT_EQ(local->user, "user");
    EXPECT_EQ(local->password, "secret");
}

TEST(ParseUrl, RefusesWhatIsNotAnHttpAddress)
{
    for (std::string_view text : { "not a url", "", "file:///etc/passwd", "ftp://example.com/a", "https://",
                                   "/relative/path", "https://exa mple.com/" }) {
        SCOPED_TRACE(text);
        auto const url = parse_url(text);
        ASSERT_FALSE(url);
        EXPECT_EQ(url.error().message(), "invalid input: invalid download URL");
    }
}

TEST(IsLoopbackHost, AcceptsOnlyTheLoopbackNames)
{
    struct Case {
        std::string_view host;
        bool loopback;
    };
    for (auto [host, loopback] : { Case { "localhost", true }, Case { "127.0.0.1", true }, Case { "127.9.8.7", true },
                                   Case { "[::1]", true }, Case { "128.0.0.1", false }, Case { "10.0.0.1", false },
                                   Case { "localhost.example.com", false }, Case { "127.0.0.1.example.com", false },
                                   Case { "[::2]", false }, Case { "example.com", false } }) {
        SCOPED_TRACE(host);
        EXPECT_EQ(is_loopback_host(host), loopback);
    }
}

TEST(AllowHttpsHosts, MatchesSchemePortCredentialsAndWholeHost)
{
    auto const check = allow_https_hosts({ "api.adoptium.net", "GitHub.com" });
    struct Case {
        std::string_view url;
        bool allowed;
    };
    for (auto [text, allowed] : {
             Case { "https://api.adoptium.net/v3/assets", true },
             Case { "https://api.adoptium.net:443/v3/assets", true },
             Case { "https://github.com/x", true },
             Case { "http://api.adoptium.net/v3/assets", false },
             Case { "https://api.adoptium.net:8443/v3/assets", false },
             Case { "https://user@api.adoptium.net/", false },
             Case { "https://evil.api.adoptium.net/", false },
             Case { "https://api.adoptium.net.evil.com/", false },
         }) {
        SCOPED_TRACE(text);
        auto const url = parse_url(text);
        ASSERT_TRUE(url);
        EXPECT_EQ(check(*url), allowed);
    }
}

} // namespace
} // namespace orvane::net
