// Another file system mounted inside a tree (a shared mods folder bind-mounted into an instance, another disk) is
// not the tree's: no walk lists, sums, copies, packs or removes what it holds, and a delete refuses naming it.
#include "as_player.hpp"
#include "backup_move_fixture.hpp"
#include "other_disk.hpp"
#include "system_call_filter.hpp"
#include "temp_dir.hpp"

#include <orvane/core/backup_folder.hpp>
#include <orvane/core/disk_space.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/folder_copy.hpp>
#include <orvane/core/folder_walk.hpp>
#include <orvane/core/tree_listing.hpp>
#include <orvane/core/tree_removal.hpp>
#include <orvane/core/walk_errors.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/syscall.h>

using namespace orvane;
namespace fs = std::filesystem;
using orvane::testing::BackupMove;
using orvane::testing::OtherDisk;
using orvane::testing::tree_of;

namespace {

enum class Mounted : std::uint8_t { BindMountOfAFolder, Tmpfs };

char const* name_of(Mounted mounted)
{
    return mounted == Mounted::BindMountOfAFolder ? "a bind mount of a folder of the same disk" : "a tmpfs";
}

// A file system mounted at `mount_point` inside a tree, holding five mods: a folder `shared` of the test bind-mounted
// there (the same file system and device at another mount), or a tmpfs of its own.
class MountInside {
public:
    MountInside(Mounted mounted, fs::path const& shared, fs::path const& mount_point) : m_mount_point(mount_point)
    {
        if (mounted == Mounted::BindMountOfAFolder) {
            (void)core::create_folders(shared);
            m_disk = OtherDisk::bind(shared, mount_point);
            m_files = shared;
        } else {
            m_disk = OtherDisk::mount(mount_point, 1 << 20);
            m_files = mount_point;
        }
        for (auto const* mod : { "a.jar", "b.jar", "c.jar", "d.jar", "e.jar" })
            if (m_disk && !core::write_file_bytes(m_mount_point / mod, mod))
                m_disk.reset();
        if (m_disk)
            m_before = tree_of(m_files);
    }

    // Null where the test may not mount: it skips then.
    [[nodiscard]] bool made() const { return m_disk != nullptr; }

    // What the mounted file system holds is what it held when it was mounted and filled.
    void expect_whole() const
    {
        EXPECT_EQ(m_before.size(), 5U);
        EXPECT_EQ(tree_of(m_files), m_before) << "the mounted file system changed";
    }

private:
    fs::path m_mount_point;
    fs::path m_files; // Where its files are seen whatever becomes of the mount point: a bind mount's source.
    std::unique_ptr<OtherDisk> m_disk;
    std::map<std::string, std::string> m_before;
};

// Makes an instance's folder at `root` with a world and a config, and the empty folder "mods" for a mount.
void make_instance(fs::path const& root)
{
    ASSERT_TRUE(core::create_folders(root / "saves" / "world"));
    ASSERT_TRUE(core::write_file_bytes(root / "saves" / "world" / "level.dat", "level"));
    ASSERT_TRUE(core::write_file_bytes(root / "options.txt", "fov:90"));
    ASSERT_TRUE(core::create_folders(root / "mods"));
}

void expect_stopped_at(Status const& answer, fs::path const& mount_point)
{
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().os_error(), core::WalkErrc::OtherFileSystem) << answer.error().message();
    EXPECT_EQ(answer.error().path(), mount_point);
}

} // namespace

