// What the folder a move tries a rename on leaves behind when it is made halfway or cannot be taken away again.
#include "backup_move_fixture.hpp"
#include "half_made_folders.hpp"
#include "unremovable_folders.hpp"

#include <orvane/core/backup_folder.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

using namespace orvane;
namespace fs = std::filesystem;
using orvane::testing::BackupMove;
using orvane::testing::names_in;
using orvane::testing::OtherDisk;
using orvane::testing::the_name_starting;
using orvane::testing::tree_of;

// Across disks, the folder a move tried a rename on beside the instance could not be removed (a disk error): the
// rename tried on the backups' disk next took its place in the move's record, the delete answered success with the
// record gone, and the empty folder stayed in instances/ through every start. Each such folder stays recorded while
// it stands, beside the source or in the backups folder, and the next start removes it.
TEST_F(BackupMove, ATriedRenamesFolderThatCannotBeRemovedIsRemovedByTheNextStart)
{
    for (bool const beside_source : { true, false }) {
        std::string const site = beside_source ? "beside the instance" : "in the backups folder";
        SCOPED_TRACE(site);
        // Disks of this case's own: one seen to keep what a renamed folder holds is not tried again in this process.
        auto const backups_disk = OtherDisk::mount(m_temp.path() / ("backups disk " + site), 1 << 20);
        auto const instances_disk
            = backups_disk ? OtherDisk::mount(m_temp.path() / ("instances disk " + site), 1 << 20) : nullptr;
        if (!instances_disk)
            GTEST_SKIP() << "no mount namespace of the test's own here";
        fs::remove_all(m_layout.root);
        fs::create_directories(m_layout.root);
        fs::create_directories(instances_disk->path() / "instances");
        fs::create_directory_symlink(instances_disk->path() / "instances", m_layout.instances_dir());
        fs::create_directory_symlink(backups_disk->path(), m_layout.backups_dir());
        auto const source = instance("kept");
        ASSERT_TRUE(make_saves(source, { "level.dat", "region.mca" }));
        auto const before = tree_of(source);
        auto const folder = beside_source ? m_layout.instances_dir() : m_layout.backups_dir() / "instances";
        std::string const probing = beside_source ? ".kept.probing-" : ".kept-1.probing-";

        Result<fs::path> moved = fail(core::CoreError::other("not run"));
        {
            orvane::testing::UnremovableFolders const unremovable(probing);
            moved = core::move_to_backup_folder(m_layout, source, wanted("kept-1"), counted_unlist());
        }
        ASSERT_TRUE(moved) << moved.error().message();
        EXPECT_EQ(tree_of(*moved), before);
        auto const probe = the_name_starting(folder, probing);
        ASSERT_FALSE(probe.empty());
        EXPECT_TRUE(fs::is_empty(probe));

        core::finish_backup_moves(m_layout, { m_layout.instances_dir(), [](std::string_view) -> Result<bool> {
                                                 return false;
                                             } });
        EXPECT_FALSE(fs::exists(fs::symlink_status(probe))) << probe;
        EXPECT_EQ(names_in(m_layout.instances_dir()), std::vector<std::string> {});
        EXPECT_EQ(names_in(m_layout.backups_dir() / "instances"), std::vector<std::string> { "kept-1" });
        orvane::testing::expect_no_move_records(m_layout);
    }
}

// instances/ on a full FAT32 disk through its FUSE driver: the folder a move tries a rename on was refused ("Operation
// not permitted") and made all the same, and stayed in instances/ with no record naming it. The move is refused with
// the instance whole, and what the refusal made is taken away.
TEST_F(BackupMove, AFolderForATriedRenameRefusedAndMadeAllTheSameIsTakenAway)
{
    // A disk of this test's own: one another test saw keep its files is not tried again in this process.
    auto const disk = OtherDisk::mount(m_temp.path() / "full-fat-disk", 1 << 20);
    if (!disk)
        GTEST_SKIP() << "no mount namespace of the test's own here";
    fs::create_directories(m_layout.root);
    fs::create_directories(disk->path() / "instances");
    fs::create_directory_symlink(disk->path() / "instances", m_layout.instances_dir());
    auto const source = instance("kept");
    ASSERT_TRUE(make_saves(source, { "level.dat" }));
    auto const before = tree_of(source);

    Result<fs::path> moved = fail(core::CoreError::other("not run"));
    {
        orvane::testing::HalfMadeFolders const half_made(".kept.probing-");
        moved = core::move_to_backup_folder(m_layout, source, wanted("kept-1"), counted_unlist());
    }
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().os_error(), std::errc::operation_not_permitted) << moved.error().message();
    EXPECT_EQ(moved.error().path(), m_layout.instances_dir());
    expect_source_kept(source, before);
    orvane::testing::expect_no_move_records(m_layout);
}
