// Moves into backups while another program acts on the same names between their steps, or where the kernel refuses
// hard links and modes: the move goes on, or refuses and gives the source back, and leaves what the other program
// made where it put it.
#include "backup_move_fixture.hpp"
#include "system_call_filter.hpp"

#include <orvane/core/backup_folder.hpp>
#include <orvane/core/backup_move_errors.hpp>
#include <orvane/core/file_io.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/syscall.h>

using namespace orvane;
namespace fs = std::filesystem;
using orvane::testing::BackupMove;
using orvane::testing::Disk;
using orvane::testing::names_in;
using orvane::testing::the_name_starting;
using orvane::testing::tree_of;

namespace {

// The names a move has under way when the other program acts, found by their shapes.
struct UnderWay {
    fs::path set_aside; // `.x.deleting-…` or `.x.removing-…`
    fs::path copying; // `.x-1.copying-…`, while it stands
    fs::path backup; // backups/instances/x-1
};

enum class Seam : std::uint8_t { Parked, FileCopied, Named, Marked, Committed };

enum class Outcome : std::uint8_t {
    Moved, // Unlisted, with one whole backup of ours.
    Refused, // Listed, whole under its own name, no backup of ours.
    Taken, // The other program took the set-aside source: the move says so and leaves it where it went.
};

// A folder of another program's, with a file of its own.
fs::path make_theirs(fs::path const& where)
{
    EXPECT_TRUE(core::create_folders(where));
    EXPECT_TRUE(core::write_file_bytes(where / "theirs.txt", "theirs"));
    return where;
}

core::BackupMoveSeams seams_acting_at(Seam seam, std::function<void()> const& act)
{
    auto once = [act, done = std::make_shared<bool>(false)] {
        if (!*done) {
            *done = true;
            act();
        }
    };
    core::BackupMoveSeams seams;
    switch (seam) {
    case Seam::Parked: seams.parked = once; break;
    case Seam::FileCopied: seams.file_copied = once; break;
    case Seam::Named: seams.named = once; break;
    case Seam::Marked: seams.marked = once; break;
    case Seam::Committed: seams.committed = once; break;
    }
    return seams;
}

} // namespace

