// Forge and NeoForge installs through their official installers: a fake installer jar (tests/java) is published
// with its .sha1 on a loopback Maven beside the game vendor's fake, and run on the machine's JDK 17, the only Java
// the detector reports. What the fake does is told through a properties file in the game folder.
#include "command_calls.hpp"
#include "commands/events.hpp"
#include "commands/instances/instance_commands.hpp"
#include "commands/versions/version_commands.hpp"
#include "event_log.hpp"
#include "install/install_gate.hpp"
#include "install/loader_installer.hpp"
#include "state_fixture.hpp"
#include "version_services.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/json_codec.hpp>
#include <orvane/minecraft/instances.hpp>
#include <orvane/minecraft/version_documents.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::launcher;
using launcher::testing::Served;
namespace fs = std::filesystem;

namespace {

std::string file_text(fs::path const& file)
{
    auto bytes = core::read_file_bytes(file);
    EXPECT_TRUE(bytes) << bytes.error().message();
    return bytes.value_or(std::string());
}

class LoaderInstaller : public launcher::testing::StateFixture, public launcher::testing::CommandCalls {
    CommandDispatcher& command_dispatcher() override { return dispatcher; }

protected:
    void SetUp() override
    {
        auto server = launcher::testing::start_version_services({ "maven.minecraftforge.net", "maven.neoforged.net" });
        ASSERT_TRUE(server) << server.error().message();
        fake = std::move(*server);
        publish_vanilla();
        installer_body = file_text(ORVANE_FAKE_INSTALLER_JAR);
        m_detector->java = { { ORVANE_TEST_JAVA, "17", 17, "Test", "amd64", "test" } };
        auto options = this->options();
        options.runtime = &runtime;
        launcher::testing::route_to(options, *fake);
        state = build(std::move(options));
        ASSERT_TRUE(state);
        register_version_commands(dispatcher, state);
        register_instance_commands(dispatcher, state);
    }

