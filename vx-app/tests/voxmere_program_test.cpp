// The real program on a headless X server: a temporary data folder, keys and clicks from xdotool, the save file
// read back after each edit, and screenshots of the window in the test's output folder.
#include "voxel_save.hpp"

#include "child_process.hpp"
#include "temp_dir.hpp"

#include <orvane/core/process.hpp>
#include <orvane/core/unique_fd.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace orvane;
using vx_world::Voxels;
namespace fs = std::filesystem;

namespace {

// A helper that hangs (a window that never shows, a focus never given) is stopped after this, as a failure.
constexpr auto helper_limit = std::chrono::seconds(60);

// Runs one helper step (xdotool, import) to its end; it must succeed.
void step(std::vector<std::string> argv)
{
    auto const what = argv.at(0) + " " + argv.at(1);
    EXPECT_EQ(orvane::testing::ChildProcess::start(std::move(argv)).wait(helper_limit), 0) << what;
}

// The id of the visible window with exactly this title; empty when none showed within the limit.
std::string find_window(std::string const& title)
{
    std::istringstream found(orvane::testing::run_tool(
        { ORVANE_XDOTOOL, "search", "--sync", "--onlyvisible", "--name", "^" + title + "$" }, helper_limit));
    std::string window;
    found >> window;
    return window;
}

void xdotool(std::vector<std::string> args)
{
    args.insert(args.begin(), ORVANE_XDOTOOL);
    step(std::move(args));
}

// For the eye only: what the window shows at this step.
void screenshot(std::string const& window, std::string const& name)
{
    auto const path = fs::path(ORVANE_SCREENSHOT_DIR) / (name + ".png");
    step({ ORVANE_IMPORT, "-window", window, path.string() });
    std::cout << "screenshot: " << path.string() << '\n';
}

// How many cells of the save differ from the default garden; nothing while there is no readable file.
std::optional<std::size_t> edits_on_disk(fs::path const& save)
{
    if (!fs::is_regular_file(save))
        return std::nullopt;
    auto const grid = voxmere::load_voxels(save);
    if (!grid)
        return std::nullopt;
    auto const garden = vx_world::fill_garden_grid();
    std::size_t changed = 0;
    for (std::size_t i = 0; i < garden.blocks.size(); ++i)
        changed += garden.blocks[i] != grid->blocks[i] ? 1 : 0;
    return changed;
}

// The game saves within the frame of the key; this only bounds a hung program.
std::size_t wait_for_edits(fs::path const& save, std::size_t count)
{
    auto const give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up) {
        if (auto const now = edits_on_disk(save); now && *now >= count)
            return *now;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return edits_on_disk(save).value_or(0);
}

// Where the pointer is ("x:.. y:.. screen:.. window:..").
std::string pointer_location()
{
    return orvane::testing::run_tool({ ORVANE_XDOTOOL, "getmouselocation" }, helper_limit);
}

// Waits until the pointer is no longer at `before`. The game moves it when it grabs the mouse (to the window's
// middle) and when it lets it go (back where it was): the sign that a click or Escape was taken, however slowly
// frames come. False after the limit.
bool pointer_moved_from(std::string const& before)
{
    auto const give_up = std::chrono::steady_clock::now() + helper_limit;
    while (std::chrono::steady_clock::now() < give_up) {
        if (pointer_location() != before)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Waits until the window shows the same picture three looks in a row (each look is a screenshot's digest): the
// view has stopped turning and the player stopped falling. False after the limit.
bool picture_settles(std::string const& window)
{
    auto const give_up = std::chrono::steady_clock::now() + helper_limit;
    std::string last;
    int unchanged = 0;
    while (std::chrono::steady_clock::now() < give_up) {
        auto const picture =
            orvane::testing::run_tool({ ORVANE_IMPORT, "-window", window, "-format", "%#\\n", "info:" }, helper_limit);
        unchanged = !picture.empty() && picture == last ? unchanged + 1 : 0;
        if (unchanged == 2)
            return true;
        last = picture;
    }
    return false;
}

enum class View { Paused, Playing };

// Whether the window shows `view` now. Playing, the game writes its keys along the window's foot in white; paused,
// it dims the whole window, so nothing there is brighter than about half.
bool shows(std::string const& window, View view)
{
    // The foot's key line on the 1024x640 window: from x 20, the 22 rows above 12 from the bottom.
    auto const brightest = orvane::testing::run_tool(
        { ORVANE_IMPORT, "-window", window, "-crop", "400x22+20+606", "-colorspace", "Gray", "-format", "%[fx:maxima]\\n",
          "info:" },
        helper_limit);
    if (brightest.empty())
        return false;
    return (std::strtod(brightest.c_str(), nullptr) > 0.9) == (view == View::Playing);
}

// Waits until the window shows `view`: a frame of the state a key put the game in has been drawn, however slowly
// frames come. False after the limit.
bool comes_to_show(std::string const& window, View view)
{
    auto const give_up = std::chrono::steady_clock::now() + helper_limit;
    while (std::chrono::steady_clock::now() < give_up) {
        if (shows(window, view))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Lets a few frames go by after input whose effect shows only on screen.
void let_frames_pass()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
}

// The ends of the game's saves in a folder: each writes a temporary file there, then moves it in place or, when
// that fails, removes it. A failed save leaves nothing else to see, and on a loaded machine it may end long after
// its key.
class SaveAttempts {
public:
    explicit SaveAttempts(fs::path const& folder) : m_fd(::inotify_init1(IN_CLOEXEC))
    {
        if (m_fd.valid())
            ::inotify_add_watch(m_fd.get(), folder.c_str(), IN_DELETE | IN_MOVED_FROM);
    }

    // Waits for the next save to end, whether or not it was put in place; false after the limit.
    bool next_ended(std::chrono::milliseconds limit)
    {
        auto const give_up = std::chrono::steady_clock::now() + limit;
        char buffer[4096];
        while (m_fd.valid()) {
            auto const left = std::chrono::ceil<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
            pollfd ready { m_fd.get(), POLLIN, 0 };
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                return false;
            auto const got = ::read(m_fd.get(), buffer, sizeof buffer);
            if (got <= 0)
                return false;
            // Each event is its header and then its name, padded with zero bytes.
            for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(got);) {
                inotify_event event {};
                std::memcpy(&event, buffer + at, sizeof event);
                if (std::string_view(buffer + at + sizeof event, event.len).starts_with(".tmp"))
                    return true;
                at += sizeof event + event.len;
            }
        }
        return false;
    }

private:
    core::UniqueFd m_fd;
};

TEST(VoxmereProgram, EditsAreSavedAtOnceAndAFailedSaveChangesNothing)
{
    orvane::testing::TempDir home;
    ::setenv("LOCALAPPDATA", home.path().c_str(), 1);
    auto const save = home.path() / "Voxmere" / "world.json";

    // Under the C locale, as on a machine that sets no LANG: the title keeps its dash all the same.
    core::ProcessSpec spec;
    spec.program = ORVANE_VOXMERE;
    spec.added_environment = { { "LC_ALL", "C" } };
    auto game = core::spawn_process(spec);
    ASSERT_TRUE(game.has_value()) << game.error().message();
    // Ended however the test ends, so a failed step leaves no game behind on the display.
    struct EndGame {
        core::ChildProcess& child;
        ~EndGame()
        {
            (void)child.kill();
            (void)child.wait();
        }
    } const end_game { *game };

    std::string const title = "Voxmere — Prototype";
    auto const id = find_window(title);
    ASSERT_FALSE(id.empty()) << "no visible window titled \"" << title << "\" within 60 s";
    auto const geometry = orvane::testing::run_tool({ ORVANE_XDOTOOL, "getwindowgeometry", id }, helper_limit);
    EXPECT_NE(geometry.find("Geometry: 1024x640"), std::string::npos) << geometry;
    xdotool({ "windowfocus", "--sync", id });
    // Away from the middle, where grabbing the mouse puts the pointer.
    xdotool({ "mousemove", "--window", id, "200", "200" });
    let_frames_pass();
    screenshot(id, "voxmere-1-paused");
    EXPECT_FALSE(fs::exists(save)) << "nothing is written before the first edit";

    // Mouse mode, then a click breaks the block in sight. Two clicks within one frame would be one.
    auto const resting = pointer_location();
    xdotool({ "click", "1" });
    ASSERT_TRUE(pointer_moved_from(resting)) << "the first click did not grab the mouse within 60 s";
    xdotool({ "click", "1" });
    ASSERT_EQ(wait_for_edits(save, 1), 1U);
    let_frames_pass();
    screenshot(id, "voxmere-2-mouse-saved");

    // Paused by Escape, then keyboard mode looking straight down at the column the player stands on.
    auto const grabbed = pointer_location();
    xdotool({ "key", "Escape" });
    ASSERT_TRUE(pointer_moved_from(grabbed)) << "Escape did not let the mouse go within 60 s";
    ASSERT_TRUE(comes_to_show(id, View::Paused)) << "the paused view was not drawn within 60 s";
    screenshot(id, "voxmere-3-paused-again");
    // The frame that takes Enter reads no key of keyboard mode, and on a loaded machine one frame may take in Enter
    // and the X below together: X goes only once keyboard mode is drawn.
    xdotool({ "key", "Return" });
    ASSERT_TRUE(comes_to_show(id, View::Playing)) << "Enter did not start keyboard mode within 60 s";
    // Down stays held to the end of the column: the view turns a little each frame until it looks straight down.
    xdotool({ "keydown", "Down" });

    // A folder where the save goes: the edit is refused and the block stays, so the next X after the folder is
    // gone breaks that same block, one edit more and not two.
    fs::rename(save, save.parent_path() / "kept.json");
    fs::create_directory(save);
    SaveAttempts attempts(save.parent_path());
    xdotool({ "key", "x" });
    // The folder goes back only once the refused save has ended: a save still to come would find the file again.
    ASSERT_TRUE(attempts.next_ended(helper_limit)) << "the edit's save was not tried within 60 s";
    let_frames_pass();
    screenshot(id, "voxmere-4-save-failed");
    EXPECT_TRUE(fs::is_directory(save));
    for (auto const& entry : fs::directory_iterator(save.parent_path()))
        EXPECT_NE(entry.path().filename().string().rfind(".tmp", 0), 0U) << entry.path();
    fs::remove(save);
    fs::rename(save.parent_path() / "kept.json", save);
    ASSERT_EQ(edits_on_disk(save), 1U);
    xdotool({ "key", "x" });
    ASSERT_EQ(wait_for_edits(save, 2), 2U);
    ASSERT_TRUE(picture_settles(id)) << "the view did not come to rest looking down within 60 s";
    screenshot(id, "voxmere-5-keyboard-saved");

    // Down the column to the foundation, which stays.
    auto const garden = vx_world::fill_garden_grid();
    std::size_t edits = 2;
    for (int y = 9; y >= 1; --y) {
        if (vx_world::garden_block_at(*voxmere::load_voxels(save), { 8, y, 8 }) == vx_world::empty_cell)
            continue;
        xdotool({ "key", "x" });
        edits = wait_for_edits(save, edits + 1);
    }
    xdotool({ "keyup", "Down" });
    EXPECT_EQ(vx_world::garden_block_at(*voxmere::load_voxels(save), { 8, 1, 8 }), vx_world::empty_cell);
    xdotool({ "key", "x" });
    let_frames_pass();
    screenshot(id, "voxmere-6-foundation");
    EXPECT_EQ(edits_on_disk(save), edits);
    EXPECT_NE(vx_world::garden_block_at(*voxmere::load_voxels(save), { 8, 0, 8 }), vx_world::empty_cell);
}

} // namespace
