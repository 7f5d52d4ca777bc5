// The shell's window, bridge and single-instance handling, driven through the test program under Xvfb.
#include "temp_dir.hpp"
#include "child_process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orvane::testing {
namespace {

class ShellWindow : public ::testing::Test {
protected:
    // The test program with a home of the test's own, on the run's X server or on `display`.
    [[nodiscard]] ChildProcess start_app(std::string const& mode, std::vector<std::string> extra = {},
                                         std::string const& display = {}) const
    {
        auto argv = home_environment(m_temp.path() / "home");
        argv.insert(argv.begin(), "/usr/bin/env");
        if (!display.empty())
            argv.push_back("DISPLAY=" + display);
        argv.insert(argv.end(), { ORVANE_SHELL_TEST_APP, "--data", (m_temp.path() / "data").string(), "--runtime",
                                  (m_temp.path() / "run").string(), "--mode", mode });
        argv.insert(argv.end(), extra.begin(), extra.end());
        return ChildProcess::start(std::move(argv));
    }

    // Every line up to the exit line, then the exit status.
    static int finish(ChildProcess& app)
    {
        EXPECT_TRUE(app.line_starting("exit"));
        return app.wait();
    }

    static bool saw(ChildProcess const& app, std::string const& line)
    {
        return std::find(app.seen().begin(), app.seen().end(), line) != app.seen().end();
    }

    TempDir m_temp;
};

TEST_F(ShellWindow, PageChecksPassAndClosingExitsCleanly)
{
    auto app = start_app("page");
    ASSERT_TRUE(app.line_starting("result done"));
    EXPECT_EQ(finish(app), 0);

    std::vector<std::string> failed;
    for (auto const& line : app.seen())
        if (line.starts_with("result ") && line.find(" true") == std::string::npos)
            failed.push_back(line);
    EXPECT_TRUE(failed.empty()) << ::testing::PrintToString(failed);
    for (std::string name : { "invoke_resolves", "invoke_rejects", "dropped_reply_rejects", "progress_before_answer",
                              "events_in_order", "unknown_shell_operation_refused", "opener_refuses_file",
                              "assets_served", "csp_blocks_other_origin", "secure_context", "alert_and_confirm",
                              "message_box_buttons", "links_intercepted", "window_size" }) {
        EXPECT_TRUE(std::any_of(app.seen().begin(), app.seen().end(), [&](std::string const& line) {
            return line.starts_with("result " + name + " true");
        })) << name;
    }
    EXPECT_TRUE(saw(app, "dialog Orvane Shell Test / first / OK|Cancel / ltr"));
    // The page's direction reaches the box, so an Arabic page's box puts its first button on the right.
    EXPECT_TRUE(saw(app, "dialog Delete / Delete it? / Keep|Delete|Cancel / rtl"));
}

TEST_F(ShellWindow, LocalStorageSurvivesARestart)
{
    auto writer = start_app("storage-write");
    EXPECT_TRUE(writer.line_starting("result storage_written true kept"));
    ASSERT_EQ(finish(writer), 0);

    auto reader = start_app("storage-read");
    auto read = reader.line_starting("result storage_read");
    ASSERT_TRUE(read) << ::testing::PrintToString(reader.seen());
    EXPECT_EQ(*read, "result storage_read true kept");
    EXPECT_EQ(finish(reader), 0);
}

TEST_F(ShellWindow, OpensCentredAtItsSizeAndKeepsItsMinimum)
{
    auto app = start_app("idle");
    auto loaded = app.line_starting("result loaded");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, "result loaded true 1280x840");

