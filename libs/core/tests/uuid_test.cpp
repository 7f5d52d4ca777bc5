/*
 * Checks the format and the freshness of the ids that random_uuid_v4 returns.
 */
#include <orvane/core/std_regex.hpp>
#include <orvane/core/uuid.hpp>

#include <gtest/gtest.h>

using namespace orvane::core;

TEST(RandomUuidV4, IsAFreshVersion4IdEachTime)
{
    // The third group opens with the version digit 4, the fourth with a variant digit: 8, 9, a or
    // b.
    std::regex const form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    auto const first = random_uuid_v4();
    auto const second = random_uuid_v4();
    EXPECT_TRUE(std::regex_match(first, form)) << first;
    EXPECT_TRUE(std::regex_match(second, form)) << second;
    EXPECT_NE(first, second);
}
