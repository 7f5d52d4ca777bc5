#include "as_player.hpp"
#include "backup_move_fixture.hpp"
#include "backup_move_kill.hpp"
#include "deep_tree.hpp"
#include "temporary_files.hpp"

#include <orvane/core/backup_folder.hpp>
#include <orvane/core/backup_move_errors.hpp>
#include <orvane/core/disk_space.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/tree_removal.hpp>
#include <orvane/core/unique_fd.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvane;
namespace fs = std::filesystem;
using orvane::testing::BackupMove;
using orvane::testing::Disk;
using orvane::testing::names_in;
using orvane::testing::run_as_player;
using orvane::testing::tree_of;

namespace {

// The entry a move set aside in `folder`, while it is the only one there.
fs::path the_only_entry(fs::path const& folder)
{
    auto const names = names_in(folder);
    EXPECT_EQ(names.size(), 1U) << folder;
    return names.empty() ? fs::path() : folder / names.front();
}

core::BackupMoveFolders instances_listed_when(core::DataLayout const& layout, bool listed)
{
    return { layout.instances_dir(), [listed](std::string_view) -> Result<bool> { return listed; } };
}

} // namespace

// A folder the player keeps unreadable (mode 000), or readable but not searchable (0400), inside an instance: a
// delete on one disk was refused ("saves/world/private: Permission denied"), though a rename needs no read access
// inside and the build before moved it. The rename carries it as it is, checked to be the same folder; across
// disks, where no copy can read it, the delete is refused before anything changes, naming it.
TEST_F(BackupMove, AFolderThePlayerCannotReadMovesByRenameAndIsNamedWhereItMustBeCopied)
{
    on_both_disks([&](Disk disk) {
        for (auto const mode : { fs::perms::none, fs::perms::owner_read }) {
            SCOPED_TRACE(::testing::Message() << "mode " << std::oct << static_cast<int>(mode));
            auto const source = instance("locked");
            fs::remove_all(source);
            fs::remove_all(m_layout.backups_dir() / "instances");
            ASSERT_TRUE(make_saves(source, { "level.dat" }));
            auto const unreadable = source / "saves/world/private";
            ASSERT_TRUE(core::create_folders(unreadable));
            ASSERT_TRUE(core::write_file_bytes(unreadable / "notes.txt", "notes"));
            auto const before = tree_of(source);
            fs::permissions(unreadable, mode);
            m_unlisted = 0;

            std::optional<Result<fs::path>> moved;
            ASSERT_TRUE(run_as_player(m_temp.path(), [&] {
                moved = core::move_to_backup_folder(m_layout, source, wanted("locked-1"), counted_unlist());
            }));
            // Its mode as the move left it, then readable again: this user compares what it holds.
            auto const carried = *moved ? **moved / "saves/world/private" : unreadable;
            std::error_code unknown;
            auto const carried_mode = fs::status(carried, unknown).permissions();
            orvane::testing::open_folders_again(carried);
            EXPECT_EQ(carried_mode, mode);
            if (disk == Disk::Same) {
                ASSERT_TRUE(*moved) << moved->error().message();
                EXPECT_EQ(**moved, wanted("locked-1"));
                EXPECT_EQ(m_unlisted, 1);
                EXPECT_EQ(names_in(m_layout.instances_dir()), std::vector<std::string> {});
                EXPECT_EQ(tree_of(**moved), before);
            } else {
                ASSERT_FALSE(*moved);
                EXPECT_EQ(moved->error().os_error(), std::errc::permission_denied) << moved->error().message();
                EXPECT_EQ(moved->error().path(), unreadable);
                expect_source_kept(source, before);
            }
            orvane::testing::expect_no_move_records(m_layout);
        }
    });
}

