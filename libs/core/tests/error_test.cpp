/*
 * Pins the texts, numbers and names of the core error kinds, the way an error passes from one
 * function to its caller, and the time formats. The error texts are compared whole, so a change of
 * wording shows up here.
 */
#include <orvane/core/error.hpp>
#include <orvane/core/result.hpp>
#include <orvane/core/time.hpp>

#include <gtest/gtest.h>

#include <string>

using namespace orvane;
using namespace orvane::core;

TEST(CoreError, DisplayFormsOfEveryKind)
{
    struct Case {
        CoreError error;
        std::string text;
    };
    // Integrity comes twice because its text names the digest kind. The last entry has no prefix:
    // `other` shows its text as it was given, so that text has to read as a full message by
    // itself.
    Case const cases[] = {
        { CoreError::unsupported("x"), "unsupported on this platform: x" },
        { CoreError::invalid_input("x"), "invalid input: x" },
        { CoreError::path_traversal("../x"), "path escapes its managed directory: ../x" },
        { CoreError::not_found("x"), "not found: x" },
        { CoreError::already_exists("x"), "already exists: x" },
        { CoreError::io("/no/such", std::make_error_code(std::errc::no_such_file_or_directory)),
          "i/o error at /no/such: No such file or directory" },
        { CoreError::json("missing field `a` at line 1 column 2"), "invalid JSON: missing field `a` at line 1 column 2" },
        { CoreError::http("https://a/b: timeout"), "network error: https://a/b: timeout" },
        { CoreError::http_status("https://a/b", 404), "HTTP 404 from https://a/b" },
        { CoreError::integrity("/f", DigestKind::Sha1, "aa", "bb"), "integrity check failed for /f: expected sha1 aa, got bb" },
        { CoreError::integrity("/f", DigestKind::Sha256, "aa", "bb"),
          "integrity check failed for /f: expected sha256 aa, got bb" },
        { CoreError::database("x"), "database error: x" },
        { CoreError::process("x"), "process error: x" },
        { CoreError::auth("x"), "authentication failed: x" },
        { CoreError::cancelled(), "operation cancelled" },
        { CoreError::other("A whole sentence."), "A whole sentence." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.message(), c.text);
    }
}

TEST(CoreError, KindNamesFollowDeclarationOrder)
{
    // Adding or removing a kind ahead of Other shifts this number when the values simply count up
    // from 0.
    EXPECT_EQ(static_cast<int>(ErrorKind::Other), 14);
    EXPECT_EQ(error_kind_name(ErrorKind::HttpStatus), "http_status");
    EXPECT_EQ(error_kind_name(ErrorKind::PathTraversal), "path_traversal");
}

namespace {
// Zero is refused along with the negatives.
Result<int> parse_positive(int v)
{
    if (v <= 0)
        return fail(CoreError::invalid_input("not positive"));
    return v;
}

// ORVANE_TRY yields the value on success and otherwise returns the error from this function. So 4
// becomes 8, while -1 leaves before the multiplication with the InvalidInput error of
// parse_positive.
Result<int> doubled(int v)
{
    auto const x = ORVANE_TRY(parse_positive(v));
    return x * 2;
}
} // namespace

TEST(CoreError, TryPropagatesTheFirstError)
{
    EXPECT_EQ(doubled(4), 8);
    ASSERT_FALSE(doubled(-1));
    EXPECT_EQ(doubled(-1).error().kind(), ErrorKind::InvalidInput);
}

TEST(Time, Rfc3339DropsTheFraction)
{
    using namespace std::chrono;
    // 999 ms is as close to the next second as milliseconds allow, so rounding instead of cutting
    // would show as 12:00:01. The form with microseconds keeps the fraction, padded to six digits
    // as .999000.
    auto const noon = sys_days { 2025y / March / 1 } + hours(12) + milliseconds(999);
    EXPECT_EQ(format_rfc3339(noon), "2025-03-01T12:00:00Z");
    EXPECT_EQ(format_rfc3339_micros(noon), "2025-03-01T12:00:00.999000Z");
    EXPECT_EQ(format_compact_stamp(noon), "20250301T120000");
    // The current time is not known in advance, so only the length is checked: 10 for the date, 1
    // for the T, 8 for the time and 1 for the Z.
    EXPECT_EQ(now_rfc3339().size(), 20u);
}
