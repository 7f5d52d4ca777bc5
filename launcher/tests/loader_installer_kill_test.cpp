// A launcher killed while a loader's installer runs (power button, task manager) used to leave the installer's JVM
// running on, writing into the game folder with nobody to take its result. The real orvane-cmd runs the fake
// installer (tests/java) against a plain-http fake of the vendor and the Forge repository on 127.0.0.1; the
// installer waits on a FIFO the test holds, so the kill comes while it surely runs.
#include "file_text.hpp"
#include "orvane_cmd_runner.hpp"
#include "temp_dir.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/core/process.hpp>
#include <orvane/core/unique_fd.hpp>
#include <orvane/fakes/fake_server.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using orvane::testing::file_text;
using namespace orvane;
using fakes::Reply;
namespace fs = std::filesystem;
namespace cmd = orvane::launcher::testing;

namespace {

// The processes `pid` started that are still its children.
std::set<int> children_of(int pid)
{
    std::set<int> children;
    std::error_code error;
    for (fs::directory_iterator it(fmt::format("/proc/{}/task", pid), error), end; !error && it != end;
         it.increment(error)) {
        std::istringstream listed(file_text(it->path() / "children"));
        for (int child = 0; listed >> child;)
            children.insert(child);
    }
    return children;
}

// Whether `pid` ends within `limit`, watched through a pidfd (it is not our child, so it cannot be waited for).
bool ends_within(int pid, std::chrono::milliseconds limit)
{
    core::UniqueFd const watched(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!watched.valid())
        return errno == ESRCH;
    pollfd ended { watched.get(), POLLIN, 0 };
    return ::poll(&ended, 1, static_cast<int>(limit.count())) == 1;
}

TEST(LoaderInstallerKill, AKilledLauncherTakesItsInstallerWithIt)
{
    orvane::testing::TempDir dir;
    auto fake = fakes::FakeServer::start({});
    ASSERT_TRUE(fake) << fake.error().message();
    auto const base = fmt::format("http://127.0.0.1:{}", (*fake)->port());
    auto const endpoints = dir.path() / "endpoints.json";
    std::ofstream(endpoints) << fmt::format(R"({{"vendor_meta": "{0}", "forge_maven": "{0}/maven"}})", base);

    auto const client = file_text(ORVANE_FAKE_GAME_JAR);
    (*fake)->script("/client.jar", { Reply::ok(client) });
    auto const document = fmt::format(R"({{"id": "1.20.4", "type": "release", "mainClass": "orvane.fakegame.FakeGame",
        "downloads": {{"client": {{"url": "{}/client.jar", "sha1": "{}", "size": {}}}}}, "libraries": []}})",
                                      base, core::sha1_hex(client), client.size());
    (*fake)->script("/1.20.4.json", { Reply::ok(document) });
    (*fake)->script("/mc/game/version_manifest_v2.json",
                    { Reply::ok(fmt::format(R"({{"latest": {{"release": "1.20.4", "snapshot": "1.20.4"}}, "versions": [
        {{"id": "1.20.4", "type": "release", "url": "{}/1.20.4.json", "sha1": "{}"}}]}})",
                                            base, core::sha1_hex(document))) });
    auto const installer = file_text(ORVANE_FAKE_INSTALLER_JAR);
    auto const installer_path = "/maven/net/minecraftforge/forge/1.20.4-49.0.1/forge-1.20.4-49.0.1-installer.jar";
    (*fake)->script(installer_path, { Reply::ok(installer) });
    (*fake)->script(fmt::format("{}.sha1", installer_path), { Reply::ok(core::sha1_hex(installer)) });

    auto const data = dir.path() / "data";
    auto const game = core::DataLayout { data }.versions_dir().parent_path();
    auto const hold = dir.path() / "hold";
    ASSERT_EQ(::mkfifo(hold.c_str(), 0600), 0);
    fs::create_directories(game);
    std::ofstream(game / "orvane-fake-installer.properties")
        << fmt::format("mode=document\nid=1.20.4-forge-49.0.1\ninherits=1.20.4\nhold={}\n", hold.string());

    auto spec = cmd::orvane_cmd_spec(
        { "--data", data.string(), "version_install",
          R"({"mcVersion": "1.20.4", "loader": "forge", "loaderVersion": "49.0.1"})" },
        { { "ORVANE_ENDPOINTS", endpoints.string() }, { "XDG_CONFIG_HOME", (dir.path() / "config").string() } });
    spec.stdout_mode = core::StdioMode::Null;
    spec.stderr_mode = core::StdioMode::Null;
    auto launcher = core::spawn_process(spec);
    ASSERT_TRUE(launcher) << launcher.error().message();

    // The open returns once the installer opens the FIFO to read it: it is running then, and waits for us.
    auto opened = std::async(std::launch::async, [&] { return core::UniqueFd(::open(hold.c_str(), O_WRONLY | O_CLOEXEC)); });
    if (opened.wait_for(std::chrono::seconds(90)) != std::future_status::ready) {
        ADD_FAILURE() << "the installer never started";
        core::UniqueFd const release(::open(hold.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        EXPECT_TRUE(launcher->kill());
        EXPECT_TRUE(launcher->wait());
        return;
    }
    auto const writer = opened.get();
    auto const installers = children_of(launcher->pid());
    ASSERT_EQ(installers.size(), 1U);
    auto const jvm = *installers.begin();

    ASSERT_TRUE(launcher->kill());
    EXPECT_EQ(launcher->wait()->signal, SIGKILL);
    // Only a bound for the failure: the kernel ends the installer as the launcher goes.
    if (!ends_within(jvm, std::chrono::seconds(60))) {
        ADD_FAILURE() << "the installer outlived the launcher";
        ::kill(jvm, SIGKILL);
    }
}

} // namespace
