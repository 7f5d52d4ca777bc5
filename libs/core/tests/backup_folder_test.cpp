#include "backup_move_fixture.hpp"
#include "system_call_filter.hpp"

#include <orvane/core/backup_folder.hpp>
#include <orvane/core/backup_move_errors.hpp>
#include <orvane/core/file_io.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/syscall.h>

using namespace orvane;
namespace fs = std::filesystem;
using orvane::testing::BackupMove;
using orvane::testing::Disk;
using orvane::testing::names_in;
using orvane::testing::the_name_starting;
using orvane::testing::tree_of;
using orvane::testing::write_record;

// A rename cannot cross to the other disk: the folder is copied as a rename would carry it, its links as links
// with the same targets, wherever they lead (a link out of the tree used to be dropped and one inside copied as
// what it leads to), a pipe left out; and a second move of the same name gets a folder of its own.
TEST_F(BackupMove, AMoveToAnotherDiskCopiesTheFolderAsItIsAndRemovesTheSource)
{
    place_backups(Disk::Other);
    if (IsSkipped())
        return;
    auto const source = instance("a");
    fs::create_directories(source / "saves");
    ASSERT_TRUE(core::write_file_bytes(source / "saves/level.dat", "level"));
    fs::permissions(source / "saves/level.dat", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory_symlink(m_layout.root, source / "escape");
    fs::create_directory_symlink("saves", source / "alias");
    ASSERT_EQ(::mkfifo((source / "pipe").c_str(), 0600), 0);

    auto const moved = core::move_to_backup_folder(m_layout, source, wanted("a-1"), counted_unlist());
    ASSERT_TRUE(moved) << moved.error().message();
    EXPECT_EQ(*moved, wanted("a-1"));
    EXPECT_EQ(m_unlisted, 1);
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(core::read_file_bytes(*moved / "saves/level.dat").value_or(""), "level");
    EXPECT_EQ(fs::status(*moved / "saves/level.dat").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    std::error_code not_a_link;
    EXPECT_EQ(fs::read_symlink(*moved / "escape", not_a_link), m_layout.root);
    EXPECT_EQ(fs::read_symlink(*moved / "alias", not_a_link), fs::path("saves"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(*moved / "pipe")));
    EXPECT_TRUE(fs::exists(m_layout.instances_dir())); // What the link led to survived the source's removal.

    fs::create_directories(instance("b"));
    auto const again = core::move_to_backup_folder(m_layout, instance("b"), wanted("a-1"), counted_unlist());
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(*again, wanted("a-1-2"));
    EXPECT_EQ(names_in(m_layout.backups_dir() / "instances"), (std::vector<std::string> { "a-1", "a-1-2" }));
    EXPECT_EQ(names_in(m_layout.instances_dir()), std::vector<std::string> {});
}

// Another program may take the backup or part of it away once it has its name: the source used to be removed all
// the same, with nothing or part of it kept. The backup is read again under its name first; where it does not hold
// all that was copied, the move fails as a failed copy does: the source stays listed and whole, and only what this
// move made is taken away.
TEST_F(BackupMove, ABackupThatDoesNotHoldTheCopyKeepsTheSourceListedAndWhole)
{
    enum class Loss : std::uint8_t { FileTaken, BackupTaken, OtherFolderPutThere };
    struct Case {
        char const* name;
        Loss loss;
        std::vector<std::string> left_in_backups;
    };
    place_backups(Disk::Other);
    if (IsSkipped())
        return;
    for (auto const& [name, loss, left_in_backups] : {
             Case { "a file taken away", Loss::FileTaken, {} },
             Case { "the backup taken away", Loss::BackupTaken, {} },
             Case { "another folder put in its place", Loss::OtherFolderPutThere, { "kept-1" } },
         }) {
        SCOPED_TRACE(name);
        auto const source = instance("kept");
        fs::remove_all(source);
        fs::remove_all(m_layout.backups_dir() / "instances");
        ASSERT_TRUE(core::create_folders(source / "saves/world"));
        ASSERT_TRUE(core::write_file_bytes(source / "saves/world/level.dat", "level"));
        ASSERT_TRUE(core::write_file_bytes(source / "options.txt", "fov:90"));
        auto const before = tree_of(source);
        auto const backup = wanted("kept-1");

        core::BackupMoveSeams seams;
        seams.named = [&, lost = loss] {
            if (lost == Loss::FileTaken)
                fs::remove(backup / "saves/world/level.dat");
            if (lost == Loss::BackupTaken)
                fs::remove_all(backup);
            if (lost == Loss::OtherFolderPutThere) {
                fs::remove_all(backup);
                ASSERT_TRUE(core::create_folders(backup));
                ASSERT_TRUE(core::write_file_bytes(backup / "theirs.txt", "theirs"));
            }
        };
        auto const moved = core::move_to_backup_folder(m_layout, source, backup, counted_unlist(), seams);
        ASSERT_FALSE(moved);
        EXPECT_NE(moved.error().message().find(backup.string()), std::string::npos) << moved.error().message();
        EXPECT_EQ(m_unlisted, 0);
        EXPECT_EQ(tree_of(source), before);
        EXPECT_EQ(names_in(m_layout.instances_dir()), std::vector<std::string> { "kept" });
        EXPECT_EQ(names_in(backup.parent_path()), left_in_backups);
        if (loss == Loss::OtherFolderPutThere) {
            EXPECT_EQ(core::read_file_bytes(backup / "theirs.txt").value_or(""), "theirs");
        }
    }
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
    on_both_disks([&](Disk) {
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
    });
}

// Where the backup disk holds no links (FAT and exFAT answer EPERM, through FUSE ENOSYS, which used to refuse the
// move), the backup of a linked folder is a copy of what the link leads to; only the link goes, and what it leads
// to keeps every file.
TEST_F(BackupMove, ALinkedFolderIsCopiedWhereTheBackupDiskRefusesLinks)
{
    place_backups(Disk::Same);
    ASSERT_TRUE(core::create_folders(m_layout.instances_dir()));
    ASSERT_TRUE(core::create_folders(m_layout.backups_dir() / "instances"));
    for (auto const refusal : { EPERM, ENOSYS }) {
        auto const name = "linked-" + std::to_string(refusal);
        SCOPED_TRACE(name);
        auto const elsewhere = m_temp.path() / "big-disk" / name;
        ASSERT_TRUE(core::create_folders(elsewhere / "saves"));
        ASSERT_TRUE(core::write_file_bytes(elsewhere / "saves/level.dat", "level"));
        auto const before = tree_of(elsewhere);
        fs::create_directory_symlink(elsewhere, instance(name));

        auto const end = orvane::testing::run_in_child([&] {
            for (int call : { SYS_symlink, SYS_symlinkat })
                if (!orvane::testing::refuse_system_call(call, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(refusal)))
                    return false;
            return core::move_to_backup_folder(m_layout, instance(name), wanted(name), [] { return Status {}; })
                .has_value();
        });
        ASSERT_EQ(end, orvane::testing::ChildEnd::Finished);
        EXPECT_FALSE(fs::exists(fs::symlink_status(instance(name))));
        EXPECT_FALSE(fs::is_symlink(wanted(name)));
        EXPECT_EQ(tree_of(wanted(name)), before);
        EXPECT_EQ(tree_of(elsewhere), before);
    }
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

// What a start finds that looks like a move's leftovers: planted by hand, or made by another data folder's move.
// They used to be removed, moved into backups or renamed for their names alone; a start now acts only on the moves
// its own data folder recorded, so every one of them stays as it is.
TEST_F(BackupMove, TheStartLeavesNamesItDidNotRecordAlone)
{
    place_backups(Disk::Same);
    auto const plant = [&](fs::path const& folder) {
        EXPECT_TRUE(core::create_folders(folder / "saves"));
        EXPECT_TRUE(core::write_file_bytes(folder / "saves/level.dat", "level"));
    };
    plant(instance(".bar.removing-abc123"));
    plant(instance(".zzz.deleting-abc123"));
    plant(instance(".listed.deleting-abc123"));
    ASSERT_TRUE(core::write_file_bytes(instance(".note.removing-abc123"), "note"));
    plant(m_layout.servers_dir() / ".srv.removing-abc123");
    plant(m_layout.backups_dir() / "instances/.old.copying-abc123");
    plant(m_layout.backups_dir() / "servers/.s.copying-abc123");
    auto const before = tree_of(m_layout.root);

    for (auto const& parent : { m_layout.instances_dir(), m_layout.servers_dir() })
        core::finish_backup_moves(m_layout, { parent, [&](std::string_view name) -> Result<bool> {
                                                 return name == "listed";
                                             } });
    EXPECT_EQ(tree_of(m_layout.root), before);
}

// A move another process runs is left alone by a start: one of the same data folder (its record is held), or of a
// second data folder whose backups/ or instances/ is a link to this one's. The second's start used to remove the
// copy on its way, or move the set-aside source into its own backups, and the move then lost its files.
TEST_F(BackupMove, AStartLeavesAMoveUnderWayAlone)
{
    enum class Shared : std::uint8_t { DataFolder, Backups, Instances };
    place_backups(Disk::Other);
    if (IsSkipped())
        return;
    for (auto const shared : { Shared::DataFolder, Shared::Backups, Shared::Instances }) {
        SCOPED_TRACE(static_cast<int>(shared));
        auto const source = instance("busy");
        fs::remove_all(m_layout.backups_dir() / "instances");
        ASSERT_TRUE(make_saves(source, { "level.dat", "region.mca" }));
        auto const before = tree_of(source);

        orvane::testing::TempDir second_root;
        core::DataLayout const second { second_root.path() / "data" };
        fs::create_directories(second.root);
        if (shared == Shared::Backups)
            fs::create_directory_symlink(m_layout.backups_dir(), second.backups_dir());
        if (shared == Shared::Instances)
            fs::create_directory_symlink(m_layout.instances_dir(), second.instances_dir());
        auto const& starting = shared == Shared::DataFolder ? m_layout : second;
        auto const start = [&] {
            core::finish_backup_moves(starting, { starting.instances_dir(),
                                                  [](std::string_view) -> Result<bool> { return false; } });
        };
        core::BackupMoveSeams seams;
        seams.parked = start;
        seams.file_copied = start;

        auto const moved = core::move_to_backup_folder(m_layout, source, wanted("busy-1"), counted_unlist(), seams);
        ASSERT_TRUE(moved) << moved.error().message();
        EXPECT_EQ(*moved, wanted("busy-1"));
        EXPECT_EQ(tree_of(*moved), before);
        EXPECT_EQ(names_in(m_layout.instances_dir()), std::vector<std::string> {});
        EXPECT_EQ(names_in(m_layout.backups_dir() / "instances"), std::vector<std::string> { "busy-1" });
        if (shared == Shared::Instances) {
            EXPECT_FALSE(fs::exists(second.backups_dir()));
        }
        m_unlisted = 0;
    }
}

// A folder a move makes for its backup must be on the disk before the source goes, or a power cut takes the
// backup's folder, and the backup with it, while the source is gone: each is flushed in the folder above it. So is
// the source's `.removing` name, or a power cut would bring back a `.deleting` source the next start copies again.
TEST_F(BackupMove, TheFoldersAMoveMakesReachTheDiskBeforeTheSourceGoes)
{
    place_backups(Disk::Other);
    if (IsSkipped())
        return;
    auto const source = instance("flushed");
    ASSERT_TRUE(make_saves(source, { "level.dat" }));
    std::vector<std::string> steps;
    core::BackupMoveSeams seams;
    seams.folder_flushed = [&](fs::path const& folder) { steps.push_back("flushed " + folder.string()); };
    seams.entry_removed = [&] { steps.push_back("removed"); };

    auto const moved = core::move_to_backup_folder(m_layout, source, wanted("flushed-1"), counted_unlist(), seams);
    ASSERT_TRUE(moved) << moved.error().message();
    auto const first_removal = std::find(steps.begin(), steps.end(), "removed");
    ASSERT_NE(first_removal, steps.end());
    for (auto const& above : { m_layout.backups_dir(), m_layout.root / "db", m_layout.instances_dir() }) {
        SCOPED_TRACE(above);
        EXPECT_NE(std::find(steps.begin(), first_removal, "flushed " + above.string()), first_removal);
    }
}

// Another program wrote into the instance while it was copied to the backup disk: the delete answered success and
// what was written after the listing was in no backup. The source is now listed again before it goes; what changed
// keeps the thing listed with every file, the one written meanwhile included, and no backup of it stays.
TEST_F(BackupMove, AWriteIntoTheSourceDuringItsCopyKeepsItListedWithEveryFile)
{
    place_backups(Disk::Other);
    if (IsSkipped())
        return;
    auto const source = instance("busy");
    // One file: when it is copied, the whole tree was read, so what is written then is in no copy.
    ASSERT_TRUE(core::create_folders(source));
    ASSERT_TRUE(core::write_file_bytes(source / "options.txt", "fov:90"));
    core::BackupMoveSeams seams;
    fs::path set_aside;
    seams.file_copied = [&] {
        set_aside = the_name_starting(m_layout.instances_dir(), ".busy.deleting-");
        ASSERT_FALSE(set_aside.empty());
        ASSERT_TRUE(core::write_file_bytes(set_aside / "options.txt", "fov:110"));
        ASSERT_TRUE(core::write_file_bytes(set_aside / "written-meanwhile.txt", "new"));
    };

    auto const moved = core::move_to_backup_folder(m_layout, source, wanted("busy-1"), counted_unlist(), seams);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().os_error(), core::BackupMoveErrc::SourceChanged) << moved.error().message();
    EXPECT_EQ(moved.error().path(), set_aside);
    expect_source_kept(source, { { "options.txt", "fov:110" }, { "written-meanwhile.txt", "new" } });
}

// The records' folder, or a folder a record names, made a link to a folder outside the data folder (or to a second
// data folder's): a start removed the records and the copies it found there. Nothing is done through such a link.
TEST_F(BackupMove, AStartDoesNothingThroughALinkAtTheRecordsOrTheFoldersTheyName)
{
    enum class Linked : std::uint8_t { RecordsFolder, RecordedFolder };
    place_backups(Disk::Same);
    for (auto const linked : { Linked::RecordsFolder, Linked::RecordedFolder }) {
        SCOPED_TRACE(linked == Linked::RecordsFolder ? "the records' folder" : "a folder a record names");
        orvane::testing::TempDir outside;
        fs::remove_all(m_layout.move_records_dir());
        fs::remove_all(m_layout.root / "elsewhere");
        auto const copy = outside.path() / ".x-1.copying-abc123";
        ASSERT_TRUE(core::create_folders(copy));
        for (auto const* name : { "a.dat", "b.dat", "c.dat", "d.dat" })
            ASSERT_TRUE(core::write_file_bytes(copy / name, name));
        if (linked == Linked::RecordsFolder) {
            // Another data folder's records: one a move there holds no longer, and one being written.
            core::DataLayout const other { outside.path() };
            write_record(other, "backups/instances");
            ASSERT_TRUE(core::write_file_bytes(other.move_records_dir() / ".def456.move.tmp", "{"));
            fs::create_directories(m_layout.move_records_dir().parent_path());
            fs::create_directory_symlink(other.move_records_dir(), m_layout.move_records_dir());
        } else {
            // Even as the copy by its identity.
            write_record(m_layout, "elsewhere", orvane::testing::recorded_identity("copy", copy));
            fs::create_directory_symlink(outside.path(), m_layout.root / "elsewhere");
        }
        auto const before = tree_of(outside.path());

        core::finish_backup_moves(m_layout, { m_layout.instances_dir(), [](std::string_view) -> Result<bool> {
                                                 return false;
                                             } });
        EXPECT_EQ(tree_of(outside.path()), before);

        if (linked == Linked::RecordsFolder) {
            // Nor does a move write its record there.
            ASSERT_TRUE(core::create_folders(instance("kept") / "saves"));
            auto const moved
                = core::move_to_backup_folder(m_layout, instance("kept"), wanted("kept-1"), counted_unlist());
            ASSERT_FALSE(moved);
            EXPECT_EQ(moved.error().path(), m_layout.move_records_dir());
            EXPECT_EQ(names_in(m_layout.instances_dir()), std::vector<std::string> { "kept" });
            EXPECT_EQ(tree_of(outside.path()), before);
            fs::remove_all(instance("kept"));
        }
    }
    EXPECT_EQ(m_unlisted, 0);
}

// A start that runs while a move has made its record but not locked it yet used to remove it, and the delete failed
// with "No such file or directory" at the record. The record is locked before any start can see it.
TEST_F(BackupMove, AStartBetweenARecordsMakingAndItsLockLeavesTheMoveAlone)
{
    place_backups(Disk::Same);
    auto const source = instance("raced");
    ASSERT_TRUE(make_saves(source, { "level.dat" }));
    auto const before = tree_of(source);
    core::BackupMoveSeams seams;
    seams.record_opened = [&] {
        core::finish_backup_moves(m_layout, { m_layout.instances_dir(), [](std::string_view) -> Result<bool> {
                                                 return true;
                                             } });
    };

    auto const moved = core::move_to_backup_folder(m_layout, source, wanted("raced-1"), counted_unlist(), seams);
    ASSERT_TRUE(moved) << moved.error().message();
    EXPECT_EQ(tree_of(*moved), before);
    EXPECT_EQ(names_in(m_layout.instances_dir()), std::vector<std::string> {});
    orvane::testing::expect_no_move_records(m_layout);
}

// A move killed while it copied leaves its copy under the `.copying` name; another program then put a folder of its
// own there. The start used to remove whatever stood at that name; it removes only the copy the move made.
TEST_F(BackupMove, AStartRemovesOnlyTheCopyTheMoveMade)
{
    place_backups(Disk::Other);
    if (IsSkipped())
        return;
    for (bool const replaced : { false, true }) {
        SCOPED_TRACE(replaced ? "another folder at the copy's name" : "the move's own copy");
        auto const source = instance("cut");
        fs::remove_all(m_layout.backups_dir() / "instances");
        ASSERT_TRUE(make_saves(source, { "a.dat", "b.dat" }));
        auto const before = tree_of(source);
        auto const killing = orvane::testing::seams_killing_at({ orvane::testing::MoveStep::FileCopied });
        auto const end = orvane::testing::run_in_child([&] {
            return core::move_to_backup_folder(m_layout, source, wanted("cut-1"), [] { return Status {}; }, killing)
                .has_value();
        });
        ASSERT_EQ(end, orvane::testing::ChildEnd::Killed);
        auto const copy = the_name_starting(m_layout.backups_dir() / "instances", ".cut-1.copying-");
        ASSERT_FALSE(copy.empty());
        std::map<std::string, std::string> theirs;
        if (replaced) {
            // Made while the copy still stands, so it cannot be given the copy's inode number.
            auto const other = copy.parent_path() / "theirs";
            ASSERT_TRUE(core::create_folders(other));
            ASSERT_TRUE(core::write_file_bytes(other / "theirs.txt", "theirs"));
            fs::remove_all(copy);
            fs::rename(other, copy);
            theirs = tree_of(copy);
        }

        core::finish_backup_moves(m_layout, { m_layout.instances_dir(), [](std::string_view name) -> Result<bool> {
                                                 return name == "cut";
                                             } });
        EXPECT_EQ(tree_of(source), before);
        EXPECT_EQ(fs::exists(copy), replaced);
        if (replaced) {
            EXPECT_EQ(tree_of(copy), theirs);
        }
        orvane::testing::expect_no_move_records(m_layout);
        fs::remove_all(copy);
    }
}

// The instances and their backups on one disk with no entry left: the move refused for the folder it tries a rename
// in, which a rename never needs. Where the kernel drives the disk, the move renames untried; where it cannot tell
// (a FUSE driver, or no answer: here statfs refused), the disk's lack of room is the answer, naming the folder, and
// nothing is renamed.
TEST_F(BackupMove, ADiskWithNoEntryLeftRenamesWhereTheKernelDrivesIt)
{
    fs::create_directories(m_layout.root);
    auto const disk = orvane::testing::OtherDisk::mount(m_temp.path() / "crowded-disk", 8 << 20, 200);
    if (!disk)
        GTEST_SKIP() << "no mount namespace of the test's own here";
    for (auto const* folder : { "instances", "backups/instances" })
        fs::create_directories(disk->path() / folder);
    fs::create_directory_symlink(disk->path() / "instances", m_layout.instances_dir());
    fs::remove_all(m_layout.backups_dir());
    fs::create_directory_symlink(disk->path() / "backups", m_layout.backups_dir());
    ASSERT_TRUE(core::create_folders(instance("World") / "saves"));
    ASSERT_TRUE(core::write_file_bytes(instance("World") / "saves/level.dat", "level"));
    auto const before = tree_of(instance("World"));
    for (int i = 0; core::write_file_bytes(disk->path() / fmt::format("filler-{}", i), ""); ++i) { }

    auto const end = orvane::testing::run_in_child([&] {
        for (int call : { SYS_statfs, SYS_fstatfs })
            if (!orvane::testing::refuse_system_call(call, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(ENOSYS)))
                return false;
        auto const moved = core::move_to_backup_folder(m_layout, instance("World"), wanted("World-1"), counted_unlist());
        return !moved && moved.error().os_error() == std::errc::no_space_on_device
            && moved.error().path().filename() == "instances";
    });
    EXPECT_EQ(end, orvane::testing::ChildEnd::Finished);
    EXPECT_EQ(tree_of(instance("World")), before);
    EXPECT_TRUE(names_in(m_layout.backups_dir() / "instances").empty());

    auto const moved = core::move_to_backup_folder(m_layout, instance("World"), wanted("World-1"), counted_unlist());
    ASSERT_TRUE(moved) << moved.error().message();
    EXPECT_EQ(*moved, wanted("World-1"));
    EXPECT_EQ(m_unlisted, 1);
    EXPECT_EQ(tree_of(*moved), before);
    EXPECT_EQ(names_in(m_layout.instances_dir()), std::vector<std::string> {});
}
