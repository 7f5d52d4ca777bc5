/*
 * Runs the garden and game commands through a real dispatcher over a temporary data folder, with
 * JSON arguments going in and typed answers or errors coming back. Garden tests check each answer
 * against the save file on disk, since a load or an edit works from that file and a refused one
 * must leave it as it was. Game tests plant shell scripts beside a pretend launcher program and
 * start them as real processes. The fixture keeps the pids of started games, because they would
 * otherwise outlive the test.
 */
#include "commands/voxmere/voxmere_commands.hpp"
#include "command_calls.hpp"
#include "file_text.hpp"
#include "recording_responder.hpp"
#include "recording_sink.hpp"
#include "state_fixture.hpp"

#include <orvane/core/unique_fd.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace orvane;
using namespace orvane::launcher;
using orvane::testing::file_text;
using orvane::testing::write_text;
namespace fs = std::filesystem;

namespace {

// Adds up the stack heights, so a change in the generated terrain that alters the number of blocks
// shows up as one wrong total.
std::size_t block_count(World const& world)
{
    std::size_t total = 0;
    for (auto const& stack : world.columns)
        total += stack.size();
    return total;
}

// What a planted save holds: its bytes, or its kind when it is a folder or a link.
std::string save_content(fs::path const& save)
{
    // symlink_status looks at the entry itself; status would follow a planted link and report the
    // good file behind it.
    auto const status = fs::symlink_status(save);
    if (status.type() == fs::file_type::regular)
        return file_text(save);
    // Anything that is neither a file nor a folder is taken for a link, and read_symlink throws if
    // it is not one, so a save must be planted before this is called.
    return status.type() == fs::file_type::directory ? "folder" : "link to " + fs::read_symlink(save).string();
}

// Blocks until the process has ended, without reaping it: that stays the launcher's job.
void wait_until_ended(int pid, core::UniqueFd const& pidfd)
{
    // A failed ASSERT returns from this helper only; the calling test goes on with its next line.
    ASSERT_TRUE(pidfd.valid()) << "no pidfd for " << pid;
    // A pidfd becomes readable when its process ends. The timeout of -1 waits without limit, and
    // the result 1 means the single descriptor is ready.
    pollfd ended { pidfd.get(), POLLIN, 0 };
    ASSERT_EQ(::poll(&ended, 1, -1), 1);
}

// Member order matters here: the emitter refers to the sink and the dispatcher is given the
// runtime and the emitter, so each is declared after what it uses and destroyed before it.
class VoxmereCommands : public launcher::testing::StateFixture, public launcher::testing::CommandCalls {
    CommandDispatcher& command_dispatcher() override { return dispatcher; }

protected:
    void SetUp() override
    {
        state = build();
        ASSERT_TRUE(state);
        fs::create_directories(launcher_folder);
        // The callback reads own_program at the time of the call, so a test can change or reset it
        // after the commands are registered.
        register_voxmere_commands(dispatcher, state, [this]() -> std::optional<fs::path> { return own_program; });
    }

    void TearDown() override
    {
        // The scripts sleep for 1000 seconds, so any game still running is ended here.
        for (auto const pid : started)
            ::kill(pid, SIGKILL);
    }

    fs::path save() const { return layout().root / "voxmere-garden.json"; }

    std::string edit_arguments(std::uint64_t x, std::uint64_t z, std::string_view edit) const
    {
        // The edit goes in as raw JSON, not as a quoted string: 0, 0 and {"kind":"remove"} give
        // {"x":0,"z":0,"edit":{"kind":"remove"}}.
        return fmt::format(R"({{"x":{},"z":{},"edit":{}}})", x, z, edit);
    }

    // A game that sleeps until the test ends it.
    void install_game(std::string_view name, fs::perms perms = fs::perms::owner_all)
    {
        // With exec the shell becomes the sleep process, so the pid the launcher reports is the
        // whole game and killing it leaves no child behind.
        write_text(launcher_folder / name, "#!/bin/sh\nexec sleep 1000\n");
        fs::permissions(launcher_folder / name, perms);
    }

    std::uint32_t play(std::string_view edition)
    {
        auto const pid = resolved<std::uint32_t>("voxmere_play", fmt::format(R"({{"edition":"{}"}})", edition));
        // Recorded as soon as the game has started, so that TearDown ends it even when a later
        // check fails.
        started.push_back(static_cast<int>(pid));
        return pid;
    }

    launcher::testing::NullSink sink;
    EventEmitter events { sink };
    // Enough workers for every edit of the concurrency test to run at once.
    core::TaskRuntime command_runtime { core::RuntimeOptions { .worker_threads = 8 } };
    CommandDispatcher dispatcher { command_runtime, events };
    std::shared_ptr<AppState> state;
    fs::path launcher_folder = m_dir.path() / "launcher";
    // No test creates this program; only the folder it names matters, as the games are looked for
    // beside it.
    std::optional<fs::path> own_program = launcher_folder / "orvane-launcher";
    std::vector<int> started;
};

} // namespace

