// What a delete answers when its move into the backups fails: the page words the code from its values, and no
// text names what the move had under way.
#include "commands/backup_move_failure.hpp"

#include "temp_dir.hpp"

#include <orvane/core/file_io.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

using namespace orvane;
using namespace orvane::launcher;
namespace fs = std::filesystem;

TEST(BackupMoveFailure, TextsNameTheBackupAndTheThingNotTheMoveUnderWay)
{
    struct Case {
        std::string_view text;
        std::string_view plain;
    };
    Case const cases[] = {
        { "i/o error at /d/backups/instances/.Too Big-20261215T184409.copying-51823b/saves/World 2/r.971.0.mca: "
          "No space left on device",
          "i/o error at /d/backups/instances/Too Big-20261215T184409/saves/World 2/r.971.0.mca: No space left on "
          "device" },
        { "i/o error at /d/instances/.foxtrot-9db8d9cb.deleting-a1B2c3: Permission denied",
          "i/o error at /d/instances/foxtrot-9db8d9cb: Permission denied" },
        { "i/o error at /d/servers/.s.removing-zzzzzz/world/level.dat: Input/output error",
          "i/o error at /d/servers/s/world/level.dat: Input/output error" },
        { "i/o error at /d/instances/a/instance.json.x7Qa2b.tmp: Read-only file system",
          "i/o error at /d/instances/a/instance.json: Read-only file system" },
        // Names that only look alike are the player's own and stay.
        { "i/o error at /d/instances/my.copying-notes/a.txt: x", "i/o error at /d/instances/my.copying-notes/a.txt: x" },
        { "i/o error at /d/x.copying-51823b/a: x", "i/o error at /d/x.copying-51823b/a: x" },
        { "i/o error at /d/instances/a/notes.tmp: x", "i/o error at /d/instances/a/notes.tmp: x" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(without_move_names(c.text), c.plain);
    }
}

TEST(BackupMoveFailure, AFullDiskSaysWhatTheThingNeedsAndWhatIsFree)
{
    orvane::testing::TempDir temp;
    auto const folder = temp.path() / "instances" / "too-big";
    fs::create_directories(folder / "saves" / "World 2");
    ASSERT_TRUE(core::write_file_bytes(folder / "saves" / "World 2" / "level.dat", std::string(3000, 'x')));
    ASSERT_TRUE(core::write_file_bytes(folder / "instance.json", std::string(1000, 'y')));
    auto const backups = temp.path() / "backups" / "instances";
    auto const full = core::CoreError::io(backups / ".Too Big-20261215T184409.copying-51823b" / "saves" / "World 2",
                                          std::make_error_code(std::errc::no_space_on_device));
    auto const probe = [&](fs::path const&) -> Result<std::uint64_t> { return 1234; };

    auto const answer = backup_move_failure(full, { "Too Big", folder, backups }, probe);
    EXPECT_EQ(answer.code, "backup_disk_full");
    using Values = std::map<std::string, std::string, std::less<>>;
    EXPECT_EQ(answer.values, (Values { { "name", "Too Big" }, { "backupFolder", backups.string() },
                                       { "neededBytes", "4000" }, { "freeBytes", "1234" } }));
    EXPECT_EQ(answer.message, "Too Big does not fit in " + backups.string() + ": it needs 1 MB, 0 MB free");
    EXPECT_EQ(answer.detail, "i/o error at " + (backups / "Too Big-20261215T184409" / "saves" / "World 2").string()
                                 + ": No space left on device");

    auto const denied = backup_move_failure(
        core::CoreError::io(backups / ".Too Big-20261215T184409.copying-51823b",
                            std::make_error_code(std::errc::permission_denied)),
        { "Too Big", folder, backups }, probe);
    EXPECT_EQ(denied.code, "backup_failed");
    EXPECT_EQ(denied.values, (Values { { "name", "Too Big" }, { "backupFolder", backups.string() } }));
    EXPECT_EQ(denied.detail, "i/o error at " + (backups / "Too Big-20261215T184409").string() + ": Permission denied");
}
