#include "deep_tree.hpp"
#include "file_text.hpp"
#include "temp_dir.hpp"

#include <orvane/core/folder_copy.hpp>
#include <orvane/core/folder_walk.hpp>
#include <orvane/core/tree_listing.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>

using orvane::testing::file_text;

namespace {

namespace fs = std::filesystem;
using orvane::core::copy_dir_recursive;
using orvane::core::ErrorKind;
using orvane::core::walk_folder;
using orvane::core::WalkEntry;
using orvane::core::WalkEntryKind;
using orvane::testing::TempDir;

void write_file(fs::path const& path, std::string const& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> walked(fs::path const& root)
{
    std::set<std::string> seen;
    auto status = walk_folder(root, [&seen](WalkEntry const& entry) {
        seen.insert(entry.relative.string() + (entry.kind == WalkEntryKind::Folder ? "/" : ""));
        return orvane::Status {};
    });
    EXPECT_TRUE(status) << status.error().message();
    return seen;
}

TEST(FolderWalk, FollowsLinksOnlyInsideTheTreeAndCutsCycles)
{
    TempDir temp;
    auto const root = temp.path() / "tree";
    write_file(root / "saves/world/level.dat", "level");
    write_file(temp.path() / "outside/secret.txt", "secret");
    fs::create_directory_symlink(temp.path() / "outside", root / "out-dir");
    fs::create_symlink(temp.path() / "outside/secret.txt", root / "out-file");
    fs::create_directory_symlink(root, root / "saves/loop");  // An ancestor: would never end.
    fs::create_directory_symlink("world", root / "saves/alias"); // Inside the tree: followed.
    fs::create_symlink("missing", root / "dangling");
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0); // Reading it would block the walk.

    auto const seen = walked(root);
    EXPECT_EQ(seen,
              (std::set<std::string> { "saves/", "saves/world/", "saves/world/level.dat", "saves/alias/",
                                       "saves/alias/level.dat" }));
}

TEST(FolderWalk, NamesTheRootThatCannotBeListed)
{
    TempDir temp;
    auto const missing = temp.path() / "missing";
    auto status = walk_folder(missing, [](WalkEntry const&) { return orvane::Status {}; });
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().kind(), ErrorKind::Io);
    EXPECT_EQ(status.error().path(), missing);
}

// The walk under an instance's copy, its export and the count of version documents called itself a level at a
// time, each level holding its listing open on the stack: 2,000 levels overflowed the stack under AddressSanitizer,
// and past the longest path a system call takes (PATH_MAX, 4,096 bytes) it answered an i/o error. It walks the tree
// through its folders' descriptors now, each level visited once, a folder before what it holds.
TEST(FolderWalk, ATreeDeeperThanAPathMayNameIsWalkedWholeInOrder)
{
    constexpr int levels = 2'100; // "d/" a level: 4,200 bytes.
    TempDir temp;
    auto const root = temp.path() / "tree";
    orvane::testing::DeepTreeRemoval const removal(root);
    ASSERT_TRUE(orvane::testing::make_deep_tree(root, levels));

    int folders = 0;
    int files = 0;
    std::size_t depth = 0; // Of the last folder visited, in characters of its relative path.
    auto const walked = walk_folder(root, [&](WalkEntry const& entry) -> orvane::Status {
        auto const& relative = entry.relative.native();
        // Each entry lies right in the folder visited last: the walk never skips a level nor goes back up.
        if (relative.size() != (depth == 0 ? 0 : depth + 1) + (entry.kind == WalkEntryKind::Folder ? 1 : 9))
            return orvane::fail(orvane::core::CoreError::other("out of order: " + relative.substr(0, 80)));
        if (entry.kind == WalkEntryKind::Folder) {
            ++folders;
            depth = relative.size();
        } else {
            ++files;
        }
        return orvane::Status {};
    });
    ASSERT_TRUE(walked) << walked.error().message();
    EXPECT_EQ(folders, levels);
    EXPECT_EQ(files, 1);
}

TEST(CopyDirRecursive, RecreatesTheTreeAndReplacesExistingFiles)
{
    TempDir temp;
    auto const source = temp.path() / "source";
    write_file(source / "mods/a.jar", "jar");
    write_file(source / "config/deep/nested/options.txt", "new");
    fs::create_directories(source / "empty");
    auto const target = temp.path() / "backups/target";
    write_file(target / "config/deep/nested/options.txt", "old");

    ASSERT_TRUE(copy_dir_recursive(source, target));
    EXPECT_EQ(file_text(target / "mods/a.jar"), "jar");
    EXPECT_EQ(file_text(target / "config/deep/nested/options.txt"), "new");
    EXPECT_TRUE(fs::is_directory(target / "empty"));
}