TEST_F(VoxmereCommands, FirstEditWritesTheSeededGardenCompactly)
{
    auto const loaded = resolved<Garden>("voxmere_load", "{}");
    EXPECT_EQ(loaded.side, 17u);
    EXPECT_EQ(loaded.max_height, 10u);
    EXPECT_EQ(loaded.world, vx_world::generate_garden(6173));
    EXPECT_EQ(block_count(loaded.world), 809u);
    // Loading without a save generates the garden in memory and writes nothing; the first accepted
    // edit creates the file.
    EXPECT_FALSE(fs::exists(save()));

    auto const edited = resolved<Garden>("voxmere_edit", edit_arguments(8, 8, R"({"kind":"place","block":"clay"})"));
    // The 17 x 17 = 289 stacks lie in one array, and 8 * 17 + 8 = 144 is the middle one. The last
    // block of a stack is its top, where a placed block lands.
    auto const& centre = edited.world.columns[8 * 17 + 8];
    ASSERT_EQ(centre.size(), 7u);
    EXPECT_EQ(centre.back(), GardenBlock::Clay);
    EXPECT_EQ(edited.world.seed, 6173u);

    auto const stored = file_text(save());
    // Pins the order of the fields as well as the values. The first stack holds a single sand
    // block, which other tests build on.
    EXPECT_TRUE(stored.starts_with(R"({"version":1,"seed":6173,"columns":[["sand"],)")) << stored.substr(0, 80);
    EXPECT_EQ(stored.find_first_of(" \n\t"), std::string::npos);
    // A save that fails to parse becomes an empty World here, so it fails the comparison instead
    // of ending the test.
    EXPECT_EQ(json::from_json<World>(stored).value_or(World {}), edited.world);
    EXPECT_TRUE(fs::is_regular_file(layout().root / "voxmere-garden.lock"));
    EXPECT_EQ(resolved<Garden>("voxmere_load", "{}"), edited);
}

TEST_F(VoxmereCommands, RefusedEditsLeaveTheSaveAlone)
{
    struct Case {
        std::uint64_t x;
        std::uint64_t z;
        std::string_view edit;
        std::string_view message;
    };
    // With x 20 and z 0 the flat index would be 20, well inside the 289 stacks, so only a check of
    // x against the side of 17 refuses it. The stack at 0, 0 has one block, and removing it would
    // leave the tile bare.
    for (auto const& c : { Case { 20, 0, R"({"kind":"place","block":"moss"})", "Select a tile inside the garden." },
             Case { 0, 0, R"({"kind":"remove"})", "The foundation stays in place." } }) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(rejected("voxmere_edit", edit_arguments(c.x, c.z, c.edit)), command_error("voxmere_edit", c.message));
        EXPECT_FALSE(fs::exists(save())); // Not even the generated garden is written.
    }

    auto world = vx_world::generate_garden(6173);
    // Ten blocks is max_height, so one more must be refused. Index 5 is the tile x 5, z 0, which
    // shows that x runs along a row and z picks the row.
    world.columns[5].assign(10, GardenBlock::Slate);
    auto const stored = json::to_json(world);
    write_text(save(), stored);
    EXPECT_EQ(rejected("voxmere_edit", edit_arguments(5, 0, R"({"kind":"place","block":"moss"})")),
              command_error("voxmere_edit", "That stack has reached its height limit."));
    EXPECT_EQ(rejected("voxmere_edit", edit_arguments(20, 0, R"({"kind":"remove"})")).code, "voxmere_edit");
    // Compares the bytes, so even rewriting the same garden in another layout would fail.
    EXPECT_EQ(file_text(save()), stored);
}

