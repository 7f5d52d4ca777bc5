// The game's states, bindings and autosave, driven by a scripted input and clock over a temporary data folder.
#include <orvane/tarrow/game.hpp>

#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

namespace orvane::tarrow {
namespace {

using gamekit::Key;
using gamekit::MouseButton;

// Stands in for window, keyboard, mouse and clock. Tests set the public fields, the game reads
// them through the GameInput methods, and the one value flowing back is `captured`. Time moves
// only when a test changes `clock`, so runs are repeatable.
class ScriptedInput final : public GameInput {
public:
    // `held` lasts until a test changes it, while `pressed`, `clicked` and `scroll` are emptied by
    // GameTest::frame after one frame.
    std::set<Key> held;
    std::set<Key> pressed;
    std::set<MouseButton> clicked;
    // The middle of the 1280 x 720 window reported below.
    glm::vec2 mouse { 640, 360 };
    float scroll = 0;
    double clock = 0;
    bool captured = false;

    bool key_held(Key key) const override { return held.contains(key); }
    bool key_pressed(Key key) const override { return pressed.contains(key); }
    bool mouse_pressed(MouseButton button) const override { return clicked.contains(button); }
    glm::vec2 mouse_position() const override { return mouse; }
    float wheel() const override { return scroll; }
    glm::vec2 window_size() const override { return { 1280, 720 }; }
    double now() const override { return clock; }
    float frame_time() const override { return 0.05F; }
    void capture_cursor(bool grab) override { captured = grab; }
};

// Reads in binary mode, so the bytes come back unchanged for comparison. A file that cannot be
// opened gives an empty string.
std::string read_text(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test its own data folder and input, since GoogleTest constructs a new fixture per
// test. Tests call start() to load a game, frame() to advance it and saved() to see what reached
// the disk.
class GameTest : public ::testing::Test {
protected:
    orvane::testing::TempDir dir;
    ScriptedInput input;

    Game start()
    {
        auto opened = open_game(dir.path(), 4242);
        // ASSERT cannot be used in a function that returns a value, so the message is only
        // recorded here. The std::get below then throws and ends the test.
        if (auto const* fatal = std::get_if<std::string>(&opened))
            ADD_FAILURE() << *fatal;
        auto game = std::move(std::get<Game>(opened));
        // Loading is done in steps; the loop runs until load_step reports that it has finished.
        // The clock stands still meanwhile.
        while (!load_step(game, input.clock)) { }
        return game;
    }

    // One frame with these presses; the clock moves on by 0.05 seconds afterwards.
    void frame(Game& game, std::set<Key> keys = {}, std::set<MouseButton> buttons = {})
    {
        input.pressed = std::move(keys);
        input.clicked = std::move(buttons);
        play_frame(game, input);
        input.pressed.clear();
        input.clicked.clear();
        input.scroll = 0;
        // Matches frame_time(). Because the clock moves after play_frame, whatever happened in the
        // frame is stamped input.clock - 0.05 once this returns.
        input.clock += 0.05;
    }

    // Reads the file back from disk instead of looking at the game's memory. If either the outer
    // or the inner value is missing, the test is marked failed but goes on with an empty SaveFile.
    SaveFile saved()
    {
        auto loaded = load_world_file(dir.path() / "world.json");
        EXPECT_TRUE(loaded.has_value() && loaded->has_value());
        return loaded && *loaded ? **loaded : SaveFile {};
    }
};

TEST_F(GameTest, FirstStartSavesANewWorldAtTheSpawnInTheFirstFrame)
{
    auto game = start();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "world.lock"));
    EXPECT_EQ(game.player.position, find_spawn(game.world));
    EXPECT_EQ(screen_of(game), GameScreen::Released);
    // Opening and loading take the lock but write no save; the first frame does that.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "world.json"));
    frame(game);
    auto const save = saved();
    EXPECT_EQ(save.seed, 4242U);
    EXPECT_EQ(save.player[1], game.player.position.y);
}

TEST_F(GameTest, StatesFollowClicksKeysAndDeath)
{
    auto game = start();
    frame(game, {}, { MouseButton::Left });
    EXPECT_EQ(screen_of(game), GameScreen::Playing);
    EXPECT_TRUE(input.captured);

    frame(game, { Key::E });
    EXPECT_EQ(screen_of(game), GameScreen::InventoryPanel);
    EXPECT_FALSE(input.captured);
    // Survival stands still behind the panel.
    game.player.food = 0;
    // Thirty blocks up and without food, the player would fall or starve if the simulation ran.
    // 200 frames are ten seconds of game time.
    game.player.position.y += 30;
    auto const before = game.player;
    for (int i = 0; i < 200; ++i)
        frame(game);
    EXPECT_EQ(game.player.position, before.position);
    EXPECT_EQ(game.player.health, 20);
    // Puts the player back before the panel closes, or the fall would begin with the next playing
    // frame.
    game.player.position.y -= 30;
    game.player.food = 20;

    // Escape steps back one level at a time: first from the panel to playing, then from playing to
    // the released cursor.
    frame(game, { Key::Escape });
    EXPECT_EQ(screen_of(game), GameScreen::Playing);
    frame(game, { Key::Escape });
    EXPECT_EQ(screen_of(game), GameScreen::Released);
    EXPECT_FALSE(input.captured);
    frame(game, {}, { MouseButton::Left });

    game.player.health = 0;
    // Death must win over an open panel. After Space the screen is Playing, so the panel must not
    // come back either.
    game.inventory_open = true;
    frame(game);
    EXPECT_EQ(screen_of(game), GameScreen::Dead);
    EXPECT_FALSE(input.captured);
    frame(game, { Key::Space });
    EXPECT_EQ(screen_of(game), GameScreen::Playing);
    EXPECT_EQ(game.player.health, 20);
    // Still the full second: the frame that revives the player takes nothing off the timer,
    // otherwise it would read 0.95.
    EXPECT_FLOAT_EQ(game.player.invulnerable_timer, 1.0F);
    EXPECT_EQ(game.status_text, "Back on your feet.");

    // Moves away first, so that the return to the spawn can be seen.
    game.player.position.x += 5;
    frame(game, { Key::R });
    EXPECT_EQ(game.player.position, find_spawn(game.world));
    EXPECT_EQ(game.status_text, "Respawned");

    frame(game, { Key::F });
    EXPECT_TRUE(game.player.flying);
    EXPECT_EQ(game.status_text, "Creative flight on");
}

TEST_F(GameTest, HotbarKeysAndWheel)
{
    auto game = start();
    frame(game, {}, { MouseButton::Left });
    // With two digits pressed in one frame the higher slot wins: Digit7 selects index 6.
    frame(game, { Key::Digit3, Key::Digit7 });
    EXPECT_EQ(game.selected_slot, 6U);
    game.selected_slot = 0;
    // Nine slots that wrap around: scrolling up from 0 leads to 8, and down from 8 back to 0.
    input.scroll = 1;
    frame(game);
    EXPECT_EQ(game.selected_slot, 8U);
    input.scroll = -1;
    frame(game);
    EXPECT_EQ(game.selected_slot, 0U);
}

TEST_F(GameTest, BreakingPlacingAndEatingAreSavedInTheirFrame)
{
    auto game = start();
    frame(game, {}, { MouseButton::Left });
    game.player.pitch = -1.55F; // Straight down at the ground under the spawn.
    // Casts the same ray beforehand to learn which cell the click will hit. Its block has to be
    // read now, as it is Air after the frame.
    auto const below = raycast_block(game.world, eye_of(game.player), look_direction(game.player), reach);
    ASSERT_TRUE(below.has_value());
    auto const ground = block_at(game.world, below->hit.x, below->hit.y, below->hit.z);
    frame(game, {}, { MouseButton::Left });
    EXPECT_EQ(block_at(game.world, below->hit.x, below->hit.y, below->hit.z), blocks::air);
    // rfind with position 0 tests for a prefix; the rest of the text depends on the block picked
    // up.
    EXPECT_EQ(game.status_text.rfind("Picked up ", 0), 0U) << game.status_text;
    auto save = saved();
    EXPECT_TRUE(std::find(save.edits.begin(), save.edits.end(),
                          EditRecord { below->hit.x, below->hit.y, below->hit.z, blocks::air })
                != save.edits.end());
    // Compared with the drop and not with the ground itself, since Grass, for one, gives Dirt.
    EXPECT_EQ(save.inventory.front().item, block_drops(ground, below->hit).front());

    // Placing into the cell the player stands in is refused; the selected block stays.
    game.inventory[0] = { blocks::planks, 2 };
    // Centres the player over the hole just dug, with the feet level with its upper edge.
    game.player.position = glm::vec3(below->hit.x + 0.5F, static_cast<float>(below->hit.y) + 1, below->hit.z + 0.5F);
    frame(game, {}, { MouseButton::Right });
    EXPECT_EQ(game.status_text, "You are in the way.");
    EXPECT_EQ(game.inventory[0].count, 2);

    game.inventory[1] = { items::apple, 1 };
    game.selected_slot = 1;
    game.player.food = 19.95F; // The frame's own step uses a little food before the apple is tried.
    frame(game, {}, { MouseButton::Right });
    EXPECT_EQ(game.status_text, "Not hungry right now.");
    // 17 + 4 would be 21, so this also shows that food stops at 20.
    game.player.food = 17.0F;
    frame(game, {}, { MouseButton::Right });
    EXPECT_EQ(game.status_text, "Ate an apple (+4 food).");
    EXPECT_FLOAT_EQ(game.player.food, 20.0F);
    // The last apple resets the slot, which is why the next click reports an empty one.
    EXPECT_EQ(game.inventory[1], Slot {});
    frame(game, {}, { MouseButton::Right });
    EXPECT_EQ(game.status_text, "Empty slot - break blocks or press E to craft.");
}

TEST_F(GameTest, CraftingClicksTheButtonUnderTheMouse)
{
    auto game = start();
    game.inventory = {};
    game.inventory[4] = { blocks::wood, 1 };
    // E opens the panel straight from the released state, without a click first.
    frame(game, { Key::E });
    // The button covers x 756 to 1000 and y 266 to 314 in this window, and the next one starts at
    // y 322.
    input.mouse = { 800, 290 }; // The first recipe's button.
    frame(game, {}, { MouseButton::Left });
    EXPECT_EQ(game.status_text, "Crafted 4 x Planks");
    EXPECT_EQ(game.inventory[0], (Slot { blocks::planks, 4 }));
    EXPECT_EQ(saved().inventory, (std::vector<StackRecord> { { blocks::planks, 4 } }));
    frame(game, {}, { MouseButton::Left });
    EXPECT_EQ(game.status_text, "Not enough materials, or no room.");
    // Cleared so that an unchanged text proves the click did nothing.
    game.status_text.clear();
    input.mouse = { 800, 318 }; // Between two buttons.
    frame(game, {}, { MouseButton::Left });
    EXPECT_EQ(game.status_text, "");
}

TEST_F(GameTest, AFailedSaveIsShownAndRetriedTwoSecondsLater)
{
    auto game = start();
    frame(game);
    // A folder in the way of the save's rename.
    std::filesystem::remove(dir.path() / "world.json");
    std::filesystem::create_directory(dir.path() / "world.json");
    // Asks for a save in the next frame, which then runs into the folder.
    game.save_pending = true;
    frame(game);
    EXPECT_FALSE(game.save_error.empty());
    // The clock as the failing frame saw it, before frame() moved it on.
    double const failed_at = input.clock - 0.05;
    std::filesystem::remove(dir.path() / "world.json");
    // The obstacle is already gone, so the missing file shows that the retry waits. Stopping at
    // 1.95 and 2.05 leaves a margin around two seconds for rounding in the summed clock.
    while (input.clock < failed_at + 1.95)
        frame(game);
    EXPECT_FALSE(game.save_error.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "world.json"));
    while (input.clock < failed_at + 2.05)
        frame(game);
    EXPECT_TRUE(game.save_error.empty());
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "world.json"));

    // Without changes the position is saved every eight seconds.
    auto const last = game.last_save_time;
    // The loop's last frame runs at or before eight seconds and must not save; the frame after it
    // is the first one past the limit.
    while (input.clock <= last + 8.0)
        frame(game);
    EXPECT_EQ(game.last_save_time, last);
    frame(game);
    EXPECT_GT(game.last_save_time, last + 8.0);
}

