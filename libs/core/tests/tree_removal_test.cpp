#include "as_player.hpp"
#include "file_text.hpp"
#include "temp_dir.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/tree_removal.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include <sys/resource.h>

using namespace orvane;
namespace fs = std::filesystem;

using orvane::testing::file_text;
using orvane::testing::write_text;

namespace {

bool stands(fs::path const& path)
{
    std::error_code ignored;
    return fs::symlink_status(path, ignored).type() != fs::file_type::not_found;
}

} // namespace

// Links anywhere in the tree, to a file and a folder outside, go as links; what they lead to stays, and every
// entry that goes is reported.
TEST(TreeRemoval, RemovesTheTreeAndEveryLinkInItAsALink)
{
    orvane::testing::TempDir dir;
    auto const outside = dir.path() / "outside";
    write_text(outside / "kept.txt", "kept");
    auto const tree = dir.path() / "tree";
    write_text(tree / "saves" / "World" / "level.dat", "level");
    write_text(tree / "options.txt", "options");
    fs::create_directory_symlink(outside, tree / "saves" / "linked");
    fs::create_symlink(outside / "kept.txt", tree / "notes.txt");
    fs::create_symlink(dir.path() / "missing", tree / "dangling");

    int removed = 0;
    ASSERT_TRUE(core::remove_tree(tree / "", [&] { ++removed; }));
    EXPECT_FALSE(stands(tree));
    EXPECT_EQ(removed, 8); // 2 files, 3 links, 3 folders.
    EXPECT_EQ(file_text(outside / "kept.txt"), "kept");

    // A link given as the tree itself goes as a link.
    fs::create_directory_symlink(outside, dir.path() / "link");
    ASSERT_TRUE(core::remove_tree(dir.path() / "link"));
    EXPECT_FALSE(stands(dir.path() / "link"));
    EXPECT_EQ(file_text(outside / "kept.txt"), "kept");

    // Nothing there, or a file where a folder above it would be, is nothing to remove.
    EXPECT_TRUE(core::remove_tree(dir.path() / "missing" / "tree"));
    EXPECT_TRUE(core::remove_tree(outside / "kept.txt" / "tree"));

    // ".." names the folder above, which is never emptied from below.
    auto const above = core::remove_tree(outside / "..");
    ASSERT_FALSE(above);
    EXPECT_EQ(above.error().kind(), core::ErrorKind::InvalidInput);
    EXPECT_EQ(file_text(outside / "kept.txt"), "kept");
}

// A folder swapped for a link to a folder outside after it was listed: the removal empties the folder it listed,
// through its own descriptor, and takes the link away as a link. Removing by name went through the link and
// removed 3 of the 4 files outside.
TEST(TreeRemoval, AFolderSwappedForALinkAfterItsListingLeadsNothingOutsideAway)
{
    orvane::testing::TempDir dir;
    auto const outside = dir.path() / "outside";
    auto const tree = dir.path() / "tree";
    for (auto const* name : { "a", "b", "c", "d" }) {
        write_text(outside / name, "outside");
        write_text(tree / "world" / name, "inside");
    }
    bool swapped = false;
    auto const swap = [&] {
        if (std::exchange(swapped, true))
            return;
        fs::rename(tree / "world", dir.path() / "aside");
        fs::create_directory_symlink(outside, tree / "world");
    };

    ASSERT_TRUE(core::remove_tree(tree, swap));
    ASSERT_TRUE(swapped);
    for (auto const* name : { "a", "b", "c", "d" })
        EXPECT_EQ(file_text(outside / name), "outside") << name;
    EXPECT_FALSE(stands(tree));
    EXPECT_TRUE(fs::is_empty(dir.path() / "aside"));
}

// A folder's descriptor was held for each level down, so a tree deeper than the process may open files (often 1,024)
// could not be removed. Deep folders are emptied with a few descriptors held, however deep the tree.
TEST(TreeRemoval, ATreeDeeperThanTheDescriptorLimitIsRemoved)
{
    orvane::testing::TempDir dir;
    auto deepest = dir.path() / "tree";
    for (int level = 0; level < 300; ++level)
        deepest /= "d";
    write_text(deepest / "level.dat", "level");

    rlimit original { };
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    auto lowered = original;
    lowered.rlim_cur = 128;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    auto const removed = core::remove_tree(dir.path() / "tree");
    ::setrlimit(RLIMIT_NOFILE, &original);
    ASSERT_TRUE(removed) << removed.error().message();
    EXPECT_FALSE(stands(dir.path() / "tree"));
}

// Folders the player made read-only (a resource pack folder 0555, a world 0500) could not be emptied: their files
// stayed, "Permission denied". Their owner gets the write permission back where the removal empties them. A
// read-only folder a link in the tree leads to, and the folder above the tree, keep their modes and what they hold.
TEST(TreeRemoval, ReadOnlyFoldersInsideTheTreeGoAndNothingOutsideChanges)
{
    constexpr auto read_only = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
        | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    orvane::testing::TempDir dir;
    orvane::testing::FoldersOpenedAgain const opened_at_end(dir.path());
    auto const outside = dir.path() / "outside";
    write_text(outside / "kept.txt", "kept");
    auto const above = dir.path() / "above";
    auto const tree = above / "tree";
    write_text(tree / "resourcepacks/pack.zip", "pack");
    write_text(tree / "saves/world/level.dat", "level");
    fs::create_directory_symlink(outside, tree / "saves/linked");
    auto const second = above / "second";
    write_text(second / "options.txt", "fov:90");
    for (auto const& folder : { tree / "resourcepacks", tree / "saves", outside, tree })
        fs::permissions(folder, read_only);
    fs::permissions(tree / "saves/world", fs::perms::owner_read | fs::perms::owner_exec);

    ASSERT_TRUE(orvane::testing::run_as_player(dir.path(), [&] {
        auto const removed = core::remove_tree(tree);
        EXPECT_TRUE(removed) << removed.error().message();
        // Above the tree nothing is made writable: the folder's own name cannot go.
        fs::permissions(above, read_only);
        auto const refused = core::remove_tree(second);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().path(), second);
        EXPECT_EQ(refused.error().os_error(), std::errc::permission_denied);
    }));
    EXPECT_FALSE(stands(tree));
    EXPECT_EQ(fs::status(above).permissions(), read_only);
    EXPECT_EQ(fs::status(outside).permissions(), read_only);
    EXPECT_EQ(file_text(outside / "kept.txt"), "kept");
}
