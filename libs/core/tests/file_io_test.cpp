#include "temp_dir.hpp"

#include <orvane/core/file_io.hpp>

#include <gtest/gtest.h>

#include <filesystem>

using namespace orvane;
namespace fs = std::filesystem;

TEST(FileIo, ReplaceKeepsTheOldDocumentWhenTheNewOneCannotLand)
{
    orvane::testing::TempDir dir;
    auto const file = dir.path() / "doc.json";
    auto const temporary = dir.path() / "doc.json.tmp";
    ASSERT_TRUE(core::replace_file(file, temporary, "old"));
    ASSERT_TRUE(core::replace_file(file, temporary, "new"));
    EXPECT_EQ(core::read_file_bytes(file), "new");
    EXPECT_FALSE(fs::exists(temporary));

    // A folder where the temporary file should go: the write fails and the document stays whole.
    fs::create_directory(temporary);
    auto const blocked = core::replace_file(file, temporary, "lost");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().kind(), core::ErrorKind::Io);
    EXPECT_EQ(core::read_file_bytes(file), "new");

    auto const missing = core::read_file_bytes(dir.path() / "none");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().path(), dir.path() / "none");
}

TEST(FileIo, ReadStopsAtTheLimit)
{
    orvane::testing::TempDir dir;
    auto const file = dir.path() / "big";
    ASSERT_TRUE(core::write_file_bytes(file, std::string(200'000, 'x')));
    EXPECT_EQ(core::read_file_bytes(file, 70'000).value_or("").size(), 70'000u);
    EXPECT_EQ(core::read_file_bytes(file).value_or("").size(), 200'000u);
    // Kernel files report a size of 0 and still read whole.
    EXPECT_FALSE(core::read_file_bytes("/proc/self/status", 1 << 20).value_or("").empty());
}