// A tree deeper than the files a process may open (1,100 levels at 1,024): the listing before the first rename
// held a descriptor a level and refused the delete with "Too many open files", as did the sum of the room a copy
// of it needs. Both hold a few folders open at a time, on either disk.
TEST_F(BackupMove, ATreeDeeperThanTheOpenFileLimitIsMovedAndMeasured)
{
    constexpr int levels = 1'100;
    constexpr rlim_t open_files = 1'024;
    on_both_disks(16 << 20, [&](Disk) {
        auto const source = instance("deep");
        ASSERT_TRUE(core::create_folders(source));
        // One level at a time: create_directories refuses a path this long ("File name too long").
        fs::path deepest;
        for (int level = 0; level < levels; ++level) {
            deepest /= "d";
            ASSERT_EQ(::mkdir((source / deepest).c_str(), 0755), 0) << level;
        }
        ASSERT_TRUE(core::write_file_bytes(source / deepest / "level.dat", "level"));

        // The limit is the process's: the child's own.
        auto const end = orvane::testing::run_in_child([&] {
            rlimit limit { };
            if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
                return false;
            limit.rlim_cur = open_files;
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                return false;
            auto const moved
                = core::move_to_backup_folder(m_layout, source, wanted("deep-1"), [] { return Status {}; });
            if (!moved) {
                std::fprintf(stderr, "move: %s\n", moved.error().message().c_str());
                return false;
            }
            auto const room = core::room_for_tree(*moved, 4096);
            if (!room) {
                std::fprintf(stderr, "room: %s\n", room.error().message().c_str());
                return false;
            }
            return room->entries == levels + 2; // The root, every level and the file.
        });
        EXPECT_EQ(end, orvane::testing::ChildEnd::Finished);
        EXPECT_FALSE(fs::exists(fs::symlink_status(source)));
        EXPECT_EQ(core::read_file_bytes(wanted("deep-1") / deepest / "level.dat").value_or(""), "level");
        // Removed here, within a few descriptors, whatever the limit of the process the test runs in.
        for (auto const& left : { source, wanted("deep-1") })
            EXPECT_TRUE(core::remove_tree(left));
    });
}

// A file held open for writing at the bottom of a tree deeper than a path may name (2,100 levels, past PATH_MAX):
// the look for programs writing in the source read each file by its path from the root, which fails there
// ("File name too long"), so that file was passed over and the delete went ahead while it was written. The look
// knows each file by what the listing found, however deep.
TEST_F(BackupMove, AFileWrittenAtTheBottomOfATreePastThePathLimitKeepsItListed)
{
    constexpr int levels = 2'100;
    place_backups(Disk::Other, 16 << 20);
    if (IsSkipped())
        return;
    auto const source = instance("deep");
    orvane::testing::DeepTreeRemoval const removal(source);
    ASSERT_TRUE(core::create_folders(m_layout.instances_dir()));
    ASSERT_TRUE(orvane::testing::make_deep_tree(source, levels));
    auto const deepest = orvane::testing::open_deepest(source, levels);
    core::UniqueFd const written(::openat(deepest.get(), "level.dat", O_WRONLY | O_APPEND | O_CLOEXEC));
    ASSERT_TRUE(written.valid());

    auto const moved = core::move_to_backup_folder(m_layout, source, wanted("deep-1"), counted_unlist());
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().os_error(), core::BackupMoveErrc::SourceChanged) << moved.error().message();
    EXPECT_EQ(m_unlisted, 0);
    EXPECT_EQ(names_in(m_layout.instances_dir()), std::vector<std::string> { "deep" });
    EXPECT_TRUE(names_in(m_layout.backups_dir() / "instances").empty());
    // What it writes now lands where the player finds it.
    ASSERT_EQ(::write(written.get(), "!", 1), 1);
    auto const again = orvane::testing::open_deepest(source, levels);
    struct stat status { };
    ASSERT_EQ(::fstatat(again.get(), "level.dat", &status, 0), 0);
    EXPECT_EQ(status.st_size, static_cast<off_t>(orvane::testing::deep_file_text.size() + 1));
    orvane::testing::expect_no_move_records(m_layout);
}

