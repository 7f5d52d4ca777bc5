// What a move into backups checks before its point of no return, and how it names what it finds: disks that lose
// what a renamed folder holds, folders the player may not change, another program's changes and writers, a full
// disk, and the leftovers a start may touch.
#include "as_player.hpp"
#include "backup_move_fixture.hpp"
#include "emptying_rename.hpp"

#include <orvane/core/backup_folder.hpp>
#include <orvane/core/backup_move_errors.hpp>
#include <orvane/core/file_io.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace orvane;
namespace fs = std::filesystem;
using orvane::testing::BackupMove;
using orvane::testing::Disk;
using orvane::testing::names_in;
using orvane::testing::the_name_starting;
using orvane::testing::tree_of;

namespace {

// Fills the disk holding `folder` up to its last byte with one file there.
bool fill_disk(fs::path const& folder)
{
    int const fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::string const block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) { }
    bool const full = errno == ENOSPC;
    while (full && ::write(fd, block.data(), 1) > 0) { }
    ::close(fd);
    return full;
}

} // namespace
// instances/ on a FAT32 disk through its FUSE driver: the rename that set the folder aside emptied it, and the
// delete answered success with nothing in the backup. A rename is now tried on a folder of the move's own on that
// disk first, so the player's folder is never renamed there, on whichever disk backups/ lies. The driver keeps the
// empty files of a renamed folder and loses those holding bytes: a tried rename that carried an empty file was
// seen to keep it, and the player's folder was renamed and emptied. Where the disk is full, the tried rename's file
// can hold no bytes, and a disk that loses every entry is still found.
TEST_F(BackupMove, ADiskThatEmptiesARenamedFolderRefusesTheMoveBeforeThePlayersFolderIsRenamed)
{
    using orvane::testing::Emptied;
    struct Case {
        char const* name;
        Emptied emptied;
        bool full;
    };
    // A disk of this test's own: one another test saw keep its files is not tried again in this process.
    auto const disk = orvane::testing::OtherDisk::mount(m_temp.path() / "fat-disk", 1 << 20);
    if (!disk)
        GTEST_SKIP() << "no mount namespace of the test's own here";
    fs::create_directories(m_layout.root);
    fs::create_directories(disk->path() / "instances");
    fs::create_directory_symlink(disk->path() / "instances", m_layout.instances_dir());
    for (auto const& [name, emptied, full] : {
             Case { "every entry lost", Emptied::Everything, false },
             Case { "files holding bytes lost", Emptied::FilesHoldingBytes, false },
             Case { "every entry lost on a full disk", Emptied::Everything, true },
         }) {
        for (auto const backups : { Disk::Same, Disk::Other }) {
            SCOPED_TRACE(::testing::Message() << name << ", "
                                              << (backups == Disk::Same ? "backups on that disk"
                                                                        : "backups on another disk"));
            fs::remove_all(m_layout.backups_dir());
            fs::remove_all(disk->path() / "backups");
            if (backups == Disk::Same) {
                fs::create_directories(disk->path() / "backups");
                fs::create_directory_symlink(disk->path() / "backups", m_layout.backups_dir());
            }
            auto const source = instance("kept");
            ASSERT_TRUE(core::create_folders(source / "saves/world"));
            ASSERT_TRUE(core::write_file_bytes(source / "saves/world/level.dat", "level"));
            ASSERT_TRUE(core::write_file_bytes(source / "options.txt", "fov:90"));
            auto const before = tree_of(source);
            if (full) {
                ASSERT_TRUE(fill_disk(disk->path()));
            }

            Result<fs::path> moved = fail(core::CoreError::other("not run"));
            {
                orvane::testing::EmptyingRenames const emptying(m_layout.instances_dir(), emptied);
                moved = core::move_to_backup_folder(m_layout, source, wanted("kept-1"), counted_unlist());
            }
            fs::remove(disk->path() / "filler");
            ASSERT_FALSE(moved);
            EXPECT_EQ(moved.error().os_error(), core::BackupMoveErrc::RenameLosesFiles) << moved.error().message();
            expect_source_kept(source, before);
            orvane::testing::expect_no_move_records(m_layout);
        }
    }
}

