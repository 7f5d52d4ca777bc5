// The real launcher program under Xvfb: its start line, its window, the page's boot and a section change, a
// second start, a start without a data folder, a close from the page's own title bar, a game that outlives the
// closed window, a termination signal, once or twice, that stops a running server first, and scripts/start.sh on a
// terminal that is closed.
#include "adopted_orphans.hpp"
#include "child_process.hpp"
#include "file_text.hpp"
#include "loopback_port.hpp"
#include "temp_dir.hpp"

#include <orvane/core/std_regex.hpp>

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

constexpr auto window_name = "^Orvane Launcher$";
// The page's close button, in window coordinates: the last of the top bar's window buttons at 1280x840.
constexpr auto close_button_x = "1238";
constexpr auto close_button_y = "42";
// The top bar's Settings button, left of the three window buttons.
constexpr auto settings_button_x = "1121";
// The sidebar's Downloads entry at the window's smallest size.
constexpr auto downloads_entry_x = "100";
constexpr auto downloads_entry_y = "483";
// The side bar's Instances button, and the Launch button of the only instance's card in that view.
constexpr auto instances_button_x = "132";
constexpr auto instances_button_y = "248";
constexpr auto launch_button_x = "881";
constexpr auto launch_button_y = "479";
// The side bar's Servers button, and the Start button of the only server's card in that view.
constexpr auto servers_button_x = "132";
constexpr auto servers_button_y = "438";
constexpr auto server_start_button_x = "565";
constexpr auto server_start_button_y = "293";

// The live processes whose working folder is `folder`.
std::vector<pid_t> processes_working_in(fs::path const& folder)
{
    std::vector<pid_t> found;
    std::error_code error;
    auto const wanted = fs::canonical(folder, error);
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        auto const name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code unreadable;
        if (fs::read_symlink(it->path() / "cwd", unreadable) == wanted)
            found.push_back(std::stoi(name));
    }
    return found;
}

struct EndsProcessesWorkingIn {
    fs::path folder;
    ~EndsProcessesWorkingIn()
    {
        for (auto const pid : processes_working_in(folder))
            ::kill(pid, SIGKILL);
    }
};

// The live processes of the session `session`: all that a program started on a terminal of its own left running,
// however deep, unless one made a session of its own.
std::vector<pid_t> processes_in_session(pid_t session)
{
    std::vector<pid_t> found;
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        auto const name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // "pid (name) state parent group session ...": the name may hold blanks and parentheses.
        auto const stat = file_text(it->path() / "stat");
        auto const name_end = stat.rfind(')');
        if (name_end == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(name_end + 1));
        char state = 0;
        pid_t parent = 0;
        pid_t group = 0;
        pid_t in_session = 0;
        if (fields >> state >> parent >> group >> in_session && in_session == session && state != 'Z')
            found.push_back(std::stoi(name));
    }
    return found;
}

// Kills what a test's terminal session left behind, however the test went.
struct EndsSession {
    pid_t session;
    ~EndsSession()
    {
        for (auto const pid : processes_in_session(session))
            ::kill(pid, SIGKILL);
    }
};

class LauncherWindow : public ::testing::Test {
protected:
    LauncherWindow()
    {
        fs::create_directories(runtime_dir());
        fs::permissions(runtime_dir(), fs::perms::owner_all);
    }

    void SetUp() override { ASSERT_TRUE(m_closed) << m_closed.error().message(); }

    [[nodiscard]] fs::path runtime_dir() const { return m_temp.path() / "run"; }
    [[nodiscard]] fs::path data_dir() const { return m_temp.path() / "data" / "OrvaneLauncher"; }

    // The launcher with its standard error joined to the output the test reads. Its page follows the system's
    // language, and the clicks of these tests land where the English page has its buttons: the language is fixed.
    [[nodiscard]] ChildProcess start_launcher(std::vector<std::string> environment) const
    {
        std::vector<std::string> argv { "/usr/bin/env" };
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.insert(argv.end(), { "XDG_RUNTIME_DIR=" + runtime_dir().string(), "NO_COLOR=1", "LC_ALL=C.UTF-8",
                                  "ORVANE_LOG=info,orvane_launcher::bridge=debug", "/bin/sh", "-c",
                                  "exec \"$0\" 2>&1", ORVANE_LAUNCHER });
        return ChildProcess::start(std::move(argv));
    }