// Folders the player made read-only (a resource pack folder 0555, a saves folder 0500), moved to another disk: the
// delete answered success, but the set-aside source could not be emptied ("…pack.zip: Permission denied"), and it
// and its record stayed after every start; a copy discarded because the source changed stopped halfway and stayed
// under the backup's name with part of the files. Each removal gives the folders it empties their owner's write
// permission back.
TEST_F(BackupMove, ReadOnlyFoldersInsideGoWithTheSourceAndWithADiscardedCopy)
{
    enum class Ending : std::uint8_t { Moved, KilledThenStarted, SourceChanged };
    place_backups(Disk::Other);
    if (IsSkipped())
        return;
    for (auto const ending : { Ending::Moved, Ending::KilledThenStarted, Ending::SourceChanged }) {
        SCOPED_TRACE(static_cast<int>(ending));
        auto const source = instance("packs");
        // The round before left its read-only folders, which the player may not empty as they are.
        for (auto const& folder : { source, m_layout.backups_dir() / "instances", m_layout.move_records_dir() }) {
            orvane::testing::open_folders_again(folder);
            fs::remove_all(folder);
        }
        ASSERT_TRUE(make_saves(source, { "level.dat" }));
        ASSERT_TRUE(core::create_folders(source / "resourcepacks"));
        ASSERT_TRUE(core::write_file_bytes(source / "resourcepacks/pack.zip", "pack"));
        auto before = tree_of(source);
        fs::permissions(source / "resourcepacks", fs::perms::owner_read | fs::perms::owner_exec
                            | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                            | fs::perms::others_exec);
        fs::permissions(source / "saves", fs::perms::owner_read | fs::perms::owner_exec);

        ASSERT_TRUE(run_as_player(m_temp.path(), [&] {
            if (ending == Ending::KilledThenStarted) {
                auto const killing = orvane::testing::seams_killing_at({ orvane::testing::MoveStep::Committed });
                EXPECT_EQ(orvane::testing::run_in_child([&] {
                              return core::move_to_backup_folder(m_layout, source, wanted("packs-1"),
                                                                 [] { return Status {}; }, killing)
                                  .has_value();
                          }),
                          orvane::testing::ChildEnd::Killed);
                core::finish_backup_moves(m_layout, instances_listed_when(m_layout, false));
                return;
            }
            core::BackupMoveSeams seams;
            if (ending == Ending::SourceChanged)
                seams.named = [&] {
                    auto const set_aside = the_only_entry(m_layout.instances_dir());
                    EXPECT_TRUE(core::write_file_bytes(set_aside / "options.txt", "fov:90"));
                };
            auto const moved
                = core::move_to_backup_folder(m_layout, source, wanted("packs-1"), counted_unlist(), seams);
            if (ending == Ending::Moved) {
                EXPECT_TRUE(moved) << moved.error().message();
            } else {
                ASSERT_FALSE(moved);
                EXPECT_EQ(moved.error().os_error(), core::BackupMoveErrc::SourceChanged) << moved.error().message();
            }
        }));
        if (ending == Ending::SourceChanged) {
            before.emplace("options.txt", "fov:90");
            EXPECT_EQ(tree_of(source), before);
            EXPECT_EQ(names_in(m_layout.instances_dir()), std::vector<std::string> { "packs" });
            EXPECT_TRUE(names_in(m_layout.backups_dir() / "instances").empty());
        } else {
            EXPECT_EQ(names_in(m_layout.instances_dir()), std::vector<std::string> {});
            EXPECT_EQ(names_in(m_layout.backups_dir() / "instances"), std::vector<std::string> { "packs-1" });
            EXPECT_EQ(tree_of(wanted("packs-1")), before);
            EXPECT_EQ(fs::status(wanted("packs-1") / "saves").permissions(),
                      fs::perms::owner_read | fs::perms::owner_exec);
        }
        orvane::testing::expect_no_move_records(m_layout);
    }
}

// Another program put a folder the launcher may not read into the backup just named, and the source changed
// meanwhile: the copy, which must go, cannot go whole. It used to stay under the backup's name with its record gone,
// so no start ever removed it. It gets its `.copying` name back first and keeps its record, so the start that
// follows once the folder can be read removes it whole.
TEST_F(BackupMove, ADiscardedCopyThatCannotGoWholeKeepsItsRecordUntilItDoes)
{
    place_backups(Disk::Other);
    if (IsSkipped())
        return;
    auto const source = instance("busy");
    ASSERT_TRUE(make_saves(source, { "level.dat", "region.mca" }));
    auto before = tree_of(source);
    core::BackupMoveSeams seams;
    seams.named = [&] {
        auto const theirs = wanted("busy-1") / "theirs";
        EXPECT_TRUE(core::create_folders(theirs));
        EXPECT_TRUE(core::write_file_bytes(theirs / "notes.txt", "theirs"));
        fs::permissions(theirs, fs::perms::none);
        EXPECT_TRUE(core::write_file_bytes(the_only_entry(m_layout.instances_dir()) / "options.txt", "fov:90"));
    };

    ASSERT_TRUE(run_as_player(m_temp.path(), [&] {
        auto const moved = core::move_to_backup_folder(m_layout, source, wanted("busy-1"), counted_unlist(), seams);
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().os_error(), core::BackupMoveErrc::SourceChanged) << moved.error().message();
    }));
    before.emplace("options.txt", "fov:90");
    EXPECT_EQ(tree_of(source), before);
    EXPECT_FALSE(fs::exists(fs::symlink_status(wanted("busy-1"))));
    auto const copy = the_only_entry(m_layout.backups_dir() / "instances");
    EXPECT_TRUE(copy.filename().string().starts_with(".busy-1.copying-")) << copy;
    EXPECT_EQ(names_in(m_layout.move_records_dir()).size(), 1U);

    fs::permissions(copy / "theirs", fs::perms::owner_all);
    ASSERT_TRUE(run_as_player(m_temp.path(),
                              [&] { core::finish_backup_moves(m_layout, instances_listed_when(m_layout, true)); }));
    EXPECT_TRUE(names_in(m_layout.backups_dir() / "instances").empty());
    EXPECT_EQ(tree_of(source), before);
    orvane::testing::expect_no_move_records(m_layout);
}

