/*
 * Checks which addresses may be handed to the system's opener, and how a content policy is written
 * out. check_openable is tested alone over many addresses, then open_address is called once with a
 * forbidden one to show that it refuses with the same error kind.
 */
#include <orvane/shell/content_policy.hpp>
#include <orvane/shell/opener.hpp>

#include <gtest/gtest.h>

namespace orvane::shell {
namespace {

TEST(Opener, OpensOnlyMailTelephoneAndWebAddresses)
{
    struct Case {
        std::string_view address;
        bool allowed;
    };
    // The scheme is matched regardless of case, but it needs something after it, and web addresses
    // need the two slashes. Spaces and control characters are refused, including the C1 ones that
    // UTF-8 writes as two bytes, while an ordinary accented letter passes. The literal with \x9B
    // is split because the hex escape would otherwise take in the digits 3 and 1.
    for (auto [address, allowed] : {
             Case { "https://modrinth.com/mod/sodium", true },
             Case { "http://example.com", true },
             Case { "HTTPS://EXAMPLE.COM/", true },
             Case { "mailto:support@example.com", true },
             Case { "tel:+4912345", true },
             Case { "file:///etc/passwd", false },
             Case { "javascript:alert(1)", false },
             Case { "orvane://app/index.html", false },
             Case { "ftp://example.com", false },
             Case { "https:example.com", false },
             Case { "https://", false },
             Case { "mailto:", false },
             Case { "/usr/bin/xterm", false },
             Case { "", false },
             Case { "https://example.com/ --help", false },
             Case { "https://example.com/\n--new-window", false },
             Case { "https://example.com/\t--new-window", false },
             Case { "https://example.com/\xC2\x85--new-window", false }, // next line, a C1 control
             Case { "https://example.com/\xC2\x9B" "31m", false },    // C1 control sequence introducer
             Case { "https://example.com/caf\xC3\xA9", true },
         }) {
        SCOPED_TRACE(address);
        auto checked = check_openable(address);
        EXPECT_EQ(checked.has_value(), allowed);
        if (!checked) {
            EXPECT_EQ(checked.error().kind(), core::ErrorKind::InvalidInput);
        }
    }
}

// The address must be one that is refused, since an allowed one would really be opened while the
// test runs.
TEST(Opener, RefusedAddressNeverReachesTheSystem)
{
    auto opened = open_address("file:///etc/passwd");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind(), core::ErrorKind::InvalidInput);
}

TEST(ContentPolicy, JoinsDirectivesAndSourcesInOrder)
{
    std::vector<PolicyDirective> directives {
        { "default-src", { "'self'" } },
        { "img-src", { "'self'", "data:", "https://cdn.example.com" } },
        { "connect-src", { "'self'", "ipc:" } },
    };
    // Sources are joined by spaces and directives by a semicolon and a space, with none after the
    // last.
    EXPECT_EQ(format_content_policy(directives),
              "default-src 'self'; img-src 'self' data: https://cdn.example.com; connect-src 'self' ipc:");
}

} // namespace
} // namespace orvane::shell
