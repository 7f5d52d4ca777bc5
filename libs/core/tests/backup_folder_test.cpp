#include "other_disk.hpp"
#include "temp_dir.hpp"
#include "temporary_files.hpp"

#include <orvane/core/backup_folder.hpp>
#include <orvane/core/file_io.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvane;
namespace fs = std::filesystem;
using orvane::testing::names_in;

namespace {

// A data folder whose backups/ the player linked to another disk of `size_bytes`.
class BackupsOnAnotherDisk : public ::testing::Test {
protected:
    void place_backups(std::size_t size_bytes)
    {
        m_disk = orvane::testing::OtherDisk::mount(m_temp.path() / "other-disk", size_bytes);
        if (!m_disk)
            GTEST_SKIP() << "no mount namespace of the test's own here";
        fs::create_directories(m_layout.root);
        fs::create_directory_symlink(m_disk->path(), m_layout.backups_dir());
    }

    [[nodiscard]] fs::path instance(std::string const& name) const { return m_layout.instances_dir() / name; }
    [[nodiscard]] fs::path wanted(std::string const& name) const { return m_layout.backups_dir() / "instances" / name; }

private:
    orvane::testing::TempDir m_temp; // Made before the layout that lies in it.

protected:
    core::DataLayout m_layout { m_temp.path() / "data" };

private:
    std::unique_ptr<orvane::testing::OtherDisk> m_disk;
};

} // namespace

// A rename cannot cross to the other disk: the folder is copied whole, its own links are not carried out of the
// tree, and a second move of the same name gets a folder of its own.
TEST_F(BackupsOnAnotherDisk, AMoveCopiesTheFolderWholeAndRemovesTheSource)
{
    place_backups(1 << 20);
    if (IsSkipped())
        return;
    auto const source = instance("a");
    fs::create_directories(source / "saves");
    ASSERT_TRUE(core::write_file_bytes(source / "saves/level.dat", "level"));
    fs::permissions(source / "saves/level.dat", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory_symlink(m_layout.root, source / "escape");

    auto const moved = core::move_to_backup_folder(m_layout, source, wanted("a-1"));
    ASSERT_TRUE(moved) << moved.error().message();
    EXPECT_EQ(*moved, wanted("a-1"));
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(core::read_file_bytes(*moved / "saves/level.dat").value_or(""), "level");
    EXPECT_EQ(fs::status(*moved / "saves/level.dat").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(fs::symlink_status(*moved / "escape")));
    EXPECT_TRUE(fs::exists(m_layout.instances_dir())); // What the link led to survived the source's removal.

    fs::create_directories(instance("b"));
    auto const again = core::move_to_backup_folder(m_layout, instance("b"), wanted("a-1"));
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(*again, wanted("a-1-2"));
    EXPECT_EQ(names_in(m_layout.backups_dir() / "instances"), (std::vector<std::string> { "a-1", "a-1-2" }));
}

// Each try on a full disk used to keep what it had copied before the disk filled, and answered only "Input/output
// error". The source stays whole, nothing stays behind, and the answer names the cause.
TEST_F(BackupsOnAnotherDisk, AMoveOntoAFullDiskLeavesNothingBehindAndSaysTheDiskIsFull)
{
    place_backups(64 << 10);
    if (IsSkipped())
        return;
    auto const source = instance("big");
    fs::create_directories(source / "saves");
    std::string const block(24 << 10, 'x');
    for (auto const* name : { "a.dat", "b.dat", "c.dat", "d.dat" })
        ASSERT_TRUE(core::write_file_bytes(source / "saves" / name, block));

    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        auto const moved = core::move_to_backup_folder(m_layout, source, wanted("big-1"));
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().os_error(), std::errc::no_space_on_device) << moved.error().message();
        EXPECT_NE(moved.error().message().find("No space left on device"), std::string::npos);
        EXPECT_TRUE(names_in(m_layout.backups_dir() / "instances").empty());
        EXPECT_EQ(names_in(source / "saves"), (std::vector<std::string> { "a.dat", "b.dat", "c.dat", "d.dat" }));
    }
}

// The error names the entry that is in the way, so the player knows which one to move.
TEST(ReserveBackupFolder, AFileInTheWayIsTheOneNamed)
{
    for (std::string const odd : { "backups", "backups/instances" }) {
        SCOPED_TRACE(odd);
        orvane::testing::TempDir temp;
        core::DataLayout const layout { temp.path() };
        fs::create_directories((temp.path() / odd).parent_path());
        ASSERT_TRUE(core::write_file_bytes(temp.path() / odd, "file"));
        auto const reserved = core::reserve_backup_folder(layout, layout.backups_dir() / "instances" / "World-1");
        ASSERT_FALSE(reserved);
        EXPECT_EQ(reserved.error().kind(), core::ErrorKind::Io);
        EXPECT_EQ(reserved.error().path(), temp.path() / odd);
    }
}