    void publish_vanilla()
    {
        client.body = file_text(ORVANE_FAKE_GAME_JAR);
        library.body = file_text(ORVANE_FAKE_LIBRARY_JAR);
        for (auto const* file : { &client, &library })
            launcher::testing::serve(*fake, *file);
        document.body = fmt::format(R"({{
  "id": "1.20.4", "type": "release", "mainClass": "orvane.fakegame.FakeGame",
  "downloads": {{"client": {{"url": "{}", "sha1": "{}", "size": {}}}}},
  "javaVersion": {{"majorVersion": 17, "component": "java-runtime-gamma"}},
  "arguments": {{"game": ["--version", "${{version_name}}"], "jvm": ["-cp", "${{classpath}}"]}},
  "libraries": [
    {{"name": "orvane.test:fake-library:1.0", "downloads": {{"artifact": {{"path": "orvane/test/fake-library/1.0/fake-library-1.0.jar", "url": "{}", "sha1": "{}", "size": {}}}}}}}
  ]
}})",
                                    client.url(), client.sha1(), client.body.size(), library.url(), library.sha1(),
                                    library.body.size());
        launcher::testing::serve(*fake, document);
        fake->script("/mc/game/version_manifest_v2.json",
                     { fakes::Reply::ok(fmt::format(
                         R"({{"latest": {{"release": "1.20.4", "snapshot": "1.20.4"}}, "versions": [
                             {{"id": "1.20.4", "type": "release", "url": "{}", "sha1": "{}"}}]}})",
                         document.url(), document.sha1())) });
    }

    // The installer jar of `path` on the fake Maven, its checksum file holding `checksum`.
    void publish_installer(std::string const& path, std::string const& checksum)
    {
        fake->script(path, { fakes::Reply::ok(installer_body) });
        fake->script(path + ".sha1", { fakes::Reply::ok(checksum) });
    }

    // What the fake installer will do when it runs.
    void tell_installer(std::string const& mode, std::string const& id = "", std::string const& inherits = "1.20.4")
    {
        auto const game = layout().versions_dir().parent_path();
        fs::create_directories(game);
        ASSERT_TRUE(core::write_file_bytes(game / "orvane-fake-installer.properties",
                                           fmt::format("mode={}\nid={}\ninherits={}\n", mode, id, inherits)));
    }

    std::string install_arguments(std::string const& loader, std::string const& version) const
    {
        return fmt::format(R"({{"mcVersion": "1.20.4", "loader": "{}", "loaderVersion": {}}})", loader,
                           json::to_json(version));
    }

    std::string forge_path(std::string const& build) const
    {
        return fmt::format("/net/minecraftforge/forge/1.20.4-{0}/forge-1.20.4-{0}-installer.jar", build);
    }

    std::string neoforge_path(std::string const& build) const
    {
        return fmt::format("/releases/net/neoforged/neoforge/{0}/neoforge-{0}-installer.jar", build);
    }

    // Launches a new instance of the installed loader version; the game's output lines once it has exited.
    std::vector<GameLogLine> launch(std::string const& loader, std::string const& version)
    {
        auto const created = resolved<minecraft::CreatedInstance>(
            "instance_create", fmt::format(R"({{"name": "Modded", "mcVersion": "1.20.4", "loader": "{}", "loaderVersion": {}}})",
                                           loader, json::to_json(version)));
        EXPECT_FALSE(created.needs_install);
        auto const args = fmt::format(R"({{"id": {}}})", json::to_json(created.instance.id));
        resolved<minecraft::Instance>("instance_update",
            fmt::format(R"({{"id": {}, "name": "Modded", "memoryMb": 512, "javaPath": {}, "jvmArgs": []}})",
                        json::to_json(created.instance.id), json::to_json(std::string(ORVANE_TEST_JAVA))));
        resolved<GameProcess>("instance_launch", args);
        sink.wait_for(events::game_exited, [](std::vector<GameExited> const& seen) { return !seen.empty(); });
        return sink.wait_for(events::game_log, [](std::vector<GameLogLine> const& lines) { return has_line(lines, "exiting"); });
    }

    static bool has_line(std::vector<GameLogLine> const& lines, std::string_view text)
    {
        return std::any_of(lines.begin(), lines.end(), [&](auto const& line) { return line.line == text; });
    }

    std::unique_ptr<fakes::FakeServer> fake;
    std::string installer_body;
    Served client { "piston-data.mojang.com", "/v1/objects/fake/client.jar", "" };
    Served library { "libraries.minecraft.net", "/orvane/test/fake-library/1.0/fake-library-1.0.jar", "" };
    Served document { "piston-meta.mojang.com", "/v1/packages/fake/1.20.4.json", "" };

    launcher::testing::EventLog sink;
    EventEmitter events { sink };
    CommandDispatcher dispatcher { runtime, events };
    std::shared_ptr<AppState> state;
    // Last: it waits for the pumps and watchers before the emitter they use goes.
    core::TaskRuntime runtime { core::RuntimeOptions { .worker_threads = 2 } };
};

TEST_F(LoaderInstaller, ForgeInstallsItsVanillaBaseRunsTheInstallerAndLaunches)
{
    publish_installer(forge_path("49.0.1"), core::sha1_hex(installer_body));
    tell_installer("document", "1.20.4-forge-49.0.1");
    auto const summary = resolved<InstallSummary>("version_install", install_arguments("forge", "49.0.1"));
    EXPECT_EQ(summary.version_id, "1.20.4-forge-49.0.1");
    EXPECT_EQ(summary.method, "installer");
    EXPECT_EQ(summary.bytes, 0U);
    EXPECT_GE(summary.files_downloaded, 1U);

    auto const versions = layout().versions_dir();
    EXPECT_TRUE(fs::is_regular_file(versions / "1.20.4" / "1.20.4.json")); // The base came first.
    EXPECT_TRUE(fs::is_regular_file(layout().cache_dir() / "installers" / "forge-1.20.4-49.0.1-installer.jar"));
    auto const saved = minecraft::read_version_json(versions / summary.version_id / (summary.version_id + ".json"));
    ASSERT_TRUE(saved) << saved.error().message();
    EXPECT_FALSE(saved->inherits_from);
    EXPECT_EQ(saved->id, summary.version_id);
    ASSERT_TRUE(saved->downloads.client);
    EXPECT_EQ(saved->downloads.client->sha1, client.sha1());
    // The installer's document names no Java: the game version's own requirement is kept.
    ASSERT_TRUE(saved->java_version);
    EXPECT_EQ(saved->java_version->major_version, 17U);

    // Events reach the sink on their own thread, possibly after the answer.
    auto const progress = sink.wait_for(events::install_progress, [&](std::vector<InstallProgress> const& seen) {
        return std::any_of(seen.begin(), seen.end(),
                           [&](auto const& p) { return p.stage == "done" && p.version_id == summary.version_id; });
    });
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), (InstallProgress { summary.version_id, "done", "Forge installed", 0, 0,
                                                   summary.files_downloaded, summary.files_downloaded }));
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](auto const& p) {
        return p.stage == "installer" && p.label == "installing 1.20.4-forge-49.0.1";
    }));

    auto const lines = launch("forge", "49.0.1");
    auto const libraries = layout().libraries_dir();
    EXPECT_TRUE(has_line(lines, fmt::format("classpath: {}:{}:{}",
                                            (libraries / "orvane/test/fake-loader/1.0/fake-loader-1.0.jar").string(),
                                            (libraries / "orvane/test/fake-library/1.0/fake-library-1.0.jar").string(),
                                            (versions / "1.20.4-forge-49.0.1" / "1.20.4-forge-49.0.1.jar").string())))
        << fmt::format("{}", fmt::join(sink.all(), "\n"));
    EXPECT_TRUE(has_line(lines, "arg: --fakeLoader"));
}

