// The zip writer's hold on the path it writes: one writer at a time, in any process, and what a killed writer left
// beside the path goes with the next one.
#include "temp_dir.hpp"

#include <orvane/core/error.hpp>
#include <orvane/zip/zip_writer.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

namespace orvane::zip {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::set<std::string> listing(fs::path const& folder)
{
    std::set<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(ZipWriter, HoldsItsPathAgainstASecondWriterUntilItGoes)
{
    orvane::testing::TempDir temp;
    auto const part = temp.path() / "pack.zip.part";
    {
        auto first = ZipWriter::create(part);
        ASSERT_TRUE(first) << first.error().message();
        ASSERT_TRUE(first->add_buffer("a.txt", "first"));

        // flock holds per open file, so a second writer in this process stands for one in another.
        auto const second = ZipWriter::create(part);
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error().kind(), core::ErrorKind::Other);
        EXPECT_THAT(second.error().message(), HasSubstr(part.string() + " is already being written"));

        ASSERT_TRUE(first->finish());
        fs::rename(part, temp.path() / "pack.zip");
    }
    auto next = ZipWriter::create(part);
    ASSERT_TRUE(next) << next.error().message();
}

TEST(ZipWriter, ClearsWhatAKilledWriterLeftAndLeavesNothingUnfinished)
{
    orvane::testing::TempDir temp;
    // libzip's temporaries of the part file, and names that only look alike.
    for (auto const* name : { "pack.zip.part", "pack.zip.part.yce4bs", "pack.zip.part.AB12cd", "pack.zip.part.keep",
                              "pack.zip.part.x-12ab", "pack.zip.part.abcdefg", "other.zip.part.abcdef", "pack.zip" })
        std::ofstream(temp.path() / name) << "left over";

    {
        auto writer = ZipWriter::create(temp.path() / "pack.zip.part");
        ASSERT_TRUE(writer) << writer.error().message();
        ASSERT_TRUE(writer->add_buffer("a.txt", "never finished"));
    }
    EXPECT_EQ(listing(temp.path()), (std::set<std::string> { "pack.zip.part.keep", "pack.zip.part.x-12ab",
                                                             "pack.zip.part.abcdefg", "other.zip.part.abcdef",
                                                             "pack.zip" }));
}

} // namespace
} // namespace orvane::zip