    [[nodiscard]] ChildProcess start_with_data() const { return start_launcher(isolated_environment()); }

    // The data folder and a home of the test's own (the token store's sealing key, WebKit's caches), with every
    // service the launcher could call (the local model too) at a port this test holds closed: the launcher reaches
    // nothing the test did not start.
    [[nodiscard]] std::vector<std::string> isolated_environment() const
    {
        save_setting("aiEndpoint", '"' + m_closed->root() + '"');
        auto const endpoints = m_temp.path() / "endpoints.json";
        std::ofstream file(endpoints);
        char const* separator = "{";
        for (auto const* service : { "vendor_meta", "vendor_assets", "fabric_meta", "quilt_meta", "forge_maven",
                                     "neoforge_maven", "adoptium", "identity", "xbox_user", "xbox_xsts",
                                     "game_services", "name_lookup", "modrinth", "paper", "purpur", "ollama" }) {
            file << separator << '"' << service << R"(": ")" << m_closed->root() << '"';
            separator = ", ";
        }
        file << "}";
        auto environment = home_environment(m_temp.path() / "home");
        environment.insert(environment.end(), { "LOCALAPPDATA=" + (m_temp.path() / "data").string(),
                                                "ORVANE_ENDPOINTS=" + endpoints.string() });
        return environment;
    }

    // Saves the setting `key` as `value` (JSON) through the command line program.
    void save_setting(std::string_view key, std::string const& value) const
    {
        auto settings = run_tool({ ORVANE_CMD_PROGRAM, "--data", data_dir().string(), "settings_get" });
        auto const quoted_key = '"' + std::string(key) + "\":";
        auto const named = settings.find(quoted_key);
        ASSERT_NE(named, std::string::npos) << settings;
        auto const at = named + quoted_key.size();
        // No setting's value holds a comma or a brace: the value ends at the next one.
        settings.replace(at, settings.find_first_of(",}", at) - at, value);
        (void)run_tool({ ORVANE_CMD_PROGRAM, "--data", data_dir().string(), "settings_save",
                         R"({"settings": )" + settings.substr(0, settings.find_last_of('}') + 1) + "}" });
    }

    // Reads output until a line holds `text`; false when the output ends first.
    static bool wait_for(ChildProcess& app, std::string const& text) { return wait_for_all(app, { text }); }

    // Reads output until every text has been seen in some line, in any order.
    static bool wait_for_all(ChildProcess& app, std::vector<std::string> texts)
    {
        while (!texts.empty()) {
            auto line = app.next_line();
            if (!line)
                return false;
            std::erase_if(texts, [&](std::string const& text) { return line->find(text) != std::string::npos; });
        }
        return true;
    }

    // The page's boot is over once its five loads are answered: the side bar then takes clicks.
    static bool wait_for_page_boot(ChildProcess& app)
    {
        return wait_for_all(app, { "answered a command command=instances_list",
                                   "answered a command command=activity_recent",
                                   "answered a command command=auth_status",
                                   "answered a command command=minecraft_versions",
                                   "answered a command command=download_tasks" });
    }

    // The visible launcher window's id, waiting for it to be mapped (bounded: run_tool stops a tool in time).
    static std::string visible_window()
    {
        std::istringstream found(
            run_tool({ ORVANE_XDOTOOL, "search", "--sync", "--onlyvisible", "--name", window_name }));
        std::string window;
        found >> window;
        return window;
    }

    static std::string geometry(std::string const& window)
    {
        return run_tool({ ORVANE_XDOTOOL, "getwindowgeometry", window });
    }

    // Asks for a size, then looks until the window's geometry reads `expected` (bounded; each look is one xdotool
    // run): X applies the request first and GTK answers it. Returns the last geometry read.
    static std::string resize(std::string const& window, char const* width, char const* height,
                              std::string const& expected)
    {
        (void)run_tool({ ORVANE_XDOTOOL, "windowsize", "--sync", window, width, height });
        std::string resized;
        for (int look = 0; look < 200 && resized.find(expected) == std::string::npos; ++look)
            resized = geometry(window);
        return resized;
    }

    static void click(std::string const& window, char const* x, char const* y)
    {
        (void)run_tool({ ORVANE_XDOTOOL, "mousemove", "--window", window, x, y, "click", "1" });
    }