// At each step another program renames or replaces the set-aside source, the copy or the backup, or takes the name
// the move goes to. A backup taken away after it was checked used to let the source go with no copy anywhere, and a
// folder put at the copy's name was given the backup's name. The move now goes on where nothing of its own was
// touched, and otherwise gives the source back or says where it went; what the other program made stays where it
// put it, through the next start too.
TEST_F(BackupMove, AnotherProgramActingBetweenTheStepsIsNeverUndoneNorTrusted)
{
    struct Case {
        std::string_view what;
        Disk disk;
        Seam seam;
        // Acts as the other program, and returns the folder it made or moved, which must stay as it left it.
        std::function<fs::path(UnderWay const&)> act;
        Outcome outcome;
        bool unlisted; // Whether the move reached the unlisting.
    };
    auto const source_name_taken = [this](UnderWay const&) { return make_theirs(instance("x")); };
    auto const set_aside_renamed = [this](UnderWay const& names) {
        fs::rename(names.set_aside, instance("taken"));
        return instance("taken");
    };
    auto const backup_name_taken = [](UnderWay const& names) {
        if (fs::exists(fs::symlink_status(names.backup)))
            fs::rename(names.backup, names.backup.parent_path() / "kept-elsewhere");
        return make_theirs(names.backup);
    };
    auto const backup_removed = [](UnderWay const& names) {
        fs::remove_all(names.backup);
        return fs::path();
    };
    auto const copy_swapped = [](UnderWay const& names) {
        fs::rename(names.copying, names.copying.parent_path() / "kept-elsewhere");
        return make_theirs(names.copying);
    };
    std::vector<Case> const cases {
        { "the source's name is taken again", Disk::Same, Seam::Parked, source_name_taken, Outcome::Moved, true },
        { "the set-aside source is renamed", Disk::Same, Seam::Parked, set_aside_renamed, Outcome::Taken, false },
        { "the backup's name is taken", Disk::Same, Seam::Committed, backup_name_taken, Outcome::Moved, true },
        { "the set-aside source is renamed", Disk::Same, Seam::Committed, set_aside_renamed, Outcome::Taken, true },
        { "the source's name is taken again", Disk::Other, Seam::Parked, source_name_taken, Outcome::Moved, true },
        { "the set-aside source is renamed", Disk::Other, Seam::Parked, set_aside_renamed, Outcome::Taken, false },
        { "the copy is swapped for a folder", Disk::Other, Seam::FileCopied, copy_swapped, Outcome::Refused, false },
        { "the backup's name is taken", Disk::Other, Seam::Named, backup_name_taken, Outcome::Refused, false },
        { "the backup is removed", Disk::Other, Seam::Marked, backup_removed, Outcome::Refused, false },
        { "the backup's name is taken", Disk::Other, Seam::Marked, backup_name_taken, Outcome::Refused, false },
    };
    for (auto const disk : { Disk::Same, Disk::Other }) {
        place_backups(disk);
        if (IsSkipped())
            return;
        for (auto const& [what, row_disk, seam, act, outcome, unlisted] : cases) {
            if (row_disk != disk)
                continue;
            SCOPED_TRACE(std::string(disk == Disk::Same ? "same disk, " : "other disk, ") + std::string(what) + " at "
                         + std::to_string(static_cast<int>(seam)));
            for (auto const& folder : { m_layout.instances_dir(), m_layout.backups_dir() / "instances",
                                        m_layout.move_records_dir() })
                fs::remove_all(folder);
            m_unlisted = 0;
            auto const source = instance("x");
            ASSERT_TRUE(make_saves(source, { "level.dat", "region.mca" }));
            auto const before = tree_of(source);
            auto const backups = m_layout.backups_dir() / "instances";
            fs::path theirs;
            std::map<std::string, std::string> theirs_then;
            auto const seams = seams_acting_at(seam, [&] {
                auto set_aside = the_name_starting(m_layout.instances_dir(), ".x.");
                theirs = act({ set_aside, the_name_starting(backups, ".x-1.copying-"), backups / "x-1" });
                theirs_then = tree_of(theirs);
            });

            auto const moved = core::move_to_backup_folder(m_layout, source, wanted("x-1"), counted_unlist(), seams);

            EXPECT_EQ(moved.has_value(), outcome == Outcome::Moved)
                << (moved ? moved->string() : moved.error().message());
            EXPECT_EQ(m_unlisted, unlisted ? 1 : 0);
            if (outcome == Outcome::Taken) {
                EXPECT_EQ(tree_of(theirs), before) << "the other program's folder was changed";
            } else if (!theirs.empty()) {
                EXPECT_EQ(tree_of(theirs), theirs_then) << "the other program's folder was changed: " << theirs;
            }
            if (outcome == Outcome::Refused) {
                EXPECT_EQ(tree_of(source), before);
            }
            if (outcome == Outcome::Moved) {
                ASSERT_TRUE(moved);
                EXPECT_NE(*moved, theirs);
                EXPECT_EQ(tree_of(*moved), before);
            } else {
                // A copy the other program renamed is its own now.
                for (auto const& name : names_in(backups)) {
                    if (name != "kept-elsewhere") {
                        EXPECT_NE(tree_of(backups / name), before) << "a copy of a listed source stayed: " << name;
                    }
                }
            }

            // The next start finds nothing of the move's left to settle, and leaves what the other program made.
            bool const listed = !unlisted;
            core::finish_backup_moves(m_layout, { m_layout.instances_dir(),
                                                  [listed](std::string_view) -> Result<bool> { return listed; } });
            if (outcome != Outcome::Taken && !theirs.empty()) {
                EXPECT_EQ(tree_of(theirs), theirs_then) << theirs;
            }
            EXPECT_EQ(orvane::testing::names_of_moves_under_way(m_layout.instances_dir()), std::vector<std::string> {});
            orvane::testing::expect_no_move_records(m_layout);
        }
    }
}

