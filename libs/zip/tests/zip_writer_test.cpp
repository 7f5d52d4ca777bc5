// The zip writer's hold on the file it writes: one writer at a time, in any process, for the whole write and the
// final rename; a writer that does not finish leaves nothing, and nothing beside the archive is touched.
#include "temp_dir.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/zip/zip_reader.hpp>
#include <orvane/zip/zip_writer.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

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

// A killed export's file may have picked up another name, or something else stands at the name: the name is
// removed, never what it leads to, and the archive written afresh.
TEST(ZipWriter, RemovesWhatElseStandsAtItsFileNameNeverWhatItLeadsTo)
{
    orvane::testing::TempDir temp;
    auto const outside = temp.path() / "outside.txt";
    auto const part = temp.path() / "pack.zip.part";
    auto const dest = temp.path() / "pack.zip";
    struct Case {
        std::string label;
        std::function<void()> arrange;
    };
    std::vector<Case> const cases {
        { "a link", [&] { fs::create_symlink(outside, part); } },
        { "a hard link", [&] { fs::create_hard_link(outside, part); } },
        { "a FIFO", [&] { ASSERT_EQ(::mkfifo(part.c_str(), 0644), 0); } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        std::ofstream(outside) << "the player's";
        c.arrange();
        {
            auto writer = ZipWriter::create(dest);
            ASSERT_TRUE(writer) << writer.error().message();
            ASSERT_TRUE(writer->add_buffer("a.txt", "whole"));
            auto const finished = writer->finish();
            ASSERT_TRUE(finished) << finished.error().message();
        }
        EXPECT_EQ(only_entry(dest), "whole");
        EXPECT_EQ(core::read_file_bytes(outside).value_or(""), "the player's");
        EXPECT_EQ(fs::hard_link_count(outside), 1U);
        EXPECT_EQ(listing(temp.path()), (std::set<std::string> { "outside.txt", "pack.zip" }));
    }
}

// A folder at the temporary name may be the player's ("My World.zip.part" holding a world): it used to be removed
// with everything in it. It stays as it was, and the export fails naming it.
TEST(ZipWriter, LeavesAFolderAtItsFileNameWithAllItHoldsAndNamesIt)
{
    orvane::testing::TempDir temp;
    auto const part = temp.path() / "My World.zip.part";
    ASSERT_TRUE(core::create_folders(part / "region"));
    ASSERT_TRUE(core::write_file_bytes(part / "region" / "r.0.0.mca", "the player's region"));

    auto const writer = ZipWriter::create(temp.path() / "My World.zip");
    ASSERT_FALSE(writer);
    EXPECT_EQ(writer.error().kind(), core::ErrorKind::Other);
    EXPECT_EQ(writer.error().message(), part.string() + " cannot be written; the folder put in its place is left at "
                  + part.string());
    EXPECT_EQ(core::read_file_bytes(part / "region" / "r.0.0.mca").value_or(""), "the player's region");
    EXPECT_EQ(listing(temp.path()), std::set<std::string> { "My World.zip.part" });
}

// The hook runs right before the finished archive is renamed into place: what another program swaps in at the
// temporary name then is what the rename takes to the destination. It must not stay there, and what it leads to is
// never touched.
TEST(ZipWriter, WhatIsSwappedInJustBeforeTheRenameNeverStaysAtTheDestination)
{
    orvane::testing::TempDir temp;
    auto const outside = temp.path() / "outside.txt";
    auto const dest = temp.path() / "pack.zip";
    auto const part = temp.path() / "pack.zip.part";
    auto const replaced = part.string() + " was replaced by another program while it was written";
    struct Case {
        std::string label;
        std::function<void(fs::path const& at)> place;
        std::string message;
        std::set<std::string> left;
    };
    std::vector<Case> const cases {
        { "another file", [](fs::path const& at) { std::ofstream(at) << "another program's"; }, replaced,
          { "outside.txt" } },
        { "a hard link to an outside file", [&](fs::path const& at) { fs::create_hard_link(outside, at); }, replaced,
          { "outside.txt" } },
        { "a link to an outside file", [&](fs::path const& at) { fs::create_symlink(outside, at); }, replaced,
          { "outside.txt" } },
        { "a folder", [](fs::path const& at) { fs::create_directories(at / "theirs"); },
          replaced + "; the folder put in its place is left at " + dest.string(), { "outside.txt", "pack.zip" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dest);
        std::ofstream(outside) << "the player's";
        {
            auto writer = ZipWriter::create(dest);
            ASSERT_TRUE(writer) << writer.error().message();
            ASSERT_TRUE(writer->add_buffer("a.txt", "whole"));
            writer->set_on_renaming([&](fs::path const& temporary) {
                auto const swap = temp.path() / "swap";
                c.place(swap);
                fs::remove(temporary); // A folder is not renamed over a file.
                fs::rename(swap, temporary);
            });
            auto const finished = writer->finish();
            ASSERT_FALSE(finished);
            EXPECT_EQ(finished.error().kind(), core::ErrorKind::Other);
            EXPECT_EQ(finished.error().message(), c.message);
        }
        EXPECT_EQ(listing(temp.path()), c.left);
        EXPECT_EQ(core::read_file_bytes(outside).value_or(""), "the player's");
        EXPECT_EQ(fs::hard_link_count(outside), 1U);
    }
    EXPECT_TRUE(fs::is_directory(dest / "theirs"));
}

} // namespace
} // namespace orvane::zip