    // Clicks the page's close button until the launcher ends (a few times at most) and returns its status. Right
    // after the window is resized or mapped again the page can still be laid out for the old window, and a click
    // then lands beside the button; the program's exit is the only sign the click was taken.
    static int close_with_button(ChildProcess& app, std::string const& window)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            click(window, close_button_x, close_button_y);
            if (auto status = app.wait_for(std::chrono::seconds(10)))
                return *status;
        }
        return app.wait();
    }

    TempDir m_temp;
    Result<LoopbackPort> m_closed = LoopbackPort::hold(Connections::Refused);
};

TEST_F(LauncherWindow, StartsLogsOpensItsWindowAndClosesWithStatusZero)
{
    auto app = start_with_data();
    ASSERT_TRUE(wait_for(app, "starting Orvane Launcher"));
    // The boot task's event and the page's first call race each other.
    ASSERT_TRUE(wait_for_all(app, { "sent an event to the page event=system:details",
                                    "answered a command command=system_info" }));

    // The command line program that set the folder up logs there too; the launcher's start line comes after.
    std::ifstream log(data_dir() / "logs" / "launcher.log");
    std::string start_line;
    while (std::getline(log, start_line) && start_line.find("starting Orvane Launcher") == std::string::npos) { }
    EXPECT_NE(start_line.find(" INFO orvane_launcher: starting Orvane Launcher version=1.0.0 data_dir="
                              + data_dir().string()),
              std::string::npos)
        << start_line;

    auto window = visible_window();
    ASSERT_FALSE(window.empty());
    EXPECT_NE(geometry(window).find("Geometry: 1280x840"), std::string::npos) << geometry(window);
    // Decorations off: the flags word says "decorations given" and the decorations word is empty.
    auto motif = run_tool({ ORVANE_XPROP, "-id", window, "_MOTIF_WM_HINTS" });
    EXPECT_NE(motif.find("= 0x2, 0x0"), std::string::npos) << motif;
    auto hints = run_tool({ ORVANE_XPROP, "-id", window, "WM_NORMAL_HINTS" });
    EXPECT_NE(hints.find("minimum size: 1024 by 680"), std::string::npos) << hints;

    // Xvfb runs no window manager, so the window itself must refuse the smaller size.
    auto const resized = resize(window, "800", "500", "Geometry: 1024x680");
    EXPECT_NE(resized.find("Geometry: 1024x680"), std::string::npos) << resized;

    (void)resize(window, "1280", "840", "Geometry: 1280x840");
    EXPECT_EQ(close_with_button(app, window), 0);
}

TEST_F(LauncherWindow, PageBootsAndTheTopBarOpensSettings)
{
    auto app = start_with_data();
    // The boot's two reads succeed, then its five loads run; each is answered whatever its outcome.
    ASSERT_TRUE(wait_for_all(app, { "answered a command command=system_info outcome=resolved",
                                    "answered a command command=settings_get outcome=resolved",
                                    "answered a command command=instances_list",
                                    "answered a command command=activity_recent",
                                    "answered a command command=auth_status",
                                    "answered a command command=minecraft_versions",
                                    "answered a command command=download_tasks" }));
    auto window = visible_window();
    ASSERT_FALSE(window.empty());

    // Only the Settings view reads the update history: its call shows the click changed the section.
    click(window, settings_button_x, close_button_y);
    EXPECT_TRUE(wait_for(app, "answered a command command=update_history"));

    // The window at its smallest, as a player can make it: a picture for a person to check the sidebar's footer.
    // A click on the sidebar's Downloads entry where the small layout puts it shows the page has laid itself out
    // anew; the picture is taken once two grabs in a row agree, so it is not a half-painted frame.
    (void)resize(window, "800", "500", "Geometry: 1024x680");
    click(window, downloads_entry_x, downloads_entry_y);
    EXPECT_TRUE(wait_for(app, "answered a command command=download_tasks"));
    fs::path const folder = ORVANE_WINDOW_SCREENSHOTS;
    fs::create_directories(folder);
    auto const grab = [&](fs::path const& picture) {
        // -strip: no time stamps in the file, so equal frames give equal files.
        (void)run_tool({ ORVANE_IMPORT, "-window", window, "-strip", picture.string() });
        return file_text(picture);
    };
    auto previous = grab(folder / "minimum-size.png");
    for (int look = 0; look < 20; ++look) {
        auto const next = grab(folder / "minimum-size-next.png");
        if (next == previous)
            break;
        fs::rename(folder / "minimum-size-next.png", folder / "minimum-size.png");
        previous = next;
    }
    fs::remove(folder / "minimum-size-next.png");
    EXPECT_FALSE(previous.empty());

    // The close button sits where it does at the full size.
    (void)resize(window, "1280", "840", "Geometry: 1280x840");
    EXPECT_EQ(close_with_button(app, window), 0);
}

