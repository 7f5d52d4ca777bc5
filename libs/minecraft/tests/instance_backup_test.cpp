/*
 * Runs move_instance_dir and reserve_backup_folder against real folders under a temporary
 * directory. The first test builds a source holding a save and a link, moves it onto a target that
 * already has content, then looks at both sides. The second blocks the path of a backup and looks
 * at the error that comes back.
 */
#include "temp_dir.hpp"

#include <orvane/minecraft/instance_backup.hpp>

#include <gtest/gtest.h>

#include <fstream>

using namespace orvane::minecraft;
namespace fs = std::filesystem;

TEST(MoveInstanceDir, CopiesAndRemovesWhenTheRenameFails)
{
    orvane::testing::TempDir temp;
    auto const source = temp.path() / "instances/a";
    fs::create_directories(source / "saves");
    std::ofstream(source / "saves/level.dat") << "level";
    fs::create_directory_symlink(temp.path(), source / "escape"); // Neither copied nor followed by the removal.
    // A non-empty target makes the rename fail, as another file system would.
    auto const target = temp.path() / "backup";
    fs::create_directories(target / "already");

    ASSERT_TRUE(move_instance_dir(source, target));
    EXPECT_FALSE(fs::exists(source));
    EXPECT_TRUE(fs::exists(target / "saves/level.dat"));
    EXPECT_TRUE(fs::exists(target / "already"));
    // symlink_status looks at the entry itself, so even a link that leads nowhere would be found
    // here.
    EXPECT_FALSE(fs::exists(fs::symlink_status(target / "escape")));
    EXPECT_TRUE(fs::exists(temp.path() / "backup")); // The link's target survived the removal.
}

TEST(ReserveBackupFolder, AFileInTheWayOfBackupsNamesTheBackupsFolder)
{
    orvane::testing::TempDir temp;
    orvane::core::DataLayout const layout { temp.path() };
    fs::create_directories(layout.backups_dir());
    // A plain file holds this name, so no folder can be made at it or below it.
    std::ofstream(layout.backups_dir() / "instances") << "file";
    auto const reserved = reserve_backup_folder(layout, "World", std::chrono::system_clock::now());
    ASSERT_FALSE(reserved);
    EXPECT_EQ(reserved.error().kind(), orvane::core::ErrorKind::Io);
    EXPECT_EQ(reserved.error().path(), layout.backups_dir());
}