// Where the kernel refuses hard links and changes of mode (a sandbox, a FAT disk through FUSE), a move still
// finishes on either disk, with one whole backup, and leaves nothing for the next start.
TEST_F(BackupMove, AMoveWhereLinksAndModesAreRefusedFinishesWhole)
{
    std::vector<int> refused { SYS_link, SYS_linkat, SYS_chmod, SYS_fchmod, SYS_fchmodat };
#ifdef SYS_fchmodat2
    refused.push_back(SYS_fchmodat2);
#endif
    for (auto const disk : { Disk::Same, Disk::Other }) {
        SCOPED_TRACE(disk == Disk::Same ? "same disk" : "other disk");
        place_backups(disk);
        if (IsSkipped())
            return;
        auto const source = instance("sandboxed");
        ASSERT_TRUE(make_saves(source, { "level.dat", "region.mca" }));
        ASSERT_TRUE(core::create_folders(source / "config"));
        auto const before = tree_of(source);

        auto const end = orvane::testing::run_in_child([&] {
            for (int const call : refused)
                if (!orvane::testing::refuse_system_call(call, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(EPERM)))
                    return false;
            auto const moved = core::move_to_backup_folder(m_layout, source, wanted("sandboxed-1"),
                                                           [] { return Status {}; });
            if (!moved)
                ADD_FAILURE() << moved.error().message();
            return moved.has_value();
        });
        ASSERT_EQ(end, orvane::testing::ChildEnd::Finished);
        EXPECT_FALSE(fs::exists(fs::symlink_status(source)));
        EXPECT_EQ(tree_of(wanted("sandboxed-1")), before);
        EXPECT_EQ(orvane::testing::names_of_moves_under_way(m_layout.instances_dir()), std::vector<std::string> {});
        orvane::testing::expect_no_move_records(m_layout);
    }
}

namespace {

// What this process holds open that a program it starts would keep: each descriptor not marked close-on-exec, by
// number and what it names.
std::map<int, std::string> inherited_descriptors()
{
    std::map<int, std::string> open;
    std::error_code error;
    // The listing's own descriptor is close-on-exec.
    for (fs::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error)) {
        int const fd = std::stoi(it->path().filename().string());
        int const flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0) {
            std::error_code unnamed;
            open.emplace(fd, fs::read_symlink(it->path(), unnamed).string());
        }
    }
    return open;
}

} // namespace

// A program something else in the process starts while a move runs (one not started through the launcher's own
// spawner, which closes what is left open) keeps each descriptor not marked close-on-exec: the copy of the move's
// record that a rewrite holds kept its lock there past the move. Nothing a move holds open at any step passes on.
TEST_F(BackupMove, NothingAMoveHoldsOpenPassesToAProgramStartedMeanwhile)
{
    place_backups(Disk::Other);
    if (IsSkipped())
        return;
    auto const before = inherited_descriptors();
    for (auto const seam : { Seam::FileCopied, Seam::Named, Seam::Marked, Seam::Committed }) {
        SCOPED_TRACE(static_cast<int>(seam));
        auto const name = fmt::format("held-{}", static_cast<int>(seam));
        ASSERT_TRUE(make_saves(instance(name), { "level.dat" }));
        std::map<int, std::string> passed;
        auto const seams = seams_acting_at(seam, [&] { passed = inherited_descriptors(); });
        auto const moved
            = core::move_to_backup_folder(m_layout, instance(name), wanted(name), [] { return Status {}; }, seams);
        ASSERT_TRUE(moved) << moved.error().message();
        std::erase_if(passed, [&](auto const& open) { return before.contains(open.first); });
        EXPECT_EQ(passed, (std::map<int, std::string> {}));
    }
}
