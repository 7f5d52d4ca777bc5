#include "backup_move_kill.hpp"
#include "other_disk.hpp"
#include "system_call_filter.hpp"
#include "temp_dir.hpp"
#include "temporary_files.hpp"

#include <orvane/core/backup_folder.hpp>
#include <orvane/core/file_io.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <sys/syscall.h>

using namespace orvane;
namespace fs = std::filesystem;
using orvane::testing::names_in;
using orvane::testing::tree_of;

namespace {

enum class Disk : bool { Same, Other };

// A data folder whose backups/ lie on the instances' disk, or on another disk the player linked it to.
class BackupMove : public ::testing::Test {
protected:
    // Where no other disk can be made, the test is skipped: the caller checks IsSkipped().
    void place_backups(Disk disk, std::size_t size_bytes = 1 << 20)
    {
        fs::create_directories(m_layout.root);
        fs::remove_all(m_layout.backups_dir());
        if (disk == Disk::Same)
            return;
        m_disk = orvane::testing::OtherDisk::mount(m_temp.path() / "other-disk", size_bytes);
        if (!m_disk)
            GTEST_SKIP() << "no mount namespace of the test's own here";
        fs::create_directory_symlink(m_disk->path(), m_layout.backups_dir());
    }

    [[nodiscard]] fs::path instance(std::string const& name) const { return m_layout.instances_dir() / name; }
    [[nodiscard]] fs::path wanted(std::string const& name) const { return m_layout.backups_dir() / "instances" / name; }

    // An unlisting that counts its calls and answers `answer`.
    core::Unlist counted_unlist(Status answer = {})
    {
        return [this, answer] {
            ++m_unlisted;
            return answer;
        };
    }

    orvane::testing::TempDir m_temp; // Made before the layout that lies in it.
    core::DataLayout m_layout { m_temp.path() / "data" };
    int m_unlisted = 0;

private:
    std::unique_ptr<orvane::testing::OtherDisk> m_disk;
};

} // namespace

// A rename cannot cross to the other disk: the folder is copied whole, its own links are not carried out of the
// tree, and a second move of the same name gets a folder of its own.
TEST_F(BackupMove, AMoveToAnotherDiskCopiesTheFolderWholeAndRemovesTheSource)
{
    place_backups(Disk::Other);
    if (IsSkipped())
        return;
    auto const source = instance("a");
    fs::create_directories(source / "saves");
    ASSERT_TRUE(core::write_file_bytes(source / "saves/level.dat", "level"));
    fs::permissions(source / "saves/level.dat", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory_symlink(m_layout.root, source / "escape");

    auto const moved = core::move_to_backup_folder(m_layout, source, wanted("a-1"), counted_unlist());
    ASSERT_TRUE(moved) << moved.error().message();
    EXPECT_EQ(*moved, wanted("a-1"));
    EXPECT_EQ(m_unlisted, 1);
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(core::read_file_bytes(*moved / "saves/level.dat").value_or(""), "level");
    EXPECT_EQ(fs::status(*moved / "saves/level.dat").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(fs::symlink_status(*moved / "escape")));
    EXPECT_TRUE(fs::exists(m_layout.instances_dir())); // What the link led to survived the source's removal.

    fs::create_directories(instance("b"));
    auto const again = core::move_to_backup_folder(m_layout, instance("b"), wanted("a-1"), counted_unlist());
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(*again, wanted("a-1-2"));
    EXPECT_EQ(names_in(m_layout.backups_dir() / "instances"), (std::vector<std::string> { "a-1", "a-1-2" }));
    EXPECT_EQ(names_in(m_layout.instances_dir()), std::vector<std::string> {});
}

// Each try on a full disk used to keep what it had copied before the disk filled, and answered only "Input/output
// error". The source stays whole under its own name and listed, nothing stays behind, and the answer names the
// cause.
TEST_F(BackupMove, AMoveOntoAFullDiskLeavesNothingBehindAndSaysTheDiskIsFull)
{
    place_backups(Disk::Other, 64 << 10);
    if (IsSkipped())
        return;
    auto const source = instance("big");
    fs::create_directories(source / "saves");
    std::string const block(24 << 10, 'x');
    for (auto const* name : { "a.dat", "b.dat", "c.dat", "d.dat" })
        ASSERT_TRUE(core::write_file_bytes(source / "saves" / name, block));

    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        auto const moved = core::move_to_backup_folder(m_layout, source, wanted("big-1"), counted_unlist());
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().os_error(), std::errc::no_space_on_device) << moved.error().message();
        EXPECT_NE(moved.error().message().find("No space left on device"), std::string::npos);
        EXPECT_TRUE(names_in(m_layout.backups_dir() / "instances").empty());
        EXPECT_EQ(names_in(m_layout.instances_dir()), std::vector<std::string> { "big" });
        EXPECT_EQ(names_in(source / "saves"), (std::vector<std::string> { "a.dat", "b.dat", "c.dat", "d.dat" }));
    }
    EXPECT_EQ(m_unlisted, 0);
}

// The unlisting is the point of no return: when the database refuses it, the source is back under its own name,
// whole, and no backup of it stays, on either disk.
TEST_F(BackupMove, AFailedUnlistingGivesTheSourceBackAndKeepsNoBackup)
{
    for (auto const disk : { Disk::Same, Disk::Other }) {
        SCOPED_TRACE(disk == Disk::Same ? "same disk" : "other disk");
        place_backups(disk);
        if (IsSkipped())
            return;
        auto const source = instance("kept");
        ASSERT_TRUE(core::create_folders(source / "saves/world"));
        ASSERT_TRUE(core::write_file_bytes(source / "saves/world/level.dat", "level"));
        auto const before = tree_of(source);

        auto const refusal = core::CoreError::database("database is locked");
        auto const moved
            = core::move_to_backup_folder(m_layout, source, wanted("kept-1"), counted_unlist(fail(refusal)));
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error(), refusal);
        EXPECT_EQ(m_unlisted, 1);
        EXPECT_EQ(tree_of(source), before);
        EXPECT_EQ(names_in(m_layout.instances_dir()), std::vector<std::string> { "kept" });
        EXPECT_TRUE(names_in(m_layout.backups_dir() / "instances").empty());
        m_unlisted = 0;
    }
}

