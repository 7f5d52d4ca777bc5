#include "file_text.hpp"
#include "system_call_filter.hpp"
#include "temp_dir.hpp"
#include "temporary_files.hpp"

#include <orvane/core/backup_move_errors.hpp>
#include <orvane/core/folder_copy.hpp>
#include <orvane/core/tree_listing.hpp>
#include <orvane/core/unique_fd.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace orvane;
namespace fs = std::filesystem;

using orvane::testing::file_text;
using orvane::testing::names_in;
using orvane::testing::write_text;

namespace {

std::vector<core::TreeEntry> sorted(std::vector<core::TreeEntry> entries)
{
    std::sort(entries.begin(), entries.end(), [](auto const& a, auto const& b) { return a.relative < b.relative; });
    return entries;
}

std::vector<core::TreeEntry> listed(fs::path const& root)
{
    auto listing = core::list_tree(root);
    EXPECT_TRUE(listing) << listing.error().message();
    return sorted(listing.value_or(std::vector<core::TreeEntry> {}));
}

// Gives `path` (a link itself, not what it leads to) the modification time `seconds` after the epoch.
void set_time(fs::path const& path, long seconds)
{
    timespec const times[2] = { { seconds, 0 }, { seconds, 250'000'000 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

struct FileMode {
    mode_t mode;
    std::int64_t modified_seconds;
};

FileMode mode_of(fs::path const& path)
{
    struct stat status { };
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return { status.st_mode & 07777, status.st_mtim.tv_sec };
}

} // namespace

// Across disks the copy used to make every folder 0755 (an owner-only instance's config readable by every user in
// the backup) and give every entry the copy's time. Each entry, and the copied folder itself, keeps its mode and its
// time; the listing returned is the one the copy was made from.
TEST(CopyTreeAsItIs, KeepsEveryModeAndTime)
{
    orvane::testing::TempDir temp;
    auto const source = temp.path() / "instance";
    write_text(source / "instance.json", "{}");
    write_text(source / "config/options.txt", "fov:90");
    write_text(source / "saves/world/level.dat", "level");
    fs::create_directory_symlink("saves/world", source / "world");
    struct Entry {
        char const* relative;
        mode_t mode;
    };
    // The deepest first: a folder's time is set once nothing more is made in it.
    long seconds = 1'500'000'000;
    for (auto const& [relative, mode] : {
             Entry { "instance.json", 0600 },
             Entry { "config/options.txt", 0640 },
             Entry { "config", 0700 },
             Entry { "saves/world/level.dat", 0644 },
             Entry { "saves/world", 0750 },
             Entry { "saves", 0755 },
             Entry { "world", 0 },
             Entry { "", 0700 },
         }) {
        auto const path = source / relative;
        if (mode != 0) {
            ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
        }
        set_time(path, seconds += 86'400);
    }
    auto const before = listed(source);
    auto const target = temp.path() / "backups/instance";

    auto const copied = core::copy_tree_as_it_is(source, target, { core::FlushToDisk::Yes, {} });
    ASSERT_TRUE(copied) << copied.error().message();
    EXPECT_EQ(sorted(*copied), before);
    EXPECT_EQ(listed(target), before);
    EXPECT_EQ(mode_of(target).mode, 0700u);
    EXPECT_EQ(mode_of(target).modified_seconds, mode_of(source).modified_seconds);
    EXPECT_EQ(file_text(target / "saves/world/level.dat"), "level");
}

// The copy listed the source first and then opened each file by its path, and wrote each file of the copy by its
// path with only the last name kept from being a link: a folder of the source swapped for a link after a file was
// copied put the outside files' bytes in the backup under the player's names, and a folder of the copy swapped so
// had the outside files overwritten with the player's. Both trees are read and written through their folders'
// descriptors, so the copy goes on in the folder it entered and nothing outside is read or written.
TEST(CopyTreeAsItIs, AFolderSwappedForALinkInEitherTreeLeadsTheCopyNowhereElse)
{
    enum class Tree : bool { Source, Copy };
    std::vector<std::string> const names { "a.mca", "b.mca", "c.mca", "d.mca" };
    for (auto const swapped : { Tree::Source, Tree::Copy }) {
        SCOPED_TRACE(swapped == Tree::Source ? "the source's folder" : "the copy's folder");
        orvane::testing::TempDir temp;
        auto const source = temp.path() / "instance";
        auto const target = temp.path() / "backup";
        auto const outside = temp.path() / "outside";
        for (auto const& name : names) {
            write_text(source / "region" / name, "player's");
            write_text(outside / name, "outside");
        }
        auto const swap_root = swapped == Tree::Source ? source : target;
        bool done = false;
        core::FolderCopyOptions options;
        options.file_copied = [&] {
            if (std::exchange(done, true))
                return;
            fs::rename(swap_root / "region", temp.path() / "aside");
            fs::create_directory_symlink(outside, swap_root / "region");
        };

        auto const copied = core::copy_tree_as_it_is(source, target, options);
        ASSERT_TRUE(copied) << copied.error().message();
        ASSERT_TRUE(done);
        EXPECT_EQ(names_in(outside), names);
        for (auto const& name : names)
            EXPECT_EQ(file_text(outside / name), "outside") << name;
        // The copy's folder is the one it made, wherever another program moved it.
        auto const copy_of_region = swapped == Tree::Source ? target / "region" : temp.path() / "aside";
        EXPECT_EQ(names_in(copy_of_region), names);
        for (auto const& name : names)
            EXPECT_EQ(file_text(copy_of_region / name), "player's") << name;
        EXPECT_EQ(copied->size(), names.size() + 1);
    }
}

// The source is set aside while it is copied, so a file gone from it meanwhile means another program writes there:
// the copy stops and says so, naming the file, rather than "No such file or directory" under the set-aside name.
TEST(CopyTreeAsItIs, AFileTakenFromTheSourceMeanwhileStopsTheCopyAsAChangedSource)
{
    orvane::testing::TempDir temp;
    auto const source = temp.path() / "instance";
    for (auto const* name : { "a.mca", "b.mca" })
        write_text(source / "region" / name, "region");
    fs::path taken;
    core::FolderCopyOptions options;
    options.file_copied = [&] {
        if (!taken.empty())
            return;
        taken = source / "region" / (fs::exists(temp.path() / "backup/region/a.mca") ? "b.mca" : "a.mca");
        fs::remove(taken);
    };

    auto const copied = core::copy_tree_as_it_is(source, temp.path() / "backup", options);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().path(), taken);
    EXPECT_EQ(copied.error().os_error(), make_error_code(core::BackupMoveErrc::SourceChanged));
}

// FUSE's FAT32 and exFAT answer a link's creation with "Function not implemented", which read as an i/o error at
// the copy's path. A link the backup disk refuses is named where the player can find it, in the source, with a
// code of its own; a disk that keeps no modes or times holds the copy all the same.
TEST(CopyTreeAsItIs, ADiskThatRefusesLinksNamesTheLinkAndOneThatRefusesModesHoldsTheCopy)
{
    using orvane::testing::Refusal;
    struct Case {
        char const* name;
        std::vector<Refusal> refusals;
        bool holds_links;
    };
    for (auto const& [name, refusals, holds_links] : {
             Case { "links refused through FUSE", { { SYS_symlink, ENOSYS }, { SYS_symlinkat, ENOSYS } }, false },
             Case { "links refused by the kernel's driver", { { SYS_symlink, EPERM }, { SYS_symlinkat, EPERM } },
                    false },
             Case { "modes and times refused", { { SYS_fchmod, EPERM }, { SYS_utimensat, EPERM } }, true },
         }) {
        SCOPED_TRACE(name);
        orvane::testing::TempDir temp;
        auto const source = temp.path() / "instance";
        write_text(source / "options.txt", "fov:90");
        fs::create_directory_symlink(temp.path() / "big-disk/saves", source / "saves");
        auto const before = listed(source);

        Result<std::vector<core::TreeEntry>> copied = fail(core::CoreError::other("not run"));
        ASSERT_TRUE(orvane::testing::run_with_refusals(
            refusals, [&] { copied = core::copy_tree_as_it_is(source, temp.path() / "backup"); }));
        if (holds_links) {
            ASSERT_TRUE(copied) << copied.error().message();
            EXPECT_EQ(file_text(temp.path() / "backup/options.txt"), "fov:90");
            EXPECT_EQ(fs::read_symlink(temp.path() / "backup/saves"), temp.path() / "big-disk/saves");
        } else {
            ASSERT_FALSE(copied);
            EXPECT_EQ(copied.error().kind(), core::ErrorKind::Io);
            EXPECT_EQ(copied.error().path(), source / "saves");
            EXPECT_EQ(copied.error().os_error(), make_error_code(core::BackupMoveErrc::DiskHoldsNoLinks));
        }
        EXPECT_EQ(listed(source), before);
    }
}

// A descriptor held for each level of both trees would stop the copy of a tree deeper than the process may open
// files (often 1,024): a few are held, however deep the tree.
TEST(CopyTreeAsItIs, ATreeDeeperThanTheDescriptorLimitIsCopied)
{
    orvane::testing::TempDir temp;
    fs::path deepest;
    for (int level = 0; level < 300; ++level)
        deepest /= "d";
    write_text(temp.path() / "tree" / deepest / "level.dat", "level");

    rlimit original { };
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    auto lowered = original;
    lowered.rlim_cur = 128;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    auto const copied = core::copy_tree_as_it_is(temp.path() / "tree", temp.path() / "copy");
    ::setrlimit(RLIMIT_NOFILE, &original);
    ASSERT_TRUE(copied) << copied.error().message();
    EXPECT_EQ(file_text(temp.path() / "copy" / deepest / "level.dat"), "level");
}

// A file's unwritten stretches (its holes, which take no room) were written out in zeros, so a sparse file took its
// whole size on the backup disk. Only its data is copied, each stretch at its own offset: the copy holds the same
// bytes and the same size and takes no more room than its data, wherever the data lies.
TEST(CopyTreeAsItIs, KeepsTheHolesOfASparseFile)
{
    constexpr off_t mebibyte = 1 << 20;
    std::string const block(4096, 'd');
    struct Case {
        char const* name;
        std::vector<off_t> data_at;
        off_t size;
    };
    for (auto const& [name, data_at, size] : {
             Case { "data first", { 0 }, 8 * mebibyte },
             Case { "data between holes", { 3 * mebibyte, 5 * mebibyte }, 8 * mebibyte },
             Case { "data last", { 8 * mebibyte - 4096 }, 8 * mebibyte },
             Case { "nothing but a hole", {}, 8 * mebibyte },
             Case { "empty", {}, 0 },
         }) {
        SCOPED_TRACE(name);
        orvane::testing::TempDir temp;
        auto const source = temp.path() / "instance";
        fs::create_directories(source);
        {
            core::UniqueFd const file(::open((source / "r.0.0.mca").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            ASSERT_TRUE(file.valid());
            for (auto const offset : data_at)
                ASSERT_EQ(::pwrite(file.get(), block.data(), block.size(), offset), static_cast<ssize_t>(block.size()));
            ASSERT_EQ(::ftruncate(file.get(), size), 0);
        }
        struct stat status { };
        ASSERT_EQ(::stat((source / "r.0.0.mca").c_str(), &status), 0);
        if (status.st_blocks * 512 >= mebibyte)
            GTEST_SKIP() << "the test's disk keeps no holes";

        auto const copied = core::copy_tree_as_it_is(source, temp.path() / "backup");
        ASSERT_TRUE(copied) << copied.error().message();
        ASSERT_EQ(copied->size(), 1U);
        EXPECT_EQ(copied->front().size_bytes, static_cast<std::uint64_t>(size));
        auto const copy = temp.path() / "backup/r.0.0.mca";
        ASSERT_EQ(::stat(copy.c_str(), &status), 0);
        EXPECT_EQ(status.st_size, size);
        EXPECT_LT(status.st_blocks * 512, mebibyte);
        EXPECT_TRUE(file_text(copy) == file_text(source / "r.0.0.mca"));
    }
}
