// A launcher killed while a loader's installer runs (power button, task manager) used to leave the installer's JVM
// running on, writing into the game folder with nobody to take its result; an installer that left a process behind
// holding its output held the answer for as long as that process lived. The real orvane-cmd runs the fake installer
// (tests/java) against a plain-http fake of the vendor and the Forge repository on 127.0.0.1; where the test must
// act while something runs, it holds a FIFO that side waits on.
#include "adopted_orphans.hpp"
#include "file_text.hpp"
#include "orvane_cmd_runner.hpp"
#include "temp_dir.hpp"

#include "operations/install/installer_process.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/core/process.hpp>
#include <orvane/core/std_regex.hpp>
#include <orvane/core/unique_fd.hpp>
#include <orvane/fakes/fake_server.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using orvane::testing::file_text;
using namespace orvane;
using fakes::Reply;
namespace fs = std::filesystem;
namespace cmd = orvane::launcher::testing;

namespace {

using cmd::AdoptedOrphans;
using namespace std::chrono_literals;

// orvane-cmd running an install, what it prints read as it comes, so it never waits on a full pipe.
struct RunningInstall {
    core::ChildProcess launcher;
    std::future<std::string> printed;
};

std::optional<RunningInstall> start_install(core::ProcessSpec spec)
{
    spec.stdout_mode = core::StdioMode::Pipe;
    spec.stderr_mode = core::StdioMode::Null;
    auto launcher = core::spawn_process(spec);
    if (!launcher) {
        ADD_FAILURE() << launcher.error().message();
        return std::nullopt;
    }
    auto printed = std::async(std::launch::async, [output = launcher->take_stdout()] {
        std::string text;
        (void)core::read_blocks(output.get(), "orvane-cmd's output", [&](std::string_view block) -> Status {
            text += block;
            return {};
        });
        return text;
    });
    return RunningInstall { std::move(*launcher), std::move(printed) };
}

class LoaderInstallerKill : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto started = fakes::FakeServer::start({});
        ASSERT_TRUE(started) << started.error().message();
        fake = std::move(*started);
        auto const base = fmt::format("http://127.0.0.1:{}", fake->port());
        std::ofstream(endpoints) << fmt::format(R"({{"vendor_meta": "{0}", "forge_maven": "{0}/maven"}})", base);