// Where the backup disk holds no links (FAT, exFAT), the backup of a linked folder is a copy of what the link leads
// to; only the link goes, and what it leads to keeps every file.
TEST_F(BackupMove, ALinkedFolderIsCopiedWhereTheBackupDiskRefusesLinks)
{
    place_backups(Disk::Same);
    auto const elsewhere = m_temp.path() / "big-disk" / "world";
    ASSERT_TRUE(core::create_folders(elsewhere / "saves"));
    ASSERT_TRUE(core::write_file_bytes(elsewhere / "saves/level.dat", "level"));
    auto const before = tree_of(elsewhere);
    ASSERT_TRUE(core::create_folders(m_layout.instances_dir()));
    fs::create_directory_symlink(elsewhere, instance("linked"));
    ASSERT_TRUE(core::create_folders(m_layout.backups_dir() / "instances"));

    auto const end = orvane::testing::run_in_child([&] {
        for (int call : { SYS_symlink, SYS_symlinkat })
            if (!orvane::testing::refuse_system_call(call, SECCOMP_RET_ERRNO | EPERM))
                return false;
        return core::move_to_backup_folder(m_layout, instance("linked"), wanted("linked-1"), [] { return Status {}; })
            .has_value();
    });
    ASSERT_EQ(end, orvane::testing::ChildEnd::Finished);
    EXPECT_FALSE(fs::exists(fs::symlink_status(instance("linked"))));
    EXPECT_FALSE(fs::is_symlink(wanted("linked-1")));
    EXPECT_EQ(tree_of(wanted("linked-1")), before);
    EXPECT_EQ(tree_of(elsewhere), before);
}

// The error names the entry that is in the way, so the player knows which one to move; the source stays listed.
TEST_F(BackupMove, AFileInTheWayOfTheBackupsIsTheOneNamed)
{
    for (std::string const odd : { "backups", "backups/instances" }) {
        SCOPED_TRACE(odd);
        orvane::testing::TempDir temp;
        core::DataLayout const layout { temp.path() };
        fs::create_directories(layout.instances_dir() / "World");
        fs::create_directories((temp.path() / odd).parent_path());
        ASSERT_TRUE(core::write_file_bytes(temp.path() / odd, "file"));
        auto const moved = core::move_to_backup_folder(
            layout, layout.instances_dir() / "World", layout.backups_dir() / "instances" / "World-1", counted_unlist());
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().kind(), core::ErrorKind::Io);
        EXPECT_EQ(moved.error().path(), temp.path() / odd);
        EXPECT_EQ(names_in(layout.instances_dir()), std::vector<std::string> { "World" });
    }
    EXPECT_EQ(m_unlisted, 0);
}

// A kill between the steps of a move leaves names the start reads: one still listed gets its folder back, one
// unlisted and not yet copied is moved on into backups, one unlisted whose copy is whole is removed, and a copy on
// its way is removed. A name the player reused meanwhile is left alone.
TEST_F(BackupMove, TheStartSettlesWhatAKilledMoveLeft)
{
    place_backups(Disk::Same);
    auto const backups = m_layout.backups_dir() / "instances";
    auto const plant = [&](fs::path const& folder) {
        EXPECT_TRUE(core::create_folders(folder / "saves"));
        EXPECT_TRUE(core::write_file_bytes(folder / "saves/level.dat", "level"));
    };
    plant(instance(".listed.deleting-aB3dE9"));
    plant(instance(".listed-copied.removing-x1Y2z3"));
    plant(instance(".unlisted.deleting-Qq0000"));
    plant(instance(".unlisted-copied.removing-Zz9999"));
    plant(instance(".taken.deleting-Ab0Cd1"));
    plant(instance("taken"));
    ASSERT_TRUE(core::write_file_bytes(instance("taken/mine.txt"), "the player's"));
    plant(backups / ".unlisted-copied-1.copying-Rr5555");
    plant(instance(".unlisted.deleted-Qq0000")); // Not a name of ours: left as it is.
    auto const whole = tree_of(instance(".listed.deleting-aB3dE9"));

    std::vector<std::string> listed { "listed", "listed-copied", "taken" };
    core::finish_backup_moves(m_layout, {
        .parent = m_layout.instances_dir(),
        .backups = backups,
        .is_listed = [&](fs::path const& folder) -> Result<bool> {
            return std::find(listed.begin(), listed.end(), folder.filename().string()) != listed.end()
                && folder.parent_path() == m_layout.instances_dir();
        },
        .backup_for = [&](std::string_view name) { return backups / (std::string(name) + "-1"); },
    });
    EXPECT_EQ(names_in(m_layout.instances_dir()),
              (std::vector<std::string> { ".taken.deleting-Ab0Cd1", ".unlisted.deleted-Qq0000", "listed",
                                          "listed-copied", "taken" }));
    EXPECT_EQ(tree_of(instance("listed")), whole);
    EXPECT_EQ(tree_of(instance("listed-copied")), whole);
    EXPECT_EQ(core::read_file_bytes(instance("taken/mine.txt")).value_or(""), "the player's");
    EXPECT_EQ(names_in(backups), std::vector<std::string> { "unlisted-1" });
    EXPECT_EQ(tree_of(backups / "unlisted-1"), whole);
}