    std::istringstream found(run_tool({ ORVANE_XDOTOOL, "search", "--sync", "--name", "^Orvane Shell Test$" }));
    std::string window;
    ASSERT_TRUE(found >> window);
    auto geometry = run_tool({ ORVANE_XDOTOOL, "getwindowgeometry", window });
    EXPECT_NE(geometry.find("Geometry: 1280x840"), std::string::npos) << geometry;
    // The test screen is 1920x1080.
    EXPECT_NE(geometry.find("Position: 320,120"), std::string::npos) << geometry;
    auto hints = run_tool({ ORVANE_XPROP, "-id", window, "WM_NORMAL_HINTS" });
    EXPECT_NE(hints.find("minimum size: 1024 by 680"), std::string::npos) << hints;
    // The test page paints no background of its own, so an empty spot shows the window's colour.
    auto pixel = run_tool({ ORVANE_IMPORT, "-window", "root", "-crop", "1x1+1500+900", "-depth", "8", "txt:-" });
    EXPECT_NE(pixel.find("#101A1E"), std::string::npos) << pixel;

    auto closer = start_app("idle", { "--quit" });
    EXPECT_EQ(closer.wait(), 0);
    EXPECT_EQ(finish(app), 0);
}

TEST_F(ShellWindow, SecondStartHandsOverAndEnds)
{
    auto first = start_app("idle");
    ASSERT_TRUE(first.line_starting("result loaded"));

    auto second = start_app("idle", { "hello", "--flag=a b" });
    EXPECT_EQ(second.wait(), 0);
    EXPECT_FALSE(saw(second, "ready")) << "the second start opened a window";
    auto handover = first.line_starting("handover");
    ASSERT_TRUE(handover);
    EXPECT_EQ(*handover, "handover hello --flag=a b");
    EXPECT_EQ(first.next_line(), "restored");

    auto closer = start_app("idle", { "--quit" });
    EXPECT_EQ(closer.wait(), 0);
    EXPECT_EQ(finish(first), 0);
}

TEST_F(ShellWindow, AClosedWindowThatStaysHidesKeepsTheLockAndComesBackOnTheNextStart)
{
    auto first = start_app("stay");
    ASSERT_TRUE(first.line_starting("result loaded"));

    auto closer = start_app("stay", { "--quit" });
    EXPECT_EQ(closer.wait(), 0);
    ASSERT_TRUE(first.line_starting("stay asked"));

    // Hidden, not gone: a new start hands over to this process and shows its window again.
    auto again = start_app("stay");
    EXPECT_EQ(again.wait(), 0);
    EXPECT_FALSE(saw(again, "ready")) << "a second process started beside the hidden one";
    ASSERT_TRUE(first.line_starting("handover"));
    EXPECT_EQ(first.next_line(), "restored");
    std::istringstream found(run_tool({ ORVANE_XDOTOOL, "search", "--sync", "--onlyvisible", "--name",
                                        "^Orvane Shell Test$" }));
    std::string window;
    EXPECT_TRUE(found >> window);

    // Shown, it does not end when asked to end if hidden; closed again, it does.
    auto early = start_app("stay", { "--end-if-hidden" });
    EXPECT_EQ(early.wait(), 0);
    ASSERT_TRUE(first.line_starting("handover"));
    auto closer_again = start_app("stay", { "--quit" });
    EXPECT_EQ(closer_again.wait(), 0);
    ASSERT_TRUE(first.line_starting("stay asked"));
    EXPECT_FALSE(saw(first, "exit"));
    auto ender = start_app("stay", { "--end-if-hidden" });
    EXPECT_EQ(ender.wait(), 0);
    EXPECT_EQ(finish(first), 0);
}

// Ctrl-C, a closed terminal or a termination request ended the program on the spot, so its exit step never ran.
// Each is now a close: the exit runs and the status is 0. A window that stays on a close only hides, and the same
// signal again ends it, so a signal is never ignored.
TEST_F(ShellWindow, ATerminationSignalClosesTheWindowAsTheCloseButtonDoes)
{
    for (int const signal : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(::strsignal(signal));
        auto app = start_app("idle");
        ASSERT_TRUE(app.line_starting("result loaded"));
        ASSERT_EQ(::kill(app.pid(), signal), 0);
        EXPECT_EQ(finish(app), 0);

        auto staying = start_app("stay");
        ASSERT_TRUE(staying.line_starting("result loaded"));
        ASSERT_EQ(::kill(staying.pid(), signal), 0);
        ASSERT_TRUE(staying.line_starting("stay asked"));
        EXPECT_FALSE(saw(staying, "exit"));
        ASSERT_EQ(::kill(staying.pid(), signal), 0);
        EXPECT_EQ(finish(staying), 0);
    }
}