// backups/ on a FAT32 disk through its FUSE driver, the instances on another: the rename was tried on the source's
// disk only, the copy's rename to its backup name there emptied it, and every delete answered that the backup does
// not hold what was copied, its blocks used with nothing to show for them. A rename is now tried on a folder of the
// move's own on the backups' disk too, before anything is copied there, and nothing of the attempt stays on it.
TEST_F(BackupMove, ABackupsDiskThatEmptiesARenamedFolderIsRefusedBeforeAnythingIsCopiedThere)
{
    using orvane::testing::Emptied;
    place_backups(Disk::Other);
    if (IsSkipped())
        return;
    auto const source = instance("kept");
    ASSERT_TRUE(make_saves(source, { "level.dat", "region.mca" }));
    auto const before = tree_of(source);
    auto const folder = m_layout.backups_dir() / "instances";
    ASSERT_TRUE(core::create_folders(folder));
    int copied = 0;
    core::BackupMoveSeams seams;
    seams.file_copied = [&] { ++copied; };

    for (auto const emptied : { Emptied::Everything, Emptied::FilesHoldingBytes }) {
        orvane::testing::EmptyingRenames const emptying(folder, emptied);
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE(::testing::Message() << (emptied == Emptied::Everything ? "every entry lost"
                                                                                 : "files holding bytes lost")
                                              << ", attempt " << attempt);
            auto const moved
                = core::move_to_backup_folder(m_layout, source, wanted("kept-1"), counted_unlist(), seams);
            ASSERT_FALSE(moved);
            EXPECT_EQ(moved.error().os_error(), core::BackupMoveErrc::RenameLosesFiles) << moved.error().message();
            EXPECT_EQ(moved.error().path(), folder);
            EXPECT_EQ(copied, 0);
            expect_source_kept(source, before);
            orvane::testing::expect_no_move_records(m_layout);
        }
    }
}

// The player's instance folder at mode 555, or backups/instances so: a folder that changes its parent in a rename
// is changed itself, so the rename into backups failed with "Permission denied" after the instance was unlisted,
// and its files stayed hidden under their `.deleting` name, the next start failing the same way. What the rename
// needs is checked before the first rename now: the instance stays listed and whole, and the answer names the
// folder. As the player: root may change any folder.
TEST_F(BackupMove, AFolderTheRenameMayNotChangeIsRefusedBeforeTheInstanceIsUnlisted)
{
    enum class Locked : std::uint8_t { Instance, Backups };
    place_backups(Disk::Same);
    auto const backups = m_layout.backups_dir() / "instances";
    for (auto const locked : { Locked::Instance, Locked::Backups }) {
        SCOPED_TRACE(locked == Locked::Instance ? "the instance's folder" : "the backups folder");
        auto const source = instance("kept");
        ASSERT_TRUE(make_saves(source, { "level.dat" }));
        ASSERT_TRUE(core::create_folders(backups));
        auto const before = tree_of(source);
        auto const read_only = locked == Locked::Instance ? source : backups;
        fs::permissions(read_only, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
                            | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        std::error_code moved_away; // Where the rename into backups went through after all.

        Result<fs::path> moved = fail(core::CoreError::other("not run"));
        ASSERT_TRUE(orvane::testing::run_as_player(m_temp.path(), [&] {
            moved = core::move_to_backup_folder(m_layout, source, wanted("kept-1"), counted_unlist());
        }));
        fs::permissions(read_only, fs::perms::owner_write, fs::perm_options::add, moved_away);
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().os_error(), std::errc::permission_denied) << moved.error().message();
        EXPECT_EQ(moved.error().path(), read_only);
        expect_source_kept(source, before);
        orvane::testing::expect_no_move_records(m_layout);
    }
}

