// A launcher killed in the middle of a server's deletion, with backups/ on the servers' disk or on another one. A
// kill during the copy used to keep a partial copy under a real backup's name, and one during the source's removal
// left the server listed with part of its files. The next start shows it listed with every file, or unlisted with
// exactly one whole copy under backups/servers, and nothing under way is left.
#include "backup_move_kill.hpp"
#include "other_disk.hpp"
#include "state_fixture.hpp"

#include "commands/servers/server_commands.hpp"

#include <orvane/core/file_io.hpp>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::launcher;
using orvane::testing::KillPoint;
using orvane::testing::MoveStep;
namespace fs = std::filesystem;

namespace {

class ServerDeleteKill : public launcher::testing::StateFixture { };

} // namespace

TEST_F(ServerDeleteKill, TheNextStartShowsTheServerWholeOrOneWholeBackup)
{
    // Made on this thread before any state: the children forked from here have the disk too.
    auto const disk = orvane::testing::OtherDisk::mount(m_dir.path() / "backups-disk", 4 << 20);
    struct Case {
        bool other_disk;
        KillPoint point;
        bool listed_after;
    };
    std::uint16_t port = 25600;
    for (auto const& [other_disk, point, listed_after] : {
             Case { false, { MoveStep::Recorded }, true },
             Case { false, { MoveStep::Parked }, true },
             Case { false, { MoveStep::Committed }, false },
             Case { true, { MoveStep::Parked }, true },
             Case { true, { MoveStep::FileCopied, 2 }, true },
             Case { true, { MoveStep::Named }, true },
             Case { true, { MoveStep::Marked }, true },
             Case { true, { MoveStep::Committed }, false },
             Case { true, { MoveStep::EntryRemoved, 2 }, false },
         }) {
        SCOPED_TRACE((other_disk ? "other disk, " : "same disk, ") + orvane::testing::describe(point));
        if (other_disk && !disk)
            GTEST_SKIP() << "no mount namespace of the test's own here";
        // Each case counts the backups of its own server only.
        ASSERT_TRUE(core::ensure_data_dirs(layout()));
        fs::remove_all(layout().backups_dir());
        if (disk)
            fs::remove_all(disk->path() / "servers");
        if (other_disk)
            fs::create_directory_symlink(disk->path(), layout().backups_dir());

        std::string id;
        {
            auto const state = build();
            ASSERT_TRUE(state);
            auto const created = server_create(*state, { "Doomed", "vanilla", "1.20.4", port++, std::nullopt });
            ASSERT_TRUE(created) << created.error().message;
            id = created->id;
        } // Gone before the child starts: no connection or folder lock of this process is carried into it.
        auto const home = layout().servers_dir() / id;
        ASSERT_TRUE(core::create_folders(home / "world/region"));
        ASSERT_TRUE(core::write_file_bytes(home / "world/level.dat", "level"));
        ASSERT_TRUE(core::write_file_bytes(home / "world/region/r.0.0.mca", std::string(40 << 10, 'r')));
        auto const before = orvane::testing::tree_of(home);

        auto const end = orvane::testing::run_in_child([&] {
            auto state = new_app_state(options());
            return state
                && server_delete(**state, args::ServerDelete { id }, orvane::testing::seams_killing_at(point))
                       .has_value();
        });
        ASSERT_EQ(end, orvane::testing::ChildEnd::Killed);

        auto const state = build(); // The next start, alone on the data folder, settles what the kill left.
        ASSERT_TRUE(state);
        bool const listed = state->db.get_server(id).has_value();
        EXPECT_EQ(listed, listed_after);
        orvane::testing::expect_whole_or_gone(listed, home, layout().backups_dir() / "servers", before);
        orvane::testing::expect_no_move_records(layout());
    }
}

// A start through a link to the data folder (`--data` through the link) after a delete was killed with the server
// set aside: its row spells the folder the first way, so the server was taken for an unlisted one and moved into
// backups, its row left without a folder. It keeps its folder now, and a delete through that spelling finds it.
TEST_F(ServerDeleteKill, AStartThroughALinkToTheDataFolderKeepsAListedServerWhole)
{
    ASSERT_TRUE(core::ensure_data_dirs(layout()));
    core::DataLayout const linked { m_dir.path() / "linked-data" };
    fs::create_directory_symlink(layout().root, linked.root);
    auto through_link = options();
    through_link.layout = linked;

    std::string id;
    {
        auto const state = build();
        ASSERT_TRUE(state);
        auto const created = server_create(*state, { "Kept", "vanilla", "1.20.4", 25700, std::nullopt });
        ASSERT_TRUE(created) << created.error().message;
        id = created->id;
    }
    auto const home = layout().servers_dir() / id;
    ASSERT_TRUE(core::create_folders(home / "world"));
    ASSERT_TRUE(core::write_file_bytes(home / "world/level.dat", "level"));
    auto const before = orvane::testing::tree_of(home);

    auto const end = orvane::testing::run_in_child([&] {
        auto state = new_app_state(options());
        auto const killing = orvane::testing::seams_killing_at({ MoveStep::Parked });
        return state && server_delete(**state, args::ServerDelete { id }, killing).has_value();
    });
    ASSERT_EQ(end, orvane::testing::ChildEnd::Killed);

    auto const state = build(through_link);
    ASSERT_TRUE(state);
    ASSERT_TRUE(state->db.get_server(id).has_value());
    orvane::testing::expect_whole_or_gone(true, home, layout().backups_dir() / "servers", before);
    orvane::testing::expect_no_move_records(layout());

    auto const deleted = server_delete(*state, args::ServerDelete { id });
    ASSERT_TRUE(deleted) << deleted.error().message;
    EXPECT_FALSE(fs::exists(home));
    EXPECT_EQ(orvane::testing::tree_of(fs::path(*deleted)), before);
}