TEST_F(GameTest, ASecondCopyAndACorruptSaveAreFatal)
{
    auto game = start();
    // `game` has to stay alive although it is not used again: it holds the lock that makes this
    // second open fail.
    auto second = open_game(dir.path(), 1, std::chrono::milliseconds(0));
    ASSERT_TRUE(std::holds_alternative<std::string>(second));
    EXPECT_EQ(std::get<std::string>(second).rfind("Could not open the local world: Could not lock the world", 0), 0U)
        << std::get<std::string>(second);

    orvane::testing::TempDir other;
    // The temporary stream closes at the end of this statement, so the cut-off JSON is on disk
    // before open_game reads it.
    std::ofstream(other.path() / "world.json") << "{\"version\":1,";
    auto corrupt = open_game(other.path(), 1);
    ASSERT_TRUE(std::holds_alternative<std::string>(corrupt));
    EXPECT_EQ(std::get<std::string>(corrupt).rfind("Could not read world.json: ", 0), 0U);
    // A save that cannot be read must be left as it was, not replaced by a new world.
    EXPECT_EQ(read_text(other.path() / "world.json"), "{\"version\":1,");
}

TEST_F(GameTest, ASavedPositionInsideABlockFallsBackToTheSpawn)
{
    {
        // The inner scope ends this game and frees its lock; otherwise start() could not open the
        // folder again.
        auto game = start();
        frame(game);
    }
    auto save = saved();
    auto const spawn = save.player;
    // Bury the saved feet in Stone.
    auto const x = static_cast<std::int32_t>(std::floor(spawn[0]));
    auto const y = static_cast<std::int32_t>(std::floor(spawn[1]));
    auto const z = static_cast<std::int32_t>(std::floor(spawn[2]));
    // The small shift makes the saved position differ from the spawn, so a fallback can be told
    // from a normal load.
    save.player = { spawn[0] + 0.1F, spawn[1], spawn[2] };
    save.edits.push_back(EditRecord { x, y, z, blocks::stone });
    ASSERT_TRUE(save_world_file(dir.path() / "world.json", save).has_value());
    auto game = start();
    // Searched again in the loaded world, as the added Stone may move the spawn.
    EXPECT_EQ(game.player.position, find_spawn(game.world));
    EXPECT_NE(game.player.position.x, spawn[0] + 0.1F);
}