        auto const client = file_text(ORVANE_FAKE_GAME_JAR);
        fake->script("/client.jar", { Reply::ok(client) });
        auto const document = fmt::format(R"({{"id": "1.20.4", "type": "release", "mainClass": "orvane.fakegame.FakeGame",
        "downloads": {{"client": {{"url": "{}/client.jar", "sha1": "{}", "size": {}}}}}, "libraries": []}})",
                                          base, core::sha1_hex(client), client.size());
        fake->script("/1.20.4.json", { Reply::ok(document) });
        fake->script("/mc/game/version_manifest_v2.json",
                     { Reply::ok(fmt::format(R"({{"latest": {{"release": "1.20.4", "snapshot": "1.20.4"}}, "versions": [
        {{"id": "1.20.4", "type": "release", "url": "{}/1.20.4.json", "sha1": "{}"}}]}})",
                                             base, core::sha1_hex(document))) });
        auto const installer = file_text(ORVANE_FAKE_INSTALLER_JAR);
        auto const installer_path
            = "/maven/net/minecraftforge/forge/1.20.4-49.0.1/forge-1.20.4-49.0.1-installer.jar";
        fake->script(installer_path, { Reply::ok(installer) });
        fake->script(fmt::format("{}.sha1", installer_path), { Reply::ok(core::sha1_hex(installer)) });
        ASSERT_EQ(::mkfifo(hold.c_str(), 0600), 0);
    }

    // What the fake installer does, and the FIFO it (or what it leaves) waits on.
    void tell_installer(std::string const& mode)
    {
        auto const game = core::DataLayout { data }.versions_dir().parent_path();
        std::filesystem::create_directories(game);
        std::ofstream(game / "orvane-fake-installer.properties")
            << fmt::format("mode={}\nid=1.20.4-forge-49.0.1\ninherits=1.20.4\nhold={}\n", mode, hold.string());
    }

    core::ProcessSpec install_spec() const
    {
        return cmd::orvane_cmd_spec(
            { "--data", data.string(), "version_install",
              R"({"mcVersion": "1.20.4", "loader": "forge", "loaderVersion": "49.0.1"})" },
            { { "ORVANE_ENDPOINTS", endpoints.string() }, { "XDG_CONFIG_HOME", (dir.path() / "config").string() } });
    }

    // Opens the FIFO for writing, which returns once its reader has opened it; invalid when none came.
    core::UniqueFd open_hold() const
    {
        auto opened = std::async(std::launch::async,
                                 [&] { return core::UniqueFd(::open(hold.c_str(), O_WRONLY | O_CLOEXEC)); });
        if (opened.wait_for(90s) == std::future_status::ready)
            return opened.get();
        // Ends the waiting open by opening the other side ourselves.
        core::UniqueFd const release(::open(hold.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        return {};
    }

    // The installer of `install`, which waits on the FIFO until it is opened and closed again. Nullopt, with the
    // install killed, when no installer came.
    std::optional<int> release_installer(RunningInstall& install) const
    {
        auto const release = open_hold();
        auto const running = cmd::children_of(install.launcher.pid());
        if (release.valid() && running.size() == 1U)
            return *running.begin();
        EXPECT_TRUE(install.launcher.kill());
        EXPECT_TRUE(install.launcher.wait());
        return std::nullopt;
    }

    orvane::testing::TempDir dir;
    std::unique_ptr<fakes::FakeServer> fake;
    std::filesystem::path const endpoints = dir.path() / "endpoints.json";
    std::filesystem::path const data = dir.path() / "data";
    std::filesystem::path const hold = dir.path() / "hold";
};

// The process the installer left ("left pid N group G" among the events) and the installer's process group.
struct LeftProcess {
    int pid = 0;
    int group = 0;
};

std::optional<LeftProcess> left_process(std::string const& events)
{
    std::smatch found;
    static std::regex const line(R"(left pid (\d+) group (\d+))");
    if (!std::regex_search(events, found, line))
        return std::nullopt;
    return LeftProcess { std::stoi(found[1]), std::stoi(found[2]) };
}

// What orvane-cmd printed, once the installer `installer` has ended and then the install has answered. What the
// installer left holds the output for 300 s; the answer waits for the installer's output at most the output drain
// and the pumps' stop after the installer's end, so it must come within that, with a few seconds more for the rest of
// the install and the program's exit on a loaded machine. A run that takes longer is killed.
std::optional<std::string> answer_after_the_installer(RunningInstall& install, int installer)
{
    // Only a bound for the failure: the installer ends on its own once released.
    if (!cmd::ends_within(installer, 60s)) {
        ADD_FAILURE() << "the installer never ended";
    }
    constexpr std::chrono::milliseconds finishing_allowance { 10'000 };
    auto const bound
        = launcher::InstallerTimings {}.output_drain + launcher::installer_pump_stop_limit + finishing_allowance;
    auto const answered = install.launcher.wait_for_exit(bound);
    bool const in_time = answered && *answered;
    if (!in_time) {
        EXPECT_TRUE(install.launcher.kill());
    }
    auto const status = install.launcher.wait();
    auto printed = install.printed.get();
    if (!in_time) {
        ADD_FAILURE() << "no answer within " << bound.count() << " ms of the installer's end\n" << printed;
        return std::nullopt;
    }
    EXPECT_TRUE(status && status->code == 0) << printed;
    return printed;
}

bool process_group_exists(int group)
{
    return ::kill(-group, 0) == 0 || errno != ESRCH;
}

TEST_F(LoaderInstallerKill, AKilledLauncherTakesItsInstallerWithIt)
{
    tell_installer("document");
    auto spec = install_spec();
    spec.stdout_mode = core::StdioMode::Null;
    spec.stderr_mode = core::StdioMode::Null;
    auto launcher = core::spawn_process(spec);
    ASSERT_TRUE(launcher) << launcher.error().message();

    // The open returns once the installer opens the FIFO to read it: it is running then, and waits for us.
    auto const writer = open_hold();
    if (!writer.valid()) {
        ADD_FAILURE() << "the installer never started";
        EXPECT_TRUE(launcher->kill());
        EXPECT_TRUE(launcher->wait());
        return;
    }
    auto const installers = cmd::children_of(launcher->pid());
    ASSERT_EQ(installers.size(), 1U);
    auto const jvm = *installers.begin();

    ASSERT_TRUE(launcher->kill());
    EXPECT_EQ(launcher->wait()->signal, SIGKILL);
    // Only a bound for the failure: the kernel ends the installer as the launcher goes.
    if (!cmd::ends_within(jvm, 60s)) {
        ADD_FAILURE() << "the installer outlived the launcher";
        ::kill(jvm, SIGKILL);
    }
}

// The installer waits for us, then ends at once, leaving a process in its group that holds its output for 300 s.
TEST_F(LoaderInstallerKill, WhatTheInstallerLeftInItsGroupEndsWithIt)
{
    AdoptedOrphans const adopted;
    tell_installer("leftover");
    auto install = start_install(install_spec());
    ASSERT_TRUE(install);
    auto const installer = release_installer(*install);
    ASSERT_TRUE(installer) << "the installer never started";
    auto const output = answer_after_the_installer(*install, *installer);
    ASSERT_TRUE(output);
    auto const left = left_process(*output);
    ASSERT_TRUE(left) << *output;
    EXPECT_EQ(left->group, *installer);
    auto const ended = AdoptedOrphans::reaped(left->pid);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(WIFSIGNALED(*ended) && WTERMSIG(*ended) == SIGKILL) << *ended;
    EXPECT_FALSE(process_group_exists(left->group));
}

// A process in a session of its own is out of the group's reach and lives on; the answer does not wait for it, and
// once it is given, our ends of the streams it holds are closed, so its next write ends it.
TEST_F(LoaderInstallerKill, ADaemonTheInstallerLeftDoesNotHoldTheAnswer)
{
    AdoptedOrphans const adopted;
    tell_installer("daemon");
    auto install = start_install(install_spec());
    ASSERT_TRUE(install);
    auto const installer = release_installer(*install);
    ASSERT_TRUE(installer) << "the installer never started";
    auto const output = answer_after_the_installer(*install, *installer);
    // Released whatever the answer, so the daemon never waits for ever.
    auto const release = open_hold();
    ASSERT_TRUE(release.valid()) << "the daemon never opened its FIFO";
    ASSERT_EQ(::write(release.get(), "go\n", 3), 3);
    ASSERT_TRUE(output);
    auto const left = left_process(*output);
    ASSERT_TRUE(left) << *output;
    auto const ended = AdoptedOrphans::reaped(left->pid);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(WIFSIGNALED(*ended) && WTERMSIG(*ended) == SIGPIPE) << *ended;
    EXPECT_FALSE(process_group_exists(left->group));
}

} // namespace