// The walks went wherever a folder led: a listing and a room sum took in the mounted files, a copy carried them, a
// removal emptied the shared folder for every other instance that used it (5 of 5 files), and an export or an
// instance copy packed another disk's files. A bind mount of the same disk shows the same device, so only the mount
// tells it: each walk stays on the mount of its root.
TEST(MountsInside, NoWalkListsCopiesOrRemovesWhatAFileSystemMountedInsideHolds)
{
    for (auto const mounted : { Mounted::BindMountOfAFolder, Mounted::Tmpfs }) {
        SCOPED_TRACE(name_of(mounted));
        orvane::testing::TempDir temp;
        auto const root = temp.path() / "instance";
        make_instance(root);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        MountInside const inside(mounted, temp.path() / "shared mods", root / "mods");
        if (!inside.made())
            GTEST_SKIP() << "no mount namespace of the test's own here";

        auto const listed = core::list_tree(root);
        ASSERT_TRUE(listed) << listed.error().message();
        std::vector<std::string> names;
        for (auto const& entry : *listed)
            names.push_back(entry.relative + (entry.mount_point ? " (mount)" : ""));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string> { "mods (mount)", "options.txt", "saves", "saves/world",
                                                     "saves/world/level.dat" }));
        auto const room = core::room_for_tree(root, 4096);
        ASSERT_TRUE(room) << room.error().message();
        EXPECT_EQ(room->entries, 6U); // The root and its five entries.

        std::vector<std::string> walked;
        expect_stopped_at(core::walk_folder(root,
                                            [&walked](core::WalkEntry const& entry) {
                                                walked.push_back(entry.relative.string());
                                                return Status {};
                                            }),
                          root / "mods");
        EXPECT_TRUE(walked.empty()) << "the walk visited before it found the mount: " << walked.front();
        auto const copied = core::copy_tree_as_it_is(root, temp.path() / "copy");
        expect_stopped_at(copied ? Status {} : fail(copied.error()), root / "mods");
        EXPECT_FALSE(fs::exists(temp.path() / "copy" / "mods" / "a.jar"));
        expect_stopped_at(core::copy_dir_recursive(root, temp.path() / "duplicate"), root / "mods");
        EXPECT_FALSE(fs::exists(temp.path() / "duplicate" / "mods" / "a.jar"));
        expect_stopped_at(core::remove_tree(root), root / "mods");
        expect_stopped_at(core::remove_tree(root / "mods"), root / "mods");
        inside.expect_whole();
    }
}

// A delete across disks of an instance holding a bind mount emptied the shared folder's source: its copy carried the
// mounted files into backups and the removal took them from where every other instance has them. On one disk the
// rename carried the mount into backups, where removing the backup would. Either way the delete is refused before
// anything changes, naming the mount point.
TEST_F(BackupMove, AFileSystemMountedInsideRefusesADeleteNamingIt)
{
    on_both_disks([&](orvane::testing::Disk) {
        for (auto const mounted : { Mounted::BindMountOfAFolder, Mounted::Tmpfs }) {
            // The launcher runs as the player, who did not make the mount.
            for (bool const as_player : { false, true }) {
                SCOPED_TRACE(::testing::Message() << name_of(mounted) << (as_player ? ", as the player" : ", as root"));
                auto const source = instance("shared");
                fs::remove_all(source);
                m_unlisted = 0;
                make_instance(source);
                ASSERT_FALSE(HasFatalFailure());
                MountInside const inside(mounted, m_temp.path() / "shared mods", source / "mods");
                if (!inside.made())
                    GTEST_SKIP() << "no mount namespace of the test's own here";
                auto const before = tree_of(source);

                std::optional<Result<fs::path>> moved;
                auto const unlist = counted_unlist();
                auto const move = [&] {
                    moved = core::move_to_backup_folder(m_layout, source, wanted("shared-1"), unlist);
                };
                if (as_player)
                    ASSERT_TRUE(orvane::testing::run_as_player(m_temp.path(), move));
                else
                    move();
                ASSERT_FALSE(*moved);
                EXPECT_EQ(moved->error().os_error(), core::WalkErrc::OtherFileSystem) << moved->error().message();
                EXPECT_EQ(moved->error().path(), source / "mods");
                expect_source_kept(source, before);
                orvane::testing::expect_no_move_records(m_layout);
                inside.expect_whole();
            }
        }
    });
}

// On a kernel whose statx reports no mount id, the walks told a mount by its device alone, and a bind mount of a
// folder of the same disk shows the same device: a listing took the shared folder's files for the tree's (and so a
// delete across disks copied and then emptied it). The walks' own mount test, behind the kernel's table of mounts
// that each walk of a thing asks first, takes the mount id from name_to_handle_at there.
TEST(MountsInside, AWalkTellsABindMountWhereStatxGivesNoMountId)
{
    orvane::testing::TempDir temp;
    auto const root = temp.path() / "instance";
    make_instance(root);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    MountInside const inside(Mounted::BindMountOfAFolder, temp.path() / "shared mods", root / "mods");
    if (!inside.made())
        GTEST_SKIP() << "no mount namespace of the test's own here";

    std::optional<Result<std::vector<core::TreeEntry>>> listed;
    // The C library answers a statx the kernel refuses from a plain stat, which has no mount id.
    ASSERT_TRUE(orvane::testing::run_with_refusals({ { SYS_statx, ENOSYS } }, [&] { listed = core::list_tree(root); }));
    ASSERT_TRUE(*listed) << (*listed).error().message();
    std::vector<std::string> names;
    for (auto const& entry : **listed)
        names.push_back(entry.relative + (entry.mount_point ? " (mount)" : ""));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "mods (mount)", "options.txt", "saves", "saves/world",
                                                 "saves/world/level.dat" }));
    inside.expect_whole();
}