TEST_F(LauncherWindow, SecondStartEndsAndRestoresTheFirstWindow)
{
    auto first = start_with_data();
    ASSERT_TRUE(wait_for(first, "answered a command command=system_info"));
    auto window = visible_window();
    ASSERT_FALSE(window.empty());
    (void)run_tool({ ORVANE_XDOTOOL, "windowunmap", "--sync", window });

    auto second = start_with_data();
    EXPECT_EQ(second.wait(), 0);
    EXPECT_FALSE(wait_for(second, "starting Orvane Launcher")) << "the second start set itself up";

    EXPECT_EQ(visible_window(), window);
    EXPECT_EQ(close_with_button(first, window), 0);
}

// A game keeps its launcher: closing the window hides it, a new start shows it again (no second launcher on the
// data), and the game's end, once recorded, ends the windowless process.
TEST_F(LauncherWindow, AGameOutlivesTheClosedWindowAndItsEndEndsTheProcess)
{
    auto const release = m_temp.path() / "release-the-game";
    auto const version = data_dir() / "minecraft" / "versions" / "1.21.4";
    auto const library = data_dir() / "minecraft" / "libraries" / "orvane/test/fake-library/1.0";
    fs::create_directories(version);
    fs::create_directories(library);
    fs::copy_file(ORVANE_FAKE_GAME_JAR, version / "1.21.4.jar");
    fs::copy_file(ORVANE_FAKE_LIBRARY_JAR, library / "fake-library-1.0.jar");
    std::ofstream(version / "1.21.4.json") << R"({"id": "1.21.4", "type": "release",
        "mainClass": "orvane.fakegame.FakeGame", "libraries": [{"name": "orvane.test:fake-library:1.0"}],
        "arguments": {"jvm": ["-Dfakegame.holdUntil=)" << release.string() << R"(", "-cp", "${classpath}"],
                      "game": ["--username", "${auth_player_name}"]}})";
    auto const created = run_tool({ ORVANE_CMD_PROGRAM, "--data", data_dir().string(), "instance_create",
                                    R"({"name": "Held World", "mcVersion": "1.21.4", "memoryMb": 512})" });
    auto const id_at = created.find(R"("id":")");
    ASSERT_NE(id_at, std::string::npos) << created;
    auto const id = created.substr(id_at + 6, created.find('"', id_at + 6) - id_at - 6);
    (void)run_tool({ ORVANE_CMD_PROGRAM, "--data", data_dir().string(), "instance_update",
                     R"({"id": ")" + id + R"(", "name": "Held World", "memoryMb": 512, "javaPath": ")"
                         + std::string(ORVANE_TEST_JAVA) + R"(", "jvmArgs": []})" });
    auto const environment = isolated_environment();

    auto app = start_launcher(environment);
    ASSERT_TRUE(wait_for_page_boot(app));
    auto window = visible_window();
    ASSERT_FALSE(window.empty());
    click(window, instances_button_x, instances_button_y);
    click(window, launch_button_x, launch_button_y);
    ASSERT_TRUE(wait_for(app, "answered a command command=instance_launch outcome=resolved"));
    ASSERT_TRUE(wait_for(app, "sent an event to the page event=game:log"));

    click(window, close_button_x, close_button_y);
    // The close is handled in the launcher's own time: the second start must come after the window went.
    ASSERT_TRUE(wait_for(app, "hid the window"));
    auto second = start_launcher(environment);
    EXPECT_EQ(second.wait(), 0);
    EXPECT_FALSE(wait_for(second, "starting Orvane Launcher")) << "a second launcher started on the same data";
    EXPECT_EQ(visible_window(), window);

    click(window, close_button_x, close_button_y);
    std::ofstream(release) << "";
    EXPECT_EQ(app.wait(), 0);
    auto const listed = run_tool({ ORVANE_CMD_PROGRAM, "--data", data_dir().string(), "instances_list" });
    EXPECT_EQ(listed.find(R"("lastPlayedAt":null)"), std::string::npos) << listed;
}

