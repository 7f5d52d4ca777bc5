// Across disks a source is removed entry by entry once its copy stands in backups: what the player may not remove
// must be found before it is unlisted.
#include "as_player.hpp"
#include "backup_move_fixture.hpp"

#include <orvane/core/backup_folder.hpp>
#include <orvane/core/backup_move_errors.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/unique_fd.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvane;
namespace fs = std::filesystem;
using orvane::testing::BackupMove;
using orvane::testing::Disk;
using orvane::testing::names_in;
using orvane::testing::run_as_player;
using orvane::testing::the_name_starting;
using orvane::testing::tree_of;

namespace {

// Sets or clears `flags` (FS_IMMUTABLE_FL, FS_APPEND_FL: what chattr +i, +a set) on `path`; false where the disk or
// the user may not.
bool set_marks(fs::path const& path, long flags, bool on)
{
    core::UniqueFd const file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    long current = 0;
    if (!file.valid() || ::ioctl(file.get(), FS_IOC_GETFLAGS, &current) != 0)
        return false;
    current = on ? current | flags : current & ~flags;
    return ::ioctl(file.get(), FS_IOC_SETFLAGS, &current) == 0;
}

// A mark set on a file for a test and cleared when it goes, so the test's folder can be removed.
class Marked {
public:
    Marked(fs::path path, long flags) : m_path(std::move(path)), m_flags(flags), m_set(set_marks(m_path, flags, true))
    {
    }
    Marked(Marked const&) = delete;
    Marked& operator=(Marked const&) = delete;
    ~Marked()
    {
        if (m_set)
            (void)set_marks(m_path, m_flags, false);
    }
    [[nodiscard]] bool set() const { return m_set; }

private:
    fs::path m_path;
    long m_flags;
    bool m_set;
};

// Makes `folder` owned by root with `mode`, holding root's file `file`.
void make_roots_folder(fs::path const& folder, fs::perms mode, std::string const& file)
{
    ASSERT_TRUE(core::create_folders(folder));
    ASSERT_TRUE(core::write_file_bytes(folder / file, "root's"));
    ASSERT_EQ(::lchown((folder / file).c_str(), 0, 0), 0);
    ASSERT_EQ(::lchown(folder.c_str(), 0, 0), 0);
    fs::permissions(folder, mode);
}

} // namespace

// A delete across disks by the player of an instance holding what the player may not remove (a folder a server run
// once with sudo made, root's file in a shared sticky folder, a file marked immutable or append-only) answered
// success with a whole backup, but the source stayed as `instances/.<id>.removing-*` after every start, each start
// logging "not removed": space hidden for good. The listing before the copy finds it, and the delete is refused
// before anything changes, naming it.
TEST_F(BackupMove, WhatThePlayerMayNotRemoveRefusesADeleteAcrossDisksNamingIt)
{
    enum class Hold : std::uint8_t { RootsFolder, RootsFileInASharedFolder, ImmutableFile, AppendOnlyFile };
    struct Case {
        char const* name;
        Hold hold;
        char const* named; // Under the instance.
    };
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root makes root's folders and marks files";
    place_backups(Disk::Other);
    if (IsSkipped())
        return;
    auto const empty = m_temp.path() / "given-already";
    ASSERT_TRUE(core::create_folders(empty));
    for (auto const& [name, hold, named] : {
             Case { "root's folder", Hold::RootsFolder, "server" },
             Case { "root's file in a sticky folder", Hold::RootsFileInASharedFolder, "shared/session.lock" },
             Case { "an immutable file", Hold::ImmutableFile, "saves/level.dat" },
             Case { "an append-only file", Hold::AppendOnlyFile, "saves/level.dat" },
         }) {
        SCOPED_TRACE(name);
        auto const source = instance("held");
        fs::remove_all(source);
        m_unlisted = 0;
        ASSERT_TRUE(make_saves(source, { "level.dat" }));
        // Everything is the player's first; what the case holds is made after.
        ASSERT_TRUE(run_as_player(m_temp.path(), [] { }));
        std::optional<Marked> marked;
        switch (hold) {
        case Hold::RootsFolder:
            make_roots_folder(source / "server", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                  | fs::perms::others_read | fs::perms::others_exec,
                              "world.dat");
            break;
        case Hold::RootsFileInASharedFolder:
            make_roots_folder(source / "shared", fs::perms::all | fs::perms::sticky_bit, "session.lock");
            break;
        case Hold::ImmutableFile:
        case Hold::AppendOnlyFile:
            marked.emplace(source / "saves/level.dat", hold == Hold::ImmutableFile ? FS_IMMUTABLE_FL : FS_APPEND_FL);
            if (!marked->set()) {
                GTEST_LOG_(INFO) << "this disk keeps no marks: " << name << " left out";
                continue;
            }
            break;
        }
        ASSERT_FALSE(HasFatalFailure());
        auto const before = tree_of(source);

        std::optional<Result<fs::path>> moved;
        auto const unlist = counted_unlist();
        ASSERT_TRUE(run_as_player(empty, [&] {
            moved = core::move_to_backup_folder(m_layout, source, wanted("held-1"), unlist);
        }));
        ASSERT_FALSE(*moved);
        EXPECT_EQ(moved->error().os_error(), core::BackupMoveErrc::NotRemovable) << moved->error().message();
        EXPECT_EQ(moved->error().path(), source / named);
        expect_source_kept(source, before);
        orvane::testing::expect_no_move_records(m_layout);
    }
}

// Something the listing could not see coming (another program marked a file immutable after it looked): the source
// stayed behind its whole backup under its `.removing` name while the delete answered success. The answer names the
// entry that could not go; the thing stays unlisted with its backup, and a start removes the rest once it can.
TEST_F(BackupMove, WhatCannotGoAfterTheUnlistingIsNamedAndAStartRemovesItLater)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root marks files";
    place_backups(Disk::Other);
    if (IsSkipped())
        return;
    auto const source = instance("held");
    ASSERT_TRUE(make_saves(source, { "level.dat", "region.mca" }));
    auto const before = tree_of(source);
    std::optional<Marked> marked;
    core::BackupMoveSeams seams;
    seams.committed = [&] {
        marked.emplace(the_name_starting(m_layout.instances_dir(), ".held.removing-") / "saves/level.dat",
                       FS_IMMUTABLE_FL);
    };

    auto const moved = core::move_to_backup_folder(m_layout, source, wanted("held-1"), counted_unlist(), seams);
    ASSERT_TRUE(marked);
    if (!marked->set())
        GTEST_SKIP() << "this disk keeps no marks";
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().os_error(), std::errc::operation_not_permitted) << moved.error().message();
    EXPECT_EQ(moved.error().path().filename(), "level.dat");
    EXPECT_TRUE(moved.error().path().parent_path().parent_path().filename().string().starts_with(".held.removing-"))
        << moved.error().path();
    EXPECT_EQ(m_unlisted, 1);
    EXPECT_EQ(tree_of(wanted("held-1")), before);

    marked.reset();
    core::finish_backup_moves(m_layout, { m_layout.instances_dir(), [](std::string_view) -> Result<bool> {
                                             return false;
                                         } });
    EXPECT_TRUE(names_in(m_layout.instances_dir()).empty());
    EXPECT_EQ(tree_of(wanted("held-1")), before);
    orvane::testing::expect_no_move_records(m_layout);
}