// A file another program takes away between the listing and the check after the set-aside, on a disk seen to keep
// what a renamed folder holds: the move used to call that a disk that loses renamed folders. It is named as the
// other program's change now; the thing keeps its name and stays listed with what is left.
TEST_F(BackupMove, AFileAnotherProgramTakesAfterTheListingIsNamedAsItsChange)
{
    on_both_disks([&](Disk) {
        auto const source = instance("kept");
        ASSERT_TRUE(make_saves(source, { "level.dat", "region.mca" }));
        fs::path set_aside;
        core::BackupMoveSeams seams;
        seams.parked = [&] {
            set_aside = the_name_starting(m_layout.instances_dir(), ".kept.deleting-");
            fs::remove(set_aside / "saves/region.mca");
        };

        auto const moved = core::move_to_backup_folder(m_layout, source, wanted("kept-1"), counted_unlist(), seams);
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().os_error(), core::BackupMoveErrc::SourceChanged) << moved.error().message();
        EXPECT_EQ(moved.error().path(), set_aside);
        EXPECT_EQ(m_unlisted, 0);
        EXPECT_EQ(tree_of(source), (std::map<std::string, std::string> { { "saves", "<folder>" },
                                                                         { "saves/level.dat", "level" } }));
        EXPECT_EQ(names_in(m_layout.instances_dir()), std::vector<std::string> { "kept" });
        fs::remove_all(source);
    });
}

// On one disk, a file another program takes from the backup between its rename and its check, after the
// unlisting: the delete answered that the backup does not hold what was copied, with the instance unlisted and in
// backups. The disk keeps what a renamed folder holds, so the backup holds all the folder held as it was renamed:
// the delete is done, and the other program's change is logged.
TEST_F(BackupMove, AFileTakenFromTheBackupAfterTheUnlistingOnOneDiskLeavesTheDeleteDone)
{
    place_backups(Disk::Same);
    auto const source = instance("kept");
    ASSERT_TRUE(make_saves(source, { "level.dat", "region.mca" }));
    core::BackupMoveSeams seams;
    seams.named = [&] { fs::remove(wanted("kept-1") / "saves/region.mca"); };

    auto const moved = core::move_to_backup_folder(m_layout, source, wanted("kept-1"), counted_unlist(), seams);
    ASSERT_TRUE(moved) << moved.error().message();
    EXPECT_EQ(*moved, wanted("kept-1"));
    EXPECT_EQ(m_unlisted, 1);
    EXPECT_EQ(tree_of(*moved), (std::map<std::string, std::string> { { "saves", "<folder>" },
                                                                     { "saves/level.dat", "level" } }));
    EXPECT_EQ(names_in(m_layout.instances_dir()), std::vector<std::string> {});
    orvane::testing::expect_no_move_records(m_layout);
}

