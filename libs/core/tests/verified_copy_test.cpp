/*
 * Runs copy_verified_file three times against one destination that already holds older bytes: with
 * a wrong digest, a missing source, then the right digest. The successful copy comes last because
 * it replaces the content that the refusal must leave alone.
 */
#include "temp_dir.hpp"
#include "temporary_files.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/verified_copy.hpp>

#include <gtest/gtest.h>

using namespace orvane;
namespace fs = std::filesystem;

// Only the bytes the source publishes land under the name; anything else leaves the destination as it was.
TEST(VerifiedCopy, LandsOnlyBytesWithTheExpectedDigest)
{
    orvane::testing::TempDir dir;
    auto const source = dir.path() / "base.jar";
    auto const dest = dir.path() / "copy.jar";
    std::string const body(200'000, 'j');
    ASSERT_TRUE(core::write_file_bytes(source, body));
    ASSERT_TRUE(core::write_file_bytes(dest, "older"));

    // The digest is that of "other", not of the 200,000 bytes in the source, so the copy is
    // refused.
    auto const refused = core::copy_verified_file(source, dest, core::DigestKind::Sha1, core::sha1_hex("other"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), core::ErrorKind::Integrity);
    EXPECT_EQ(refused.error().path(), source);
    // An unreadable destination falls back to the empty string, which differs from "older" and
    // fails the check too.
    EXPECT_EQ(core::read_file_bytes(dest).value_or(""), "older");
    EXPECT_TRUE(orvane::testing::temporary_files_in(dir.path()).empty());

    auto const missing = core::copy_verified_file(dir.path() / "none.jar", dest, core::DigestKind::Sha1, "");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), core::ErrorKind::Io);

    ASSERT_TRUE(core::copy_verified_file(source, dest, core::DigestKind::Sha1, core::sha1_hex(body)));
    EXPECT_EQ(core::read_file_bytes(dest).value_or(""), body);
    EXPECT_TRUE(orvane::testing::temporary_files_in(dir.path()).empty());
}