// Ctrl-C, a closed terminal, a log-out or `kill` ended the launcher on the spot: its exit step never ran and the
// servers it had started ran on without it. Each is now a close of the window: the server is stopped first. A
// second Ctrl-C while a server is slow to stop no longer ends the launcher half-way through its exit.
TEST_F(LauncherWindow, ATerminationRequestStopsTheRunningServerAsAClosedWindowDoes)
{
    save_setting("javaPath", '"' + std::string(ORVANE_TEST_JAVA) + '"');
    auto const created = run_tool({ ORVANE_CMD_PROGRAM, "--data", data_dir().string(), "server_create",
                                    R"({"name": "Held Server", "mcVersion": "1.20.4", "software": "vanilla",
                                        "port": 25565, "memoryMb": 1024})" });
    auto const id_at = created.find(R"("id":")");
    ASSERT_NE(id_at, std::string::npos) << created;
    auto const id = created.substr(id_at + 6, created.find('"', id_at + 6) - id_at - 6);
    auto const server_dir = data_dir() / "servers" / id;
    fs::copy_file(ORVANE_FAKE_SERVER_JAR, server_dir / "server.jar");
    (void)run_tool({ ORVANE_CMD_PROGRAM, "--data", data_dir().string(), "server_eula_accept",
                     R"({"id": ")" + id + R"(", "accepted": true})" });

    // Whatever happens below, a server that outlived its launcher does not outlive the test.
    EndsProcessesWorkingIn const leftovers { server_dir };

    struct Case {
        int signal;
        bool again_during_the_exit;
    };
    for (auto const& [signal, again_during_the_exit] :
         { Case { SIGTERM, false }, Case { SIGHUP, false }, Case { SIGINT, true } }) {
        SCOPED_TRACE(::strsignal(signal));
        auto environment = isolated_environment();
        // The server answers "stop" and runs on, so the exit waits for it to its limit and then ends it: the
        // second signal lands while the exit is still under way.
        if (again_during_the_exit)
            environment.push_back("JAVA_TOOL_OPTIONS=-Dfakeserver.ignoreStop=true");
        auto app = start_launcher(environment);
        ASSERT_TRUE(wait_for_page_boot(app));
        auto window = visible_window();
        ASSERT_FALSE(window.empty());
        click(window, servers_button_x, servers_button_y);
        ASSERT_TRUE(wait_for(app, "answered a command command=servers_list"));
        click(window, server_start_button_x, server_start_button_y);
        ASSERT_TRUE(wait_for(app, "answered a command command=server_start outcome=resolved"));
        ASSERT_EQ(processes_working_in(server_dir).size(), 1u);

        ASSERT_EQ(::kill(app.pid(), signal), 0);
        EXPECT_TRUE(wait_for(app, "stopping 1 server(s) before exit"));
        if (again_during_the_exit) {
            ASSERT_EQ(::kill(app.pid(), signal), 0);
        }
        EXPECT_EQ(app.wait(), 0);
        EXPECT_TRUE(processes_working_in(server_dir).empty());
    }
}

