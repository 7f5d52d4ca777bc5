/*
 * Checks that RFC 3339 text and system clock instants convert both ways: instants with different
 * fractions are formatted and parsed back, then accepted and refused spellings go to the parser
 * alone. Both tests measure against one whole-second UTC instant.
 */
#include <orvane/core/time.hpp>

#include <gtest/gtest.h>

namespace orvane::core {
namespace {

using namespace std::chrono;

constexpr auto base = sys_days(year(2026) / 1 / 31) + hours(17) + minutes(4) + seconds(5);

// Session expiries are written with the numeric offset and no more fraction digits than the instant has.
TEST(Rfc3339Offset, WritesOnlyTheFractionDigitsNeeded)
{
    struct Case {
        nanoseconds fraction;
        std::string_view text;
    };
    // Digits come in groups of three, so 120 ms is written ".120", not ".12", and 7 ns needs all
    // nine.
    for (auto const& [fraction, text] : { Case { nanoseconds(0), "2026-01-31T17:04:05+00:00" },
                                          Case { milliseconds(120), "2026-01-31T17:04:05.120+00:00" },
                                          Case { microseconds(120'001), "2026-01-31T17:04:05.120001+00:00" },
                                          Case { nanoseconds(7), "2026-01-31T17:04:05.000000007+00:00" } }) {
        SCOPED_TRACE(text);
        // The sum counts nanoseconds; a coarser system clock would need this explicit cast and
        // would cut the 7 ns to zero.
        auto const instant = time_point_cast<system_clock::duration>(base + fraction);
        EXPECT_EQ(format_rfc3339_offset(instant), text);
        EXPECT_EQ(parse_rfc3339(text), instant);
    }
}

TEST(Rfc3339Parse, ReadsOffsetsAndRefusesAnythingElse)
{
    EXPECT_EQ(parse_rfc3339("2026-01-31T17:04:05Z"), base);
    // The offset is subtracted to reach UTC: 19:04:05 less 2 h, and below 16:34:05 plus 30 min,
    // both give 17:04:05.
    EXPECT_EQ(parse_rfc3339("2026-01-31T19:04:05+02:00"), base);
    EXPECT_EQ(parse_rfc3339("2026-01-31T16:34:05-00:30"), base);
    for (std::string_view const bad : { "", "2026-01-31", "2026-01-31T17:04:05", "2026-02-30T17:04:05Z",
                                        "2026-01-31T24:04:05Z", "2026-01-31T17:04:05.Z", "2026-01-31T17:04:05Z ",
                                        "2026-01-31T17:04:05+0200", "soon" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_rfc3339(bad).has_value());
    }
}

} // namespace
} // namespace orvane::core