TEST_F(LoaderInstaller, NeoForgeFolderIsMovedUnderTheLauncherIdAndTheCachedJarIsReused)
{
    // Upper case and the jar's name after two blanks, as some repositories publish it.
    auto digest = core::sha1_hex(installer_body);
    std::transform(digest.begin(), digest.end(), digest.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    publish_installer(neoforge_path("20.4.80"), digest + "  neoforge-20.4.80-installer.jar\n");
    tell_installer("document", "neoforge-20.4.80");
    auto const summary = resolved<InstallSummary>("version_install", install_arguments("neoforge", "20.4.80"));
    EXPECT_EQ(summary.version_id, "1.20.4-neoforge-20.4.80");
    auto const versions = layout().versions_dir();
    EXPECT_FALSE(fs::exists(versions / "neoforge-20.4.80"));
    auto const saved = minecraft::read_version_json(versions / summary.version_id / (summary.version_id + ".json"));
    ASSERT_TRUE(saved) << saved.error().message();
    EXPECT_EQ(saved->id, summary.version_id);
    EXPECT_FALSE(saved->inherits_from);
    auto const progress = sink.wait_for(events::install_progress, [&](std::vector<InstallProgress> const& seen) {
        return std::any_of(seen.begin(), seen.end(),
                           [&](auto const& p) { return p.stage == "done" && p.version_id == summary.version_id; });
    });
    EXPECT_EQ(progress.back().label, "NeoForge installed");

    // Again: the cached installer verifies, so only its checksum is asked for.
    resolved<InstallSummary>("version_install", install_arguments("neoforge", "20.4.80"));
    EXPECT_EQ(fake->request_count(neoforge_path("20.4.80")), 1U);
    EXPECT_EQ(fake->request_count(neoforge_path("20.4.80") + ".sha1"), 2U);

    EXPECT_TRUE(has_line(launch("neoforge", "20.4.80"), "arg: --fakeLoader"));
}

TEST_F(LoaderInstaller, RefusesBeforeRunningAnything)
{
    struct Case {
        std::string version;
        std::string checksum;
        std::string code;
        std::string message;
        std::size_t checksum_requests;
    };
    auto const digest = core::sha1_hex(installer_body);
    auto const not_sha1
        = "invalid input: the installer checksum published by the loader is not a SHA-1 digest; refusing to run it";
    for (auto const& c : std::vector<Case> {
             { "49.0.2", digest.substr(1), "invalid_input", not_sha1, 1 },
             { "49.0.3", digest.substr(0, 20) + " " + digest.substr(21), "invalid_input", not_sha1, 1 },
             { "1.20.1-../../x", digest, "invalid_input", "invalid input: invalid loader version", 0 },
         }) {
        auto const path = forge_path(c.version);
        publish_installer(path, c.checksum);
        auto const error = rejected("version_install", install_arguments("forge", c.version));
        EXPECT_EQ(error.code, c.code) << c.version;
        EXPECT_EQ(error.message, c.message) << c.version;
        EXPECT_EQ(fake->request_count(path), 0U) << c.version;
        EXPECT_EQ(fake->request_count(path + ".sha1"), c.checksum_requests) << c.version;
    }
    EXPECT_FALSE(fs::exists(layout().root / "x"));
}

TEST_F(LoaderInstaller, InstallerFailuresAreReported)
{
    publish_installer(forge_path("49.0.1"), core::sha1_hex(installer_body));
    tell_installer("fail");
    auto const failed = rejected("version_install", install_arguments("forge", "49.0.1"));
    std::string expected = "process error: the installer exited with exit code: 1. Last output:";
    for (int line = 41; line <= 100; ++line)
        expected += fmt::format("\ninstaller line {}", line);
    EXPECT_EQ(failed.code, "process");
    EXPECT_EQ(failed.message, expected);

    tell_installer("nomain", "1.20.4-forge-49.0.1");
    auto const incomplete = rejected("version_install", install_arguments("forge", "49.0.1"));
    EXPECT_EQ(incomplete.message,
              "invalid input: the installer produced a version document without a main class; the install is "
              "incomplete");

    // Bytes that are not UTF-8, then 200 KiB: the output is read to its end and the install completes.
    tell_installer("noisy", "1.20.4-forge-49.0.1");
    EXPECT_EQ(resolved<InstallSummary>("version_install", install_arguments("forge", "49.0.1")).version_id,
              "1.20.4-forge-49.0.1");
}

TEST_F(LoaderInstaller, CancelKillsTheInstallersProcessGroup)
{
    publish_installer(forge_path("49.0.1"), core::sha1_hex(installer_body));
    tell_installer("sleep");
    auto const answers = std::make_shared<launcher::testing::Answers>();
    ASSERT_TRUE(dispatcher.dispatch_command(
        launcher::testing::make_invoke("version_install", install_arguments("forge", "49.0.1"), answers)));
    auto const progress = sink.wait_for(events::install_progress, [](std::vector<InstallProgress> const& seen) {
        return std::any_of(seen.begin(), seen.end(), [](auto const& p) { return p.label.starts_with("pid "); });
    });
    auto const line = std::find_if(progress.begin(), progress.end(), [](auto const& p) { return p.label.starts_with("pid "); });
    ASSERT_NE(line, progress.end());
    auto const pid = std::stoi(line->label.substr(4));

    EXPECT_TRUE(resolved<bool>("version_cancel", R"({"mcVersion": "1.20.4", "loader": "forge"})"));
    auto const answer = answers->wait_for(1).at(0);
    EXPECT_FALSE(answer.resolved);
    EXPECT_EQ(json::from_json<CommandError>(answer.json).value_or(CommandError {}).code, "cancelled");
    // The installer led its own group; by the answer the whole group is gone and reaped.
    EXPECT_EQ(::kill(-pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(InstallerDocument, IsNeverTakenFromAFolderAnotherInstallIsWriting)
{
    orvane::testing::TempDir dir;
    core::DataLayout const layout { dir.path() };
    auto const write = [&](std::string const& id) {
        fs::create_directories(layout.versions_dir() / id);
        EXPECT_TRUE(core::write_file_bytes(layout.versions_dir() / id / (id + ".json"),
            fmt::format(R"({{"id": "{}", "mainClass": "m", "inheritsFrom": "1.20.4"}})", id)));
    };
    write("1.20.4");
    write("1.20.4-fabric-other"); // Sorts before the installer's own folder.
    write("neoforge-20.4.80");
    auto const held = enter_install_gate(layout.versions_dir() / "1.20.4-fabric-other", {});
    auto const found = await_installer_version(layout, "1.20.4", "1.20.4-neoforge-20.4.80", {});
    ASSERT_TRUE(found) << found.error().message();
    EXPECT_EQ(*found, layout.versions_dir() / "neoforge-20.4.80" / "neoforge-20.4.80.json");
}

TEST(InstallerChecksum, ReadsTheDigestAtTheStartOfThePublishedText)
{
    auto const digest = std::string(40, 'a');
    EXPECT_EQ(published_sha1("  " + std::string(40, 'A') + "  forge-installer.jar\n"), digest);
    EXPECT_EQ(published_sha1(digest), digest);
    EXPECT_FALSE(published_sha1(std::string(39, 'a')));
    EXPECT_FALSE(published_sha1(std::string(39, 'a') + "g"));
    EXPECT_FALSE(published_sha1(""));
}

} // namespace