TEST_F(GameTest, TheFogRendererTogglesOnlyWhenItsMaterialExists)
{
    struct Case {
        bool fog_available;
        std::size_t pack_loaded;
        std::string notice;
        std::vector<std::string> toggles;
    };
    // The missing fog shader takes precedence over the texture count in the notice, and no loaded
    // textures means no notice.
    std::vector<Case> const cases {
        { true, 0, "", { "Flat sky: solid colour, no fog.", "Tarrow renderer: fog, gradient sky, clouds." } },
        { true, 5, "Resource pack: 5/12 textures loaded.", { "Flat sky: solid colour, no fog." } },
        { false, 5, "Fog shader unavailable: using the flat sky.",
          { "Flat sky: solid colour, no fog.", "Flat sky: solid colour, no fog." } },
    };
    auto game = start();
    frame(game, {}, { MouseButton::Left });
    for (auto const& c : cases) {
        // One game serves all cases; this call sets the fog state anew, whatever the last toggle
        // left.
        start_sky_and_notice(game, c.fog_available, c.pack_loaded, input.clock);
        EXPECT_EQ(game.notice_text, c.notice);
        EXPECT_EQ(game.fog_enabled, c.fog_available);
        for (auto const& toggle : c.toggles) {
            frame(game, { Key::F6 });
            EXPECT_EQ(game.status_text, toggle);
            EXPECT_FALSE(game.fog_enabled && !c.fog_available);
        }
    }
}

TEST(GameSeed, ComesFromTheClock)
{
    using namespace std::chrono;
    // Has a 1 in both 32-bit halves. Cutting it to the low half would give 1, so the expected
    // value shows that the upper half counts as well.
    EXPECT_EQ(seed_from_clock(system_clock::time_point(nanoseconds(0x1'0000'0001))), 0x9E37'79B8U);
    // A time before the clock's epoch is negative and must still give a fixed seed.
    EXPECT_EQ(seed_from_clock(system_clock::time_point(nanoseconds(-5))), 6173U);
}

} // namespace
} // namespace orvane::tarrow
