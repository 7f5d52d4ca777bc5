// The zip writer's hold on the file it writes: one writer at a time, in any process, for the whole write and the
// final rename; a writer that does not finish leaves nothing, and nothing beside the archive is touched.
#include "temp_dir.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/zip/zip_reader.hpp>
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

std::string only_entry(fs::path const& archive)
{
    auto reader = ZipReader::open(archive, "no archive");
    EXPECT_TRUE(reader) << reader.error().message();
    if (!reader || reader->entry_count() != 1)
        return "(not one entry)";
    return reader->read_entry(0, 1024).value_or("(unreadable)");
}

TEST(ZipWriter, HoldsItsFileAgainstASecondWriterThroughTheFinish)
{
    orvane::testing::TempDir temp;
    auto const dest = temp.path() / "pack.zip";
    auto const part = temp.path() / "pack.zip.part";
    auto first = ZipWriter::create(dest);
    ASSERT_TRUE(first) << first.error().message();
    ASSERT_TRUE(first->add_buffer("a.txt", "first"));

    // flock holds per open file, so a second writer in this process stands for one in another.
    auto const second = ZipWriter::create(dest);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind(), core::ErrorKind::Other);
    EXPECT_THAT(second.error().message(), HasSubstr(part.string() + " is already being written"));

    // The finish renames the file written under the hold: a writer that comes after it writes a file of its own,
    // and one that goes unfinished takes nothing of the first's with it.
    ASSERT_TRUE(first->finish());
    {
        auto late = ZipWriter::create(dest);
        ASSERT_TRUE(late) << late.error().message();
        ASSERT_TRUE(late->add_buffer("a.txt", "late, never finished"));
    }
    EXPECT_EQ(only_entry(dest), "first");
    EXPECT_EQ(listing(temp.path()), std::set<std::string> { "pack.zip" });
}

TEST(ZipWriter, TakesOverAKilledWritersFileAndLeavesEverythingBesideIt)
{
    orvane::testing::TempDir temp;
    // A killed writer's file, and the player's files whose names only look like a writer's.
    for (auto const* name : { "pack.zip.part", "pack.zip.part.backup", "pack.zip.part.AB12cd", "other.zip.part",
                              "pack.zip" })
        std::ofstream(temp.path() / name) << "left over";
    std::set<std::string> const beside { "pack.zip.part.backup", "pack.zip.part.AB12cd", "other.zip.part" };

    {
        auto writer = ZipWriter::create(temp.path() / "pack.zip");
        ASSERT_TRUE(writer) << writer.error().message();
        ASSERT_TRUE(writer->add_buffer("a.txt", "never finished"));
    }
    auto expected = beside;
    expected.insert("pack.zip");
    EXPECT_EQ(listing(temp.path()), expected);
    EXPECT_EQ(core::read_file_bytes(temp.path() / "pack.zip").value_or(""), "left over");

    auto writer = ZipWriter::create(temp.path() / "pack.zip");
    ASSERT_TRUE(writer) << writer.error().message();
    ASSERT_TRUE(writer->add_buffer("a.txt", "whole"));
    ASSERT_TRUE(writer->finish());
    EXPECT_EQ(only_entry(temp.path() / "pack.zip"), "whole");
    EXPECT_EQ(listing(temp.path()), expected);
}

TEST(ZipWriter, AFailedFinalRenameLeavesNoTemporaryFile)
{
    orvane::testing::TempDir temp;
    auto const dest = temp.path() / "pack.zip";
    // A folder that is not empty cannot be renamed over.
    fs::create_directories(dest / "inside");
    {
        auto writer = ZipWriter::create(dest);
        ASSERT_TRUE(writer) << writer.error().message();
        ASSERT_TRUE(writer->add_buffer("a.txt", "finished"));
        auto const finished = writer->finish();
        ASSERT_FALSE(finished);
        EXPECT_EQ(finished.error().kind(), core::ErrorKind::Io);
        EXPECT_THAT(finished.error().message(), HasSubstr(dest.string()));
    }
    EXPECT_EQ(listing(temp.path()), std::set<std::string> { "pack.zip" });
    EXPECT_TRUE(fs::is_directory(dest / "inside"));
}

// libzip would remove an archive left without entries; the writer leaves an empty archive under the name instead.
TEST(ZipWriter, AnArchiveWithoutEntriesIsStillAnArchive)
{
    orvane::testing::TempDir temp;
    auto writer = ZipWriter::create(temp.path() / "empty.zip");
    ASSERT_TRUE(writer) << writer.error().message();
    ASSERT_TRUE(writer->finish());
    auto const reader = ZipReader::open(temp.path() / "empty.zip", "no archive");
    ASSERT_TRUE(reader) << reader.error().message();
    EXPECT_EQ(reader->entry_count(), 0U);
    EXPECT_EQ(listing(temp.path()), std::set<std::string> { "empty.zip" });
}

TEST(ZipWriter, NeverWritesThroughAnotherNameOfItsFile)
{
    orvane::testing::TempDir temp;
    auto const outside = temp.path() / "outside.txt";
    auto const part = temp.path() / "pack.zip.part";
    struct Case {
        std::string label;
        void (*arrange)(fs::path const& outside, fs::path const& part);
        std::string message;
    };
    std::vector<Case> const cases {
        { "a link", [](fs::path const& to, fs::path const& at) { fs::create_symlink(to, at); }, " is a link" },
        { "a hard link", [](fs::path const& to, fs::path const& at) { fs::create_hard_link(to, at); },
          " has another name" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(part);
        std::ofstream(outside) << "the player's";
        c.arrange(outside, part);
        auto const writer = ZipWriter::create(temp.path() / "pack.zip");
        ASSERT_FALSE(writer);
        EXPECT_EQ(writer.error().kind(), core::ErrorKind::InvalidInput);
        EXPECT_EQ(writer.error().text(), part.string() + c.message);
        EXPECT_EQ(core::read_file_bytes(outside).value_or(""), "the player's");
    }
}

} // namespace
} // namespace orvane::zip