// A program writing in the instance while it is copied to another disk: what it wrote between the last look at the
// source and its removal was in neither place, and the delete answered success. A file of it held open for writing
// refuses the delete as another program's; so does a write that lands after the copy was checked, which the look
// after the source's last rename finds. A file only read may stay open.
TEST_F(BackupMove, AProgramWritingInTheSourceKeepsItListedWithWhatItWrote)
{
    enum class Writer : std::uint8_t { HoldsOpenForWriting, HoldsOpenForReading, WritesAfterTheCheck };
    struct Case {
        char const* name;
        Writer writer;
        bool refused;
    };
    place_backups(Disk::Other);
    if (IsSkipped())
        return;
    for (auto const& [name, writer, refused] : {
             Case { "held open for writing", Writer::HoldsOpenForWriting, true },
             Case { "held open for reading", Writer::HoldsOpenForReading, false },
             Case { "written after the check", Writer::WritesAfterTheCheck, true },
         }) {
        SCOPED_TRACE(name);
        fs::remove_all(m_layout.backups_dir() / "instances");
        m_unlisted = 0;
        auto const source = instance("busy");
        ASSERT_TRUE(make_saves(source, { "level.dat" }));
        ASSERT_TRUE(core::write_file_bytes(source / "latest.log", "one\n"));
        int const held = writer == Writer::WritesAfterTheCheck
            ? -1
            : ::open((source / "latest.log").c_str(),
                     (writer == Writer::HoldsOpenForWriting ? O_WRONLY | O_APPEND : O_RDONLY) | O_CLOEXEC);
        core::BackupMoveSeams seams;
        seams.folder_flushed = [&, writing = writer](fs::path const& folder) {
            if (writing != Writer::WritesAfterTheCheck || folder != m_layout.instances_dir())
                return;
            auto const removing = the_name_starting(folder, ".busy.removing-");
            int const fd = ::open((removing / "latest.log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(::write(fd, "two\n", 4), 4);
            ::close(fd);
        };

        auto const moved = core::move_to_backup_folder(m_layout, source, wanted("busy-1"), counted_unlist(), seams);
        if (held >= 0) {
            // What it writes now lands where the player finds it.
            if (writer == Writer::HoldsOpenForWriting) {
                EXPECT_EQ(::write(held, "two\n", 4), 4);
            }
            ::close(held);
        }
        if (!refused) {
            ASSERT_TRUE(moved) << moved.error().message();
            EXPECT_EQ(core::read_file_bytes(*moved / "latest.log").value_or(""), "one\n");
            continue;
        }
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().os_error(), core::BackupMoveErrc::SourceChanged) << moved.error().message();
        EXPECT_TRUE(moved.error().path().filename().string().starts_with(".busy.deleting-")) << moved.error().path();
        EXPECT_EQ(m_unlisted, 0);
        EXPECT_EQ(core::read_file_bytes(source / "latest.log").value_or(""), "one\ntwo\n");
        EXPECT_EQ(names_in(m_layout.instances_dir()), std::vector<std::string> { "busy" });
        EXPECT_EQ(names_in(m_layout.backups_dir() / "instances"), std::vector<std::string> {});
        fs::remove_all(source);
    }
}

// The instances and backups/ on one full disk: a delete that needs only a rename was refused because the rename
// tried first could not write its file. It needs no room, and goes through.
TEST_F(BackupMove, AMoveByRenameGoesThroughOnAFullDisk)
{
    auto const disk = orvane::testing::OtherDisk::mount(m_temp.path() / "full-disk", 256 << 10);
    if (!disk)
        GTEST_SKIP() << "no mount namespace of the test's own here";
    fs::create_directories(m_layout.root);
    for (auto const* folder : { "instances", "backups" }) {
        fs::create_directories(disk->path() / folder);
        fs::create_directory_symlink(disk->path() / folder, m_layout.root / folder);
    }
    fs::create_directories(disk->path() / "backups/instances");
    auto const source = instance("big");
    ASSERT_TRUE(make_saves(source, { "level.dat", "region.mca" }));
    auto const before = tree_of(source);
    ASSERT_TRUE(fill_disk(disk->path()));

    auto const moved = core::move_to_backup_folder(m_layout, source, wanted("big-1"), counted_unlist());
    ASSERT_TRUE(moved) << moved.error().message();
    EXPECT_EQ(tree_of(*moved), before);
    EXPECT_EQ(m_unlisted, 1);
    EXPECT_EQ(names_in(m_layout.instances_dir()), std::vector<std::string> {});
    orvane::testing::expect_no_move_records(m_layout);
}

// A record planted by hand names a player's folder whose name looks like a tried rename's: a start removed it, files
// and all, on the record's word. Only the folder whose identity the move recorded is removed now, at either name; a
// record written before the backups folder's had fields of its own names that one by the fields beside the source's.
TEST_F(BackupMove, AStartRemovesOnlyTheFolderTheMoveTriedARenameOn)
{
    struct Case {
        char const* name;
        fs::path probe;
        char const* field;
    };
    place_backups(Disk::Same);
    for (auto const& [name, probe, field] : {
             Case { "beside the source", instance(".victim.probing-abc123"), "probe" },
             Case { "in the backups folder", wanted(".x-1.probing-abc123"), "backupProbe" },
             Case { "in the backups folder, by an older record", wanted(".x-1.probing-abc123"), "probe" },
         }) {
        for (bool const recorded : { false, true }) {
            SCOPED_TRACE(::testing::Message()
                         << name << ", " << (recorded ? "the move's own folder" : "a player's folder of that name"));
            ASSERT_TRUE(make_saves(probe, { "level.dat" }));
            orvane::testing::write_record(m_layout, "backups/instances",
                                          recorded ? orvane::testing::recorded_identity(field, probe) : "", "victim");

            core::finish_backup_moves(m_layout, { m_layout.instances_dir(), [](std::string_view) -> Result<bool> {
                                                     return false;
                                                 } });
            EXPECT_EQ(fs::exists(probe), !recorded);
            orvane::testing::expect_no_move_records(m_layout);
            fs::remove_all(probe);
        }
    }
}