// A region file of 100 MiB holding 4 KiB of data (the rest never written, so it takes no room) used to be written
// out whole to the backup disk, which a 64 MB disk cannot hold, and the room a copy needs counted its size. The copy
// writes only its data and keeps its holes, and the room counts what its data takes.
TEST_F(BackupMove, ASparseFileStaysSparseOnAnotherDisk)
{
    constexpr off_t size = 100 << 20;
    constexpr off_t data_at = 50 << 20;
    std::string const data(4096, 'r');
    place_backups(Disk::Other, 64 << 20);
    if (IsSkipped())
        return;
    auto const source = instance("sparse");
    ASSERT_TRUE(core::create_folders(source / "region"));
    {
        core::UniqueFd const file(::open((source / "region/r.0.0.mca").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        ASSERT_TRUE(file.valid());
        ASSERT_EQ(::pwrite(file.get(), data.data(), data.size(), data_at), static_cast<ssize_t>(data.size()));
        ASSERT_EQ(::ftruncate(file.get(), size), 0);
    }
    auto const room = core::room_for_tree(source, 4096);
    ASSERT_TRUE(room) << room.error().message();
    EXPECT_LT(room->bytes, 1U << 20);

    auto const moved = core::move_to_backup_folder(m_layout, source, wanted("sparse-1"), counted_unlist());
    ASSERT_TRUE(moved) << moved.error().message();
    auto const copied = *moved / "region/r.0.0.mca";
    struct stat status { };
    ASSERT_EQ(::stat(copied.c_str(), &status), 0);
    EXPECT_EQ(status.st_size, size);
    EXPECT_LT(status.st_blocks * 512, 1 << 20);
    core::UniqueFd const file(::open(copied.c_str(), O_RDONLY | O_CLOEXEC));
    std::string read(data.size(), '\0');
    ASSERT_EQ(::pread(file.get(), read.data(), read.size(), data_at), static_cast<ssize_t>(read.size()));
    EXPECT_EQ(read, data);
    ASSERT_EQ(::pread(file.get(), read.data(), read.size(), 0), static_cast<ssize_t>(read.size()));
    EXPECT_EQ(read, std::string(read.size(), '\0'));
}

// A move killed while it rewrote its record left the rewrite's temporary file ("<token>.move.XXXXXX.tmp") in the
// records' folder for good. A start removes each one whose record no running move holds (that move alone rewrites
// it), the record gone included; the one a running move may be writing stays, and so does every other name.
TEST_F(BackupMove, AStartRemovesWhatARecordsRewriteLeftUnlessItsMoveRuns)
{
    place_backups(Disk::Same);
    auto const records = m_layout.move_records_dir();
    ASSERT_TRUE(core::create_folders(records / "inner"));
    auto const record_text = [](std::string const& token) {
        return R"({"token":")" + token
            + R"(","parent":"instances","name":"x","backups":"backups/instances","wanted":"x-1"})";
    };
    ASSERT_TRUE(core::write_file_bytes(records / "abc123.move", record_text("abc123")));
    ASSERT_TRUE(core::write_file_bytes(records / "def456.move", record_text("def456")));
    std::vector<std::string> const left_over { "abc123.move.Qx7Za2.tmp", "0ff1ce.move.AAAAAA.tmp" };
    std::vector<std::string> const not_left_over {
        "def456.move.Qx7Za2.tmp", // Its record is held.
        "abc123.move.Qx7Z.tmp",       "abc123.move.Qx7Za2.tmp.bak", "xabc123.move.Qx7Za2.tmp",
        "abc123.move.Qx7Za!.tmp",     "abc123.mov.Qx7Za2.tmp",      "inner/abc123.move.Qx7Za2.tmp",
    };
    for (auto const& names : { left_over, not_left_over })
        for (auto const& name : names)
            ASSERT_TRUE(core::write_file_bytes(records / name, "{"));
    core::UniqueFd const running(::open((records / "def456.move").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(running.get(), LOCK_EX | LOCK_NB), 0);

    core::finish_backup_moves(m_layout, instances_listed_when(m_layout, false));
    for (auto const& name : left_over)
        EXPECT_FALSE(fs::exists(records / name)) << name;
    for (auto const& name : not_left_over)
        EXPECT_TRUE(fs::exists(records / name)) << name;
    EXPECT_TRUE(fs::exists(records / "def456.move"));
    EXPECT_FALSE(fs::exists(records / "abc123.move"));
}
