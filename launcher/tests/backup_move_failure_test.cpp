// What a delete answers when its move into the backups fails: the page words the code from its values, and no
// text names what the move had under way.
#include "commands/backup_move_failure.hpp"

#include "temp_dir.hpp"

#include <orvane/core/backup_move_errors.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/walk_errors.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

using namespace orvane;
using namespace orvane::launcher;
namespace fs = std::filesystem;

namespace {

using Values = std::map<std::string, std::string, std::less<>>;

BackupMoveSubject subject_under(fs::path const& data)
{
    return { "Too Big", data / "instances" / "too-big", data / "backups" / "instances", data / "db" / "moves" };
}

} // namespace

// Only the names the move gave its own work are put back; a player's file that merely looks like one (an upload's
// ".upload.tmp", a folder called ".x.copying-abcdef" inside a world) used to be rewritten as well.
TEST(BackupMoveFailure, OnlyTheMovesOwnNamesArePutBack)
{
    auto const subject = subject_under("/d");
    struct Case {
        std::string_view path;
        std::string_view shown;
    };
    Case const cases[] = {
        { "/d/backups/instances/.Too Big-20261215T184409.copying-51823b/saves/World 2/r.971.0.mca",
          "/d/backups/instances/Too Big-20261215T184409/saves/World 2/r.971.0.mca" },
        { "/d/instances/.too-big.deleting-a1B2c3/saves/level.dat", "/d/instances/too-big/saves/level.dat" },
        { "/d/instances/.too-big.removing-zzzzzz", "/d/instances/too-big" },
        { "/d/db/moves/.9754f4.move.tmp", "/d/db" },
        { "/d/db/moves", "/d/db" },
        // The player's own names stay.
        { "/d/instances/too-big/saves/World.zip.upload.tmp", "/d/instances/too-big/saves/World.zip.upload.tmp" },
        { "/d/instances/too-big/instance.json.x7Qa2b.tmp", "/d/instances/too-big/instance.json.x7Qa2b.tmp" },
        { "/d/instances/too-big/saves/.World.copying-51823b/a", "/d/instances/too-big/saves/.World.copying-51823b/a" },
        { "/d/instances/too-big/.too-big.deleting-a1B2c3", "/d/instances/too-big/.too-big.deleting-a1B2c3" },
        { "/d/instances/.other.deleting-a1B2c3/a", "/d/instances/.other.deleting-a1B2c3/a" },
        { "/d/instances/.too-big.deleting-a1B2c", "/d/instances/.too-big.deleting-a1B2c" },
        { "/d/backups/instances/x.copying-51823b/a", "/d/backups/instances/x.copying-51823b/a" },
        { "/d/backups/instances/.copying-51823b", "/d/backups/instances/.copying-51823b" },
        { "/d/backups/.x.copying-51823b", "/d/backups/.x.copying-51823b" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(path_shown_to_player(c.path, subject), fs::path(c.shown));
    }
}

// Each reason a move fails has a code the page words, with the thing's name and folders; a backup that failed its
// check used to answer "other" with the text of a backup already discarded, and a full data folder while the move
// was recorded read as a full backup disk.
TEST(BackupMoveFailure, EachFailureAnswersItsOwnCodeWithTheThingsNames)
{
    orvane::testing::TempDir temp;
    auto const subject = subject_under(temp.path());
    auto const saves_elsewhere = temp.path() / "big-disk" / "saves";
    fs::create_directories(saves_elsewhere);
    fs::create_directories(subject.folder);
    fs::create_directory_symlink(saves_elsewhere, subject.folder / "saves");
    auto const backups = subject.backups.string();
    auto const set_aside = subject.folder.parent_path() / ".too-big.deleting-a1B2c3";
    auto const not_moved = "Too Big could not be moved into " + backups;

    struct Case {
        std::string_view label;
        core::CoreError error;
        std::string code;
        Values extra;
        std::string message;
        fs::path shown;
    };
    auto const io = [](fs::path const& path, auto reason) {
        return core::CoreError::io(path, make_error_code(reason));
    };
    Case const cases[] = {
        { "a backup that fails its check", io(subject.backups / "Too Big-20261215T222321" / "shaderpacks",
                                              core::BackupMoveErrc::BackupNotAsWritten),
          "backup_failed", {}, not_moved, subject.backups / "Too Big-20261215T222321" / "shaderpacks" },
        { "another program writes", io(set_aside / "logs", core::BackupMoveErrc::SourceChanged),
          "backup_source_changed", {}, not_moved + ": another program is writing in it", subject.folder / "logs" },
        { "a disk losing renamed folders", io(subject.backups, core::BackupMoveErrc::RenameLosesFiles),
          "backup_disk_loses_files", { { "diskFolder", backups } },
          not_moved + ": the disk at " + backups + " loses what a renamed folder holds, and nothing was renamed",
          subject.backups },
        // The disk's free space is not what a quota leaves: it used to read "it needs 3 MB, and 256 MB is free".
        { "a used-up quota",
          core::CoreError::io(subject.backups / ".Too Big-20261215T222321.copying-51823b" / "saves",
                              std::error_code(EDQUOT, std::generic_category())),
          "backup_quota_exceeded", {}, "Too Big does not fit in " + backups + ": the disk quota there is used up",
          subject.backups / "Too Big-20261215T222321" / "saves" },
        { "a disk without links", io(set_aside / "saves", core::BackupMoveErrc::DiskHoldsNoLinks),
          "backup_disk_holds_no_links", { { "link", "saves" }, { "linkTarget", saves_elsewhere.string() } },
          not_moved + ": that disk cannot hold links, and saves is a link to " + saves_elsewhere.string(),
          subject.folder / "saves" },
        // Another user's, found before anything changed: it used to stay behind the backup for good.
        { "what the player may not remove", io(set_aside / "server/world.dat", core::BackupMoveErrc::NotRemovable),
          "backup_source_not_removable", { { "entry", "server/world.dat" } },
          not_moved
              + ": you may not remove server/world.dat (another user's, or marked unchangeable), so it would stay "
                "behind after the copy",
          subject.folder / "server/world.dat" },
        // A shared folder mounted into it, found before anything changed: a copy across disks used to empty it.
        { "a file system mounted inside", io(set_aside / "mods", core::WalkErrc::OtherFileSystem),
          "backup_source_holds_mount", { { "mountPoint", "mods" } },
          not_moved + ": another file system is mounted at mods, and its files are not part of it",
          subject.folder / "mods" },
        { "a full data folder while the move is recorded",
          io(subject.move_records / ".9754f4.move.tmp", std::errc::no_space_on_device), "backup_failed", {},
          not_moved, temp.path() / "db" },
        { "a refused copy",
          io(subject.backups / ".Too Big-20261215T222321.copying-51823b", std::errc::permission_denied),
          "backup_failed", {}, not_moved, subject.backups / "Too Big-20261215T222321" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        auto const answer = backup_move_failure(c.error, subject);
        EXPECT_EQ(answer.code, c.code);
        auto values = c.extra;
        values.emplace("name", "Too Big");
        values.emplace("backupFolder", backups);
        EXPECT_EQ(answer.values, values);
        EXPECT_EQ(answer.message, c.message);
        EXPECT_EQ(answer.detail, core::CoreError::io(c.shown, c.error.os_error()).message());
    }
}

// A disk fills by blocks and by entries: thousands of small files used to read "it needs 1 MB, and 8 MB is free",
// and a disk out of entries "needs 1 MB, 64 MB free".
TEST(BackupMoveFailure, AFullDiskSaysWhatTheThingTakesThereAndWhatIsFree)
{
    orvane::testing::TempDir temp;
    auto const subject = subject_under(temp.path());
    fs::create_directories(subject.folder / "saves" / "World 2");
    ASSERT_TRUE(core::write_file_bytes(subject.folder / "saves" / "World 2" / "level.dat", std::string(3000, 'x')));
    ASSERT_TRUE(core::write_file_bytes(subject.folder / "instance.json", std::string(1000, 'y')));
    auto const backups = subject.backups.string();
    auto const full = core::CoreError::io(subject.backups / ".Too Big-20261215T184409.copying-51823b" / "saves",
                                          std::make_error_code(std::errc::no_space_on_device));

    struct Case {
        core::DiskRoom room;
        Values measured;
        std::string message;
    };
    // Three folders and two files, each taking whole blocks of 4 KiB.
    Case const cases[] = {
        { { .free_bytes = 1234, .block_bytes = 4096, .free_entries = std::nullopt },
          { { "neededBytes", "20480" }, { "freeBytes", "1234" } },
          "Too Big does not fit in " + backups + ": it needs 1 MB, 0 MB free" },
        { { .free_bytes = 1234, .block_bytes = 4096, .free_entries = 400 },
          { { "neededBytes", "20480" }, { "freeBytes", "1234" } },
          "Too Big does not fit in " + backups + ": it needs 1 MB, 0 MB free" },
        { { .free_bytes = 64 << 20, .block_bytes = 4096, .free_entries = 3 },
          { { "neededFiles", "5" }, { "freeFiles", "3" } },
          "Too Big does not fit in " + backups + ": it holds 5 files and folders, the disk has room for 3" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.message);
        auto const probe = [&](fs::path const&) -> Result<core::DiskRoom> { return c.room; };
        auto const answer = backup_move_failure(full, subject, probe);
        EXPECT_EQ(answer.code, "backup_disk_full");
        auto values = c.measured;
        values.emplace("name", "Too Big");
        values.emplace("backupFolder", backups);
        EXPECT_EQ(answer.values, values);
        EXPECT_EQ(answer.message, c.message);
        EXPECT_EQ(answer.detail, "i/o error at " + (subject.backups / "Too Big-20261215T184409" / "saves").string()
                                     + ": No space left on device");
    }
}

// One disk out of entries, where a delete renames the instance: the backups folder it had to make could not be
// made, and the answer read "it holds 17 files and folders, the disk has room for 0", though a rename takes no room
// for the thing's files. Only a failure in the copy to another disk is measured against the thing's files now.
TEST(BackupMoveFailure, AFullDiskWhereTheMoveRenamesCountsNoneOfTheThingsFiles)
{
    orvane::testing::TempDir temp;
    auto const subject = subject_under(temp.path());
    fs::create_directories(subject.folder / "saves");
    ASSERT_TRUE(core::write_file_bytes(subject.folder / "saves" / "level.dat", "level"));
    auto const backups = subject.backups.string();
    auto const probe = [](fs::path const&) -> Result<core::DiskRoom> {
        return core::DiskRoom { .free_bytes = 0, .block_bytes = 4096, .free_entries = 0 };
    };
    for (auto const& failed : { subject.backups, subject.backups / ".Too Big-1.probing-51823b" / "before",
                                subject.backups / "Too Big-1" }) {
        SCOPED_TRACE(failed);
        auto const answer = backup_move_failure(
            core::CoreError::io(failed, std::make_error_code(std::errc::no_space_on_device)), subject, probe);
        EXPECT_EQ(answer.code, "backup_disk_full");
        EXPECT_EQ(answer.values, (Values { { "name", "Too Big" }, { "backupFolder", backups } }));
        EXPECT_EQ(answer.message, "Too Big does not fit in " + backups + ": the disk is full");
    }
    // What the move makes beside the backups on their disk (the folder it tries a rename in beside the thing, its
    // record): a full disk there is the backups' disk full, which a generic backup_failed used to say.
    fs::create_directories(subject.backups);
    fs::create_directories(subject.move_records);
    for (auto const& failed : { subject.folder.parent_path(), subject.move_records / ".9754f4.move.tmp" }) {
        SCOPED_TRACE(failed);
        auto const answer = backup_move_failure(
            core::CoreError::io(failed, std::make_error_code(std::errc::no_space_on_device)), subject, probe);
        EXPECT_EQ(answer.code, "backup_disk_full");
        EXPECT_EQ(answer.message, "Too Big does not fit in " + backups + ": the disk is full");
    }
}

// A failure after the unlisting answered "could not be moved" (the page adds "Nothing was removed") while the thing
// was gone from the list. It says now that the thing is unlisted, where its files wait, as they are named there,
// and that the next start moves them, whatever the failure was.
TEST(BackupMoveFailure, AFailureAfterTheUnlistingSaysWhereTheFilesWait)
{
    orvane::testing::TempDir temp;
    auto subject = subject_under(temp.path());
    subject.unlisted = true;
    auto const waiting = subject.folder.parent_path() / ".too-big.deleting-a1B2c3";
    auto const backups = subject.backups.string();
    for (auto const cause : { std::make_error_code(std::errc::permission_denied),
                              std::make_error_code(std::errc::no_space_on_device),
                              make_error_code(core::BackupMoveErrc::BackupNotAsWritten) }) {
        SCOPED_TRACE(cause.message());
        auto const failure = core::CoreError::io(waiting, cause);
        auto const answer = backup_move_failure(failure, subject);
        EXPECT_EQ(answer.code, "delete_unfinished");
        EXPECT_EQ(answer.values, (Values { { "name", "Too Big" }, { "backupFolder", backups },
                                           { "waitingFolder", waiting.string() } }));
        EXPECT_EQ(answer.message, "Too Big is no longer listed; its files wait in " + waiting.string()
                                      + " and the next start moves them into " + backups);
        EXPECT_EQ(answer.detail, failure.message());
    }
}