TEST(CopyDirRecursive, NeverWritesThroughALinkAlreadyAtTheTarget)
{
    TempDir temp;
    auto const source = temp.path() / "source";
    write_file(source / "config/options.txt", "copied");
    write_file(temp.path() / "victim/options.txt", "untouched");
    auto const target = temp.path() / "target";
    fs::create_directories(target);
    fs::create_directory_symlink(temp.path() / "victim", target / "config");

    ASSERT_TRUE(copy_dir_recursive(source, target));
    EXPECT_EQ(file_text(temp.path() / "victim/options.txt"), "untouched");
    EXPECT_FALSE(fs::is_symlink(target / "config"));
    EXPECT_EQ(file_text(target / "config/options.txt"), "copied");
}

// Deep in a tree, the copy reaches a folder that a link inside leads to through the link, and leaves it for the
// folder that holds the link: not for the ".." of where the link leads, which is elsewhere in the tree.
TEST(CopyDirRecursive, LeavesAFolderALinkLedToForTheFolderHoldingTheLink)
{
    TempDir temp;
    auto const source = temp.path() / "source";
    write_file(source / "mods/a.jar", "jar");
    auto deep = source;
    for (int level = 0; level < 80; ++level) // Far past the folders a copy keeps open.
        deep /= "d";
    write_file(deep / "z.txt", "after");
    fs::create_directory_symlink(source / "mods", deep / "mods");
    write_file(source / "zz.txt", "last");
    auto const target = temp.path() / "target";

    auto const copied = copy_dir_recursive(source, target);
    ASSERT_TRUE(copied) << copied.error().message();
    auto const copied_deep = target / fs::relative(deep, source);
    EXPECT_EQ(file_text(copied_deep / "mods/a.jar"), "jar");
    EXPECT_FALSE(fs::is_symlink(copied_deep / "mods"));
    EXPECT_EQ(file_text(copied_deep / "z.txt"), "after");
    EXPECT_EQ(file_text(target / "zz.txt"), "last");
    EXPECT_EQ(file_text(target / "mods/a.jar"), "jar");
}

TEST(CopyDirRecursive, ReportsWhatStoppedIt)
{
    TempDir temp;
    auto const source = temp.path() / "source";
    write_file(source / "saves/level.dat", "level");

    // A file where the target folder should be.
    write_file(temp.path() / "blocked", "file");
    auto blocked = copy_dir_recursive(source, temp.path() / "blocked");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().kind(), ErrorKind::Io);
    EXPECT_EQ(blocked.error().path(), temp.path() / "blocked");

    // A file where a sub-folder of the target should be.
    write_file(temp.path() / "partial/saves", "file");
    auto partial = copy_dir_recursive(source, temp.path() / "partial");
    ASSERT_FALSE(partial);
    EXPECT_EQ(partial.error().path(), temp.path() / "partial/saves");

    auto into_itself = copy_dir_recursive(source, source / "saves/copy");
    ASSERT_FALSE(into_itself);
    EXPECT_EQ(into_itself.error().kind(), ErrorKind::InvalidInput);
    EXPECT_FALSE(fs::exists(source / "saves/copy"));
}

// A copy is trusted only once its tree is read again: each entry of the same kind, size and link target. A folder
// swapped for a link to a copy of itself is a link, never what it leads to; a pipe is no part of a copy.
TEST(TreeListing, ACopyHoldsWhatWasWrittenOnlyAsItWasWritten)
{
    struct Case {
        char const* name;
        std::function<void(fs::path const& copy, fs::path const& elsewhere)> change;
        bool holds;
    };
    for (auto const& [name, change, holds] : {
             Case { "unchanged", [](fs::path const&, fs::path const&) {}, true },
             Case { "one more file", [](fs::path const& copy, fs::path const&) { write_file(copy / "new.txt", "x"); },
                    true },
             Case { "a file cut short",
                    [](fs::path const& copy, fs::path const&) { write_file(copy / "saves/level.dat", "lev"); },
                    false },
             Case { "a file gone", [](fs::path const& copy, fs::path const&) { fs::remove(copy / "options.txt"); },
                    false },
             Case { "a folder swapped for a link to its like",
                    [](fs::path const& copy, fs::path const& elsewhere) {
                        fs::rename(copy / "saves", elsewhere);
                        fs::create_directory_symlink(elsewhere, copy / "saves");
                    },
                    false },
             Case { "a link led elsewhere",
                    [](fs::path const& copy, fs::path const&) {
                        fs::remove(copy / "alias");
                        fs::create_directory_symlink("mods", copy / "alias");
                    },
                    false },
         }) {
        SCOPED_TRACE(name);
        TempDir temp;
        auto const copy = temp.path() / "copy";
        write_file(copy / "saves/level.dat", "level");
        write_file(copy / "options.txt", "fov:90");
        fs::create_directories(copy / "mods");
        fs::create_directory_symlink("saves", copy / "alias");
        ASSERT_EQ(::mkfifo((copy / "pipe").c_str(), 0600), 0);
        auto const written = orvane::core::list_tree(copy);
        ASSERT_TRUE(written) << written.error().message();
        fs::remove(copy / "pipe");

        change(copy, temp.path() / "elsewhere");
        auto const checked = orvane::core::check_tree_holds(copy, *written);
        EXPECT_EQ(checked.has_value(), holds) << (checked ? "" : checked.error().message());
    }
}

} // namespace