TEST_F(VoxmereCommands, BadSavesAreReportedAndNeverOverwritten)
{
    auto const valid = json::to_json(vx_world::generate_garden(1));
    // Spaces after the JSON value do not change its meaning, so only the size differs between the
    // padded saves. The size asked for must not be below that of the valid text, or the
    // subtraction would wrap around.
    auto padded = [&](std::size_t size) { return valid + std::string(size - valid.size(), ' '); };
    auto with_version = vx_world::generate_garden(1);
    with_version.version = 2;
    auto short_world = vx_world::generate_garden(1);
    short_world.columns.pop_back();

    struct Case {
        std::string_view what;
        std::function<void()> plant;
        std::string message; // Empty: the save is read.
    };
    // 65536 bytes is the last size accepted and 65537 the first refused. In the unknown block
    // case, column 41 is the closing quote of "stone", counting from 1 at the opening brace.
    std::vector<Case> const cases {
        { "exactly the limit", [&] { write_text(save(), padded(65536)); }, "" },
        { "one byte over", [&] { write_text(save(), padded(65537)); }, "The garden save exceeds the supported size." },
        { "a folder", [&] { fs::create_directory(save()); }, "The garden save must be a regular file." },
        { "a link to a good save",
            [&] {
                write_text(m_dir.path() / "elsewhere.json", valid);
                fs::create_symlink(m_dir.path() / "elsewhere.json", save());
            },
            "The garden save must be a regular file." },
        { "another format", [&] { write_text(save(), json::to_json(with_version)); },
            "This save was written with a different world format." },
        { "288 stacks", [&] { write_text(save(), json::to_json(short_world)); },
            "The saved terrain has invalid dimensions." },
        { "an unknown block", [&] { write_text(save(), R"({"version":1,"seed":1,"columns":[["stone"]]})"); },
            "unknown variant `stone`, expected one of `slate`, `sand`, `moss`, `clay`, `bloom` at line 1 column 41" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all also clears the folder an earlier case planted, and for a link it removes the
        // link, not its target.
        fs::remove_all(save());
        c.plant();
        auto const before = save_content(save());
        if (c.message.empty()) {
            EXPECT_EQ(resolved<Garden>("voxmere_load", "{}").world, vx_world::generate_garden(1));
            continue;
        }
        auto const expected = command_error_msg("voxmere_save", "Voxmere save: " + c.message);
        auto const load = rejected("voxmere_load", "{}");
        EXPECT_EQ(load, expected) << load.message;
        // This edit would be accepted on a good garden, so the refusal can only come from the
        // save.
        auto const edit = rejected("voxmere_edit", edit_arguments(0, 0, R"({"kind":"place","block":"sand"})"));
        EXPECT_EQ(edit, expected) << edit.message;
        EXPECT_EQ(save_content(save()), before);
    }
    fs::remove_all(save());

    // The lock cannot be taken: nothing is read or written.
    fs::remove(layout().root / "voxmere-garden.lock");
    // A folder under the lock's name cannot be opened as a lock file. The save is gone by now, so
    // an edit that went ahead without the lock would create one, and the last check would catch
    // it.
    fs::create_directory(layout().root / "voxmere-garden.lock");
    auto const locked = rejected("voxmere_edit", edit_arguments(0, 0, R"({"kind":"place","block":"sand"})"));
    EXPECT_EQ(locked.code, "voxmere_save");
    EXPECT_TRUE(locked.message.starts_with("Voxmere save: ")) << locked.message;
    EXPECT_FALSE(fs::exists(save()));
}

// The lock file followed a link planted in its place, and an edit waited without end on another holder.
TEST_F(VoxmereCommands, AnEditRefusesALinkedLockAndGivesUpOnAHeldOne)
{
    auto const lock_file = layout().root / "voxmere-garden.lock";
    auto const target = m_dir.path() / "elsewhere";
    // The target is an ordinary file, so being a link is the only reason to refuse the lock.
    write_text(target, "");
    fs::create_symlink(target, lock_file);
    auto const linked = rejected("voxmere_edit", edit_arguments(0, 0, R"({"kind":"place","block":"sand"})"));
    EXPECT_EQ(linked, command_error_msg("voxmere_save", "Voxmere save: The garden lock must be a regular file."));
    fs::remove(lock_file);

    write_text(lock_file, "");
    core::UniqueFd const holder(::open(lock_file.c_str(), O_RDWR | O_CLOEXEC));
    // flock locks belong to the open file, not to the process, so this one also shuts out the
    // store call below, though both run in the same process.
    ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
    args::VoxmereEdit const edit { 0, 0, PlaceBlock { GardenBlock::Sand } };
    // Calls the store directly with a wait of zero, so it gives up at once on the held lock.
    auto const busy = voxmere_save_store(layout().root / "voxmere-garden.json", edit, std::chrono::milliseconds(0));
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error(), command_error_msg("voxmere_save", "Voxmere save: the garden is being edited elsewhere"));
    EXPECT_FALSE(fs::exists(save()));
}