// Closing the terminal start.sh ran on killed the script at once: the launcher, in a process group of its own, never
// heard of it and ran on, and with it xvfb-run, Xvfb, WebKit's processes and xvfb-run's temporary folder. A hang-up
// now ends the launcher as Ctrl-C does. The script runs on a terminal of the test's own, without a display, beside
// stand-ins for the set-up and the build (both done), so it starts the built launcher on xvfb-run.
TEST_F(LauncherWindow, ClosingTheTerminalOfStartShEndsEverythingItStarted)
{
    auto const checkout = m_temp.path() / "checkout";
    fs::create_directories(checkout / "scripts");
    fs::copy_file(ORVANE_START_SCRIPT, checkout / "scripts" / "start.sh");
    for (auto const* done : { "setup.sh", "build.sh" }) {
        write_text(checkout / "scripts" / done, "#!/bin/sh\nexit 0\n");
        fs::permissions(checkout / "scripts" / done, fs::perms::owner_all);
    }
    auto const build = m_temp.path() / "build";
    fs::create_directories(build / "launcher");
    fs::create_symlink(ORVANE_LAUNCHER, build / "launcher" / "orvane-launcher");
    auto const temporary = m_temp.path() / "tmp";
    fs::create_directories(temporary);

    std::vector<std::string> arguments { "/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY" };
    auto const environment = isolated_environment();
    arguments.insert(arguments.end(), environment.begin(), environment.end());
    arguments.insert(arguments.end(), { "XDG_RUNTIME_DIR=" + runtime_dir().string(), "LC_ALL=C.UTF-8",
                                        "ORVANE_BUILD_DIR=" + build.string(), "TMPDIR=" + temporary.string(),
                                        "bash", (checkout / "scripts" / "start.sh").string() });
    // Made before the fork: the child of a program with threads may only call what is safe in a signal handler.
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int terminal = -1;
    pid_t const script = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(script, 0) << std::strerror(errno);
    if (script == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // The script leads the terminal's session, and what it starts stays in it.
    EndsSession const leftovers { script };

    std::string printed;
    std::smatch found;
    static std::regex const running(R"(Orvane Launcher is running \(process (\d+)\))");
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!std::regex_search(printed, found, running) && std::chrono::steady_clock::now() < deadline) {
        pollfd readable { terminal, POLLIN, 0 };
        if (::poll(&readable, 1, 1'000) <= 0)
            continue;
        char buffer[4096];
        auto const got = ::read(terminal, buffer, sizeof buffer);
        if (got <= 0)
            break; // The script has ended.
        printed.append(buffer, static_cast<std::size_t>(got));
    }
    ASSERT_FALSE(found.empty()) << printed;
    auto const launcher_pid = std::stoi(found[1]);

    ::close(terminal); // The terminal's window is closed: the kernel hangs the terminal up.
    ASSERT_TRUE(launcher::testing::ends_within(script, std::chrono::seconds(120))) << "start.sh never ended";
    int status = 0;
    ASSERT_EQ(::waitpid(script, &status, 0), script);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // xvfb-run does not wait for the X server it stops, nor the launcher for WebKit's processes: each ends soon after.
    for (auto const pid : processes_in_session(script)) {
        EXPECT_TRUE(launcher::testing::ends_within(pid, std::chrono::seconds(60)))
            << file_text(fs::path("/proc") / std::to_string(pid) / "cmdline");
    }
    EXPECT_TRUE(processes_in_session(script).empty());
    EXPECT_EQ(::kill(launcher_pid, 0), -1);
    std::vector<std::string> left_in_temporary;
    for (auto const& entry : fs::directory_iterator(temporary))
        left_in_temporary.push_back(entry.path().filename().string());
    EXPECT_TRUE(left_in_temporary.empty()) << ::testing::PrintToString(left_in_temporary);
}

TEST_F(LauncherWindow, StartWithoutAnyDataRootFailsBeforeLogging)
{
    auto app = start_launcher({ "-u", "LOCALAPPDATA", "-u", "XDG_DATA_HOME", "-u", "HOME" });
    auto line = app.next_line();
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "Failed to setup app: error encountered during setup hook: neither LOCALAPPDATA nor HOME is set");
    EXPECT_EQ(app.next_line(), std::nullopt);
    EXPECT_NE(app.wait(), 0);

    for (auto const& entry : fs::recursive_directory_iterator(m_temp.path()))
        EXPECT_NE(entry.path().filename(), "launcher.log") << entry.path();
}

TEST_F(LauncherWindow, UnreadableEndpointsOverrideStopsTheStart)
{
    auto const missing = m_temp.path() / "no-such-endpoints.json";
    auto app = start_launcher({ "LOCALAPPDATA=" + (m_temp.path() / "data").string(),
                                "ORVANE_ENDPOINTS=" + missing.string() });
    ASSERT_TRUE(wait_for(app, "starting Orvane Launcher"));
    auto line = app.next_line();
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->starts_with("Failed to setup app: error encountered during setup hook: ")) << *line;
    EXPECT_NE(line->find(missing.string()), std::string::npos) << *line;
    EXPECT_NE(app.wait(), 0);
}

} // namespace
} // namespace orvane::testing
