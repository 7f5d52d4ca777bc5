/*
 * Tests the free space check on a real temporary folder with requests that fit, one that cannot,
 * and a path that does not exist.
 */
#include "temp_dir.hpp"

#include <orvane/core/disk_space.hpp>
#include <orvane/core/error.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace orvane;

TEST(DiskSpace, MoreThanTheFileSystemHoldsIsRefusedWithBothAmounts)
{
    orvane::testing::TempDir dir;
    EXPECT_TRUE(core::require_free_space(dir.path(), 0));
    EXPECT_TRUE(core::require_free_space(dir.path(), 4096));

    auto const refused = core::require_free_space(dir.path(), std::numeric_limits<std::uint64_t>::max());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), core::ErrorKind::Other);
    // 2^64 - 1 bytes is 18,446,744,073,709.55 MB of 1,000,000 bytes, rounded up here. The free
    // amount after it varies by machine, so only the start is compared.
    EXPECT_TRUE(refused.error().text().starts_with(
        "not enough free space in " + dir.path().string() + ": 18446744073710 MB needed, "))
        << refused.error().text();

    auto const missing = core::require_free_space(dir.path() / "none", 1);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), core::ErrorKind::Io);
}