TEST_F(VoxmereCommands, ConcurrentEditsAllLand)
{
    auto const answers = std::make_shared<launcher::testing::Answers>();
    auto const before = resolved<Garden>("voxmere_load", "{}").world.columns[0].size();
    // The limit is 10 blocks and eight edits are coming, so a taller starting stack would have
    // some refused for height.
    ASSERT_LE(before, 2u);
    constexpr std::size_t edits = 8;
    // All eight edits go to the same tile before any answer is awaited. If two read the same save
    // and both wrote it back, one block would be lost and the final height would fall short.
    for (std::size_t i = 0; i < edits; ++i) {
        auto const block = i % 2 == 0 ? "clay" : "bloom";
        ASSERT_TRUE(dispatcher.dispatch_command(launcher::testing::make_invoke(
            "voxmere_edit", edit_arguments(0, 0, fmt::format(R"({{"kind":"place","block":"{}"}})", block)), answers)));
    }
    for (auto const& answer : answers->wait_for(edits))
        EXPECT_TRUE(answer.resolved) << answer.json;

    EXPECT_EQ(resolved<Garden>("voxmere_load", "{}").world.columns[0].size(), before + edits);
    // Every temporary file was renamed into place.
    std::vector<std::string> garden_files;
    for (auto const& entry : fs::directory_iterator(layout().root))
        if (entry.path().filename().string().starts_with("voxmere-garden"))
            garden_files.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::ranges::sort(garden_files);
    EXPECT_EQ(garden_files, (std::vector<std::string> { "voxmere-garden.json", "voxmere-garden.lock" }));
}

TEST_F(VoxmereCommands, GamesAreFoundOnlyAsRegularFilesBesideTheLauncher)
{
    EXPECT_EQ(resolved<InstalledEditions>("voxmere_games", "{}"), (InstalledEditions { false, false }));
    EXPECT_EQ(rejected("voxmere_play", R"({"edition":"tarrow"})"),
              command_error("voxmere_missing", "This Voxmere edition is not installed."));

    install_game("voxmere");
    fs::create_directory(launcher_folder / "voxmere-nova");
    // The second flag is the prototype, whose program is voxmere; the first is tarrow, whose
    // program is voxmere-nova. A folder of that name does not count.
    EXPECT_EQ(resolved<InstalledEditions>("voxmere_games", "{}"), (InstalledEditions { false, true }));
    EXPECT_EQ(rejected("voxmere_play", R"({"edition":"tarrow"})").code, "voxmere_missing");

    fs::remove(launcher_folder / "voxmere-nova");
    // The link leads to a game that does count, so it is turned down for being a link.
    fs::create_symlink(launcher_folder / "voxmere", launcher_folder / "voxmere-nova");
    EXPECT_EQ(resolved<InstalledEditions>("voxmere_games", "{}"), (InstalledEditions { false, true }));

    // Where the launcher itself lies cannot be told: nothing counts as installed.
    own_program.reset();
    EXPECT_EQ(resolved<InstalledEditions>("voxmere_games", "{}"), (InstalledEditions { false, false }));
    EXPECT_EQ(rejected("voxmere_play", R"({"edition":"prototype"})").code, "voxmere_missing");
}

TEST_F(VoxmereCommands, EachEditionRunsOnceAndStartsAgainAfterItEnds)
{
    install_game("voxmere");
    install_game("voxmere-nova");

    auto const first = play("prototype");
    // Opened while the game runs, so it keeps referring to this process even if the pid is later
    // given to another.
    core::UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, first, 0)));
    EXPECT_EQ(rejected("voxmere_play", R"({"edition":"prototype"})"),
              command_error("voxmere_running", "This Voxmere edition is already open."));
    auto const tarrow = play("tarrow"); // The other edition is never in the way.
    EXPECT_NE(tarrow, first);
    EXPECT_EQ(rejected("voxmere_play", R"({"edition":"tarrow"})").code, "voxmere_running");

    ASSERT_EQ(::kill(static_cast<int>(first), SIGKILL), 0);
    // kill returns before the process has ended, so playing again without this wait could still
    // find the edition running.
    wait_until_ended(static_cast<int>(first), pidfd);
    auto const second = play("prototype");
    EXPECT_NE(second, first);
    // The new process holds the slot in its turn, just as the first one did.
    EXPECT_EQ(rejected("voxmere_play", R"({"edition":"prototype"})").code, "voxmere_running");
}

TEST_F(VoxmereCommands, AProgramThatCannotStartIsReportedAndKeepsTheSlot)
{
    install_game("voxmere");
    auto const running = play("prototype");
    core::UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, running, 0)));
    ASSERT_EQ(::kill(static_cast<int>(running), SIGKILL), 0);
    // The slot now belongs to a game that has ended, so the next refusal comes from the failed
    // start and not from a running edition.
    wait_until_ended(static_cast<int>(running), pidfd);

    // Present but not executable: found, then refused by the system.
    fs::permissions(launcher_folder / "voxmere", fs::perms::owner_read | fs::perms::owner_write);
    auto const refused = rejected("voxmere_play", R"({"edition":"prototype"})");
    EXPECT_EQ(refused.code, "voxmere_launch");
    // The first letter is left out so that either capitalisation matches.
    EXPECT_NE(refused.message.find("ermission denied"), std::string::npos) << refused.message;

    fs::permissions(launcher_folder / "voxmere", fs::perms::owner_all);
    // The refused start must not leave the edition marked as open: with the execute permission
    // back, the same command starts a new process.
    EXPECT_NE(play("prototype"), running);
}