// GLib put the default action back once the loop had ended, so a second Ctrl-C during the exit step, or a `kill`
// repeated while the program made its last steps after the loop, ended it half-way with 130, 143 or 129. Once the
// exit has begun, a signal is held until the program has ended, and its status is 0.
TEST_F(ShellWindow, ASecondSignalDuringTheExitLetsTheExitFinish)
{
    struct Case {
        char const* slow_step; // Where the program waits for the test.
        char const* waiting_line;
        int signal;
    };
    for (auto const& [slow_step, waiting_line, signal] :
         { Case { "--slow-exit", "leaving", SIGINT }, Case { "--slow-end", "ended", SIGTERM },
           Case { "--slow-end", "ended", SIGHUP } }) {
        SCOPED_TRACE(std::string(slow_step) + " " + ::strsignal(signal));
        auto const release = m_temp.path() / "end-the-exit";
        std::filesystem::remove(release);
        auto app = start_app("idle", { slow_step, release.string() });
        ASSERT_TRUE(app.line_starting("result loaded"));
        ASSERT_EQ(::kill(app.pid(), signal), 0);
        ASSERT_TRUE(app.line_starting(waiting_line));
        // The signal is pending in the program before the file appears, so it lands while the program still waits.
        ASSERT_EQ(::kill(app.pid(), signal), 0);
        std::ofstream(release) << "";
        while (app.next_line()) { }
        EXPECT_TRUE(saw(app, "exit"));
        EXPECT_EQ(app.wait(), 0);
    }
}

// On a screen smaller than the window (the run's own screen is larger), it opens at the screen's work area, its own
// title bar's buttons on the screen, yet never below its minimum. Each screen is an X server of the test's own, without a window manager, so
// the work area is the whole screen.
TEST_F(ShellWindow, OpensWithinTheWorkAreaOfASmallerScreen)
{
    struct Screen {
        char const* size;
        char const* window;
        char const* position; // Where the centred window's corner lands; empty when it cannot fit.
    };
    for (auto const& screen : { Screen { "1280x800", "1280x800", "0,0" }, Screen { "1024x768", "1024x768", "0,0" },
                                Screen { "800x600", "1024x680", "" } }) {
        SCOPED_TRACE(screen.size);
        auto xvfb = ChildProcess::start({ "/bin/sh", "-c", "exec \"$0\" \"$@\" 2>/dev/null", ORVANE_XVFB,
                                          "-displayfd", "1", "-screen", "0", std::string(screen.size) + "x24",
                                          "-noreset", "-nolisten", "tcp" });
        auto const number = xvfb.next_line();
        ASSERT_TRUE(number) << "Xvfb did not start";
        auto const display = ":" + *number;

        auto app = start_app("idle", {}, display);
        auto const loaded = app.line_starting("result loaded");
        ASSERT_TRUE(loaded);
        EXPECT_EQ(*loaded, std::string("result loaded true ") + screen.window);
        auto const on_screen = [&](std::vector<std::string> tool) {
            tool.insert(tool.begin(), { "/usr/bin/env", "DISPLAY=" + display });
            return run_tool(std::move(tool));
        };
        std::istringstream found(on_screen({ ORVANE_XDOTOOL, "search", "--sync", "--name", "^Orvane Shell Test$" }));
        std::string window;
        ASSERT_TRUE(found >> window);
        auto const geometry = on_screen({ ORVANE_XDOTOOL, "getwindowgeometry", window });
        EXPECT_NE(geometry.find(std::string("Geometry: ") + screen.window), std::string::npos) << geometry;
        if (*screen.position != '\0') {
            EXPECT_NE(geometry.find(std::string("Position: ") + screen.position), std::string::npos) << geometry;
        }

        auto closer = start_app("idle", { "--quit" }, display);
        EXPECT_EQ(closer.wait(), 0);
        EXPECT_EQ(finish(app), 0);
    }
}

} // namespace
} // namespace orvane::testing
