// Forge and NeoForge installs through their official installers: a fake installer jar (tests/java) is published
// with its .sha1 on a loopback Maven beside the game vendor's fake, and run on the machine's JDK 17, the only Java
// the detector reports. What the fake does is told through a properties file in the game folder.
#include "adopted_orphans.hpp"
#include "command_calls.hpp"
#include "bridge/events.hpp"
#include "commands/instances/instance_commands.hpp"
#include "commands/versions/version_commands.hpp"
#include "event_log.hpp"
#include "masked_log_lines.hpp"
#include "operations/install/install_gate.hpp"
#include "operations/install/loader_installer.hpp"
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
        options.installer_timings = installer_timings;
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
        // The 1.12.2 shape: the whole game command line as one text.
        legacy_document.body = fmt::format(R"({{
  "id": "1.12.2", "type": "release", "mainClass": "orvane.fakegame.FakeGame",
  "downloads": {{"client": {{"url": "{}", "sha1": "{}", "size": {}}}}},
  "minecraftArguments": "--username ${{auth_player_name}} --version ${{version_name}} --gameDir ${{game_directory}} --assetsDir ${{assets_root}} --assetIndex ${{assets_index_name}} --uuid ${{auth_uuid}} --accessToken ${{auth_access_token}} --userType ${{user_type}} --versionType ${{version_type}}",
  "libraries": [
    {{"name": "orvane.test:fake-library:1.0", "downloads": {{"artifact": {{"path": "orvane/test/fake-library/1.0/fake-library-1.0.jar", "url": "{}", "sha1": "{}", "size": {}}}}}}}
  ]
}})",
                                           client.url(), client.sha1(), client.body.size(), library.url(),
                                           library.sha1(), library.body.size());
        launcher::testing::serve(*fake, legacy_document);
        fake->script("/mc/game/version_manifest_v2.json",
                     { fakes::Reply::ok(fmt::format(
                         R"({{"latest": {{"release": "1.20.4", "snapshot": "1.20.4"}}, "versions": [
                             {{"id": "1.20.4", "type": "release", "url": "{}", "sha1": "{}"}},
                             {{"id": "1.12.2", "type": "release", "url": "{}", "sha1": "{}"}}]}})",
                         document.url(), document.sha1(), legacy_document.url(), legacy_document.sha1())) });
    }

    // The installer jar of `path` on the fake Maven, its checksum file holding `checksum`.
    void publish_installer(std::string const& path, std::string const& checksum)
    {
        fake->script(path, { fakes::Reply::ok(installer_body) });
        fake->script(path + ".sha1", { fakes::Reply::ok(checksum) });
    }

    enum class Shape : bool { Current, Legacy };

    // What the fake installer will do when it runs.
    void tell_installer(std::string const& mode, std::string const& id = "", std::string const& inherits = "1.20.4",
                        Shape shape = Shape::Current, std::string const& more = "")
    {
        auto const game = layout().versions_dir().parent_path();
        fs::create_directories(game);
        ASSERT_TRUE(core::write_file_bytes(game / "orvane-fake-installer.properties",
                                           fmt::format("mode={}\nid={}\ninherits={}\nlegacy={}\n{}", mode, id,
                                                       inherits, shape == Shape::Legacy, more)));
    }

    // Starts the install of `build` of Forge without waiting for its answer.
    std::shared_ptr<launcher::testing::Answers> start_forge_install(std::string const& build)
    {
        auto answers = std::make_shared<launcher::testing::Answers>();
        EXPECT_TRUE(dispatcher.dispatch_command(
            launcher::testing::make_invoke("version_install", install_arguments("forge", build), answers)));
        return answers;
    }

    // The number after `prefix` in the first installer line that starts with it.
    int installer_line_number(std::string_view prefix)
    {
        auto const starts = [&](InstallProgress const& p) { return p.label.starts_with(prefix); };
        auto const progress = sink.wait_for(events::install_progress, [&](std::vector<InstallProgress> const& seen) {
            return std::any_of(seen.begin(), seen.end(), starts);
        });
        auto const line = std::find_if(progress.begin(), progress.end(), starts);
        return line == progress.end() ? 0 : std::stoi(line->label.substr(prefix.size()));
    }

    std::string install_arguments(std::string const& loader, std::string const& version,
                                  std::string const& mc_version = "1.20.4") const
    {
        return fmt::format(R"({{"mcVersion": "{}", "loader": "{}", "loaderVersion": {}}})", mc_version, loader,
                           json::to_json(version));
    }

    std::string forge_path(std::string const& build, std::string const& mc_version = "1.20.4") const
    {
        return fmt::format("/net/minecraftforge/forge/{1}-{0}/forge-{1}-{0}-installer.jar", build, mc_version);
    }

    std::string neoforge_path(std::string const& build) const
    {
        return fmt::format("/releases/net/neoforged/neoforge/{0}/neoforge-{0}-installer.jar", build);
    }

    // A new instance of the loader version, set to run on the test's Java.
    minecraft::CreatedInstance create_instance(std::string const& loader, std::string const& version,
                                               std::string const& mc_version = "1.20.4")
    {
        auto const created = resolved<minecraft::CreatedInstance>(
            "instance_create", fmt::format(R"({{"name": "Modded", "mcVersion": "{}", "loader": "{}", "loaderVersion": {}}})",
                                           mc_version, loader, json::to_json(version)));
        resolved<minecraft::Instance>("instance_update",
            fmt::format(R"({{"id": {}, "name": "Modded", "memoryMb": 512, "javaPath": {}, "jvmArgs": []}})",
                        json::to_json(created.instance.id), json::to_json(std::string(ORVANE_TEST_JAVA))));
        return created;
    }

    // Launches a new instance of the installed loader version; the game's output lines once it has exited.
    std::vector<GameLogLine> launch(std::string const& loader, std::string const& version,
                                    std::string const& mc_version = "1.20.4")
    {
        auto const created = create_instance(loader, version, mc_version);
        EXPECT_FALSE(created.needs_install);
        resolved<GameProcess>("instance_launch", fmt::format(R"({{"id": {}}})", json::to_json(created.instance.id)));
        sink.wait_for(events::game_exited, [&](std::vector<GameExited> const& seen) {
            return std::any_of(seen.begin(), seen.end(),
                               [&](auto const& exit) { return exit.instance_id == created.instance.id; });
        });
        auto lines = sink.wait_for(events::game_log, [&](std::vector<GameLogLine> const& seen) {
            return std::any_of(seen.begin(), seen.end(), [&](auto const& line) {
                return line.instance_id == created.instance.id && line.line == "exiting";
            });
        });
        std::erase_if(lines, [&](auto const& line) { return line.instance_id != created.instance.id; });
        return lines;
    }

    static bool has_line(std::vector<GameLogLine> const& lines, std::string_view text)
    {
        return std::any_of(lines.begin(), lines.end(), [&](auto const& line) { return line.line == text; });
    }

    InstallerTimings installer_timings; // Subclasses shorten them before SetUp.
    std::unique_ptr<fakes::FakeServer> fake;
    std::string installer_body;
    Served client { "piston-data.mojang.com", "/v1/objects/fake/client.jar", "" };
    Served library { "libraries.minecraft.net", "/orvane/test/fake-library/1.0/fake-library-1.0.jar", "" };
    Served document { "piston-meta.mojang.com", "/v1/packages/fake/1.20.4.json", "" };
    Served legacy_document { "piston-meta.mojang.com", "/v1/packages/fake/1.12.2.json", "" };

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
    // The base's verified client jar is copied, not fetched a second time.
    EXPECT_EQ(fake->request_count(client.path), 1U);
    EXPECT_EQ(file_text(versions / summary.version_id / (summary.version_id + ".jar")), client.body);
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
    // The installer's own document, which still names its parent, does not stay beside the finished one.
    EXPECT_FALSE(fs::exists(versions / summary.version_id / "neoforge-20.4.80.json"));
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

// An installer printing a key and its value on two lines once showed the value in the install's progress and in
// its failure message.
TEST_F(LoaderInstaller, MasksAValueOnTheLineAfterItsKey)
{
    publish_installer(forge_path("49.0.1"), core::sha1_hex(installer_body));
    auto const output = layout().versions_dir().parent_path() / "installer-output.txt";
    tell_installer("fail", "", "1.20.4", Shape::Current, "output=" + output.string());
    ASSERT_TRUE(core::write_file_bytes(output, "  \"access_token\":\n      \"eyJ.split.sig\",\naccessToken=\n"
                                               "eyJ.split.sig\nAuthorization: Bearer\neyJ.split.sig\n"));
    auto const failed = rejected("version_install", install_arguments("forge", "49.0.1"));
    EXPECT_EQ(failed.message, "process error: the installer exited with exit code: 1. Last output:\n"
                              "  \"access_token\":\n      \"***redacted***\",\naccessToken=\n***redacted***\n"
                              "Authorization: Bearer\n***redacted***");
    for (auto const& progress : sink.payloads(events::install_progress))
        EXPECT_EQ(progress.label.find("eyJ"), std::string::npos) << progress.label;
}

// Each of these lines was masked wrongly in the install's progress and its failure message.
TEST_F(LoaderInstaller, MasksEveryLineTheMaskingOnceReadWrongly)
{
    publish_installer(forge_path("49.0.1"), core::sha1_hex(installer_body));
    auto const output = layout().versions_dir().parent_path() / "installer-output.txt";
    tell_installer("fail", "", "1.20.4", Shape::Current, "output=" + output.string());
    ASSERT_TRUE(core::write_file_bytes(output, orvane::testing::printed_log_text()));
    auto const failed = rejected("version_install", install_arguments("forge", "49.0.1"));
    EXPECT_EQ(failed.message,
              "process error: the installer exited with exit code: 1. Last output:\n" + orvane::testing::masked_log_text());
    for (auto const& progress : sink.payloads(events::install_progress)) {
        for (std::string_view const secret : { "hunter2", "nextLineSecret", "attributeSecret", "ghp_", "eyJhbGci" })
            EXPECT_EQ(progress.label.find(secret), std::string::npos) << progress.label;
    }
}

// Installs that fail after the installer wrote its document: Forge's names a jar of its own with an empty address
// but did not write it, NeoForge's (in a folder it names itself) has no main class. Nothing of the run may pass for
// an installed version (a document still naming its parent launched with no game jar and no player) or keep the
// next install from finding what its installer writes.
TEST_F(LoaderInstaller, AFailedFinalisationLeavesNothingInstalledAndTheNextInstallStartsClean)
{
    struct Case {
        std::string loader;
        std::string build;
        std::string installer;
        std::string folder; // Where the installer writes its document.
        std::string id;
        std::string mode;
        std::string code;
        std::string message;
    };
    auto const digest = core::sha1_hex(installer_body);
    auto const versions = layout().versions_dir();
    auto const jar = layout().libraries_dir() / "orvane/test/fake-loader/1.0/fake-loader-1.0.jar";
    for (auto const& c : std::vector<Case> {
             { "forge", "49.0.1", forge_path("49.0.1"), "1.20.4-forge-49.0.1", "1.20.4-forge-49.0.1", "unplaced",
               "not_found",
               fmt::format("not found: library orvane.test:fake-loader:1.0 is missing from {}: the loader's installer "
                           "did not place it",
                           jar.string()) },
             { "neoforge", "20.4.80", neoforge_path("20.4.80"), "neoforge-20.4.80", "1.20.4-neoforge-20.4.80", "nomain",
               "invalid_input",
               "invalid input: the installer produced a version document without a main class; the install is "
               "incomplete" },
         }) {
        SCOPED_TRACE(c.loader);
        publish_installer(c.installer, digest);
        tell_installer(c.mode, c.folder);
        auto const failed = rejected("version_install", install_arguments(c.loader, c.build));
        EXPECT_EQ(failed.code, c.code);
        EXPECT_EQ(failed.message, c.message);
        // Nothing of the run stays: not the folder the install made, nor the game jar copied into it.
        EXPECT_FALSE(fs::exists(versions / c.id));
        EXPECT_FALSE(fs::exists(versions / c.folder));
        auto const instance = create_instance(c.loader, c.build);
        EXPECT_TRUE(instance.needs_install);
        auto const launch_arguments = fmt::format(R"({{"id": {}}})", json::to_json(instance.instance.id));
        EXPECT_EQ(rejected("instance_launch", launch_arguments).code, "version_not_installed");

        // What an unfinished install of an earlier launcher left under the final name is refused too.
        fs::create_directories(versions / c.id);
        ASSERT_TRUE(core::write_file_bytes(versions / c.id / (c.id + ".json"),
            fmt::format(R"({{"id": "{}", "inheritsFrom": "1.20.4", "mainClass": "orvane.fakegame.FakeGame"}})", c.id)));
        auto const raw = rejected("instance_launch", launch_arguments);
        EXPECT_EQ(raw.code, "version_not_installed");
        EXPECT_EQ(raw.message, fmt::format("Minecraft {} was not installed completely: its version document still "
                                           "depends on 1.20.4. Install it again.",
                                           c.id));
        // The list says the same as the launch: not ready.
        auto const listed = resolved<std::vector<minecraft::Instance>>("instances_list", "{}");
        auto const shown = std::find_if(listed.begin(), listed.end(),
                                        [&](auto const& entry) { return entry.id == instance.instance.id; });
        ASSERT_NE(shown, listed.end());
        EXPECT_FALSE(shown->ready);

        tell_installer("document", c.folder);
        EXPECT_EQ(resolved<InstallSummary>("version_install", install_arguments(c.loader, c.build)).version_id, c.id);
        EXPECT_TRUE(has_line(launch(c.loader, c.build), "arg: --fakeLoader"));
    }
}

// Forge for 1.12.2 and older starts through its tweak class, which only its own argument string names.
TEST_F(LoaderInstaller, ALegacyForgeProfileLaunchesWithItsOwnArgumentString)
{
    publish_installer(forge_path("14.23.5.2860", "1.12.2"), core::sha1_hex(installer_body));
    tell_installer("document", "1.12.2-forge-14.23.5.2860", "1.12.2", Shape::Legacy);
    resolved<InstallSummary>("version_install", install_arguments("forge", "14.23.5.2860", "1.12.2"));
    auto const lines = launch("forge", "14.23.5.2860", "1.12.2");
    auto const count = [&](std::string_view text) {
        return std::count_if(lines.begin(), lines.end(), [&](auto const& line) { return line.line == text; });
    };
    for (auto const* argument : { "--tweakClass", "net.minecraftforge.fml.common.launcher.FMLTweaker", "--versionType",
                                  "Forge", "--username", "--gameDir" }) {
        SCOPED_TRACE(argument);
        EXPECT_EQ(count(fmt::format("arg: {}", argument)), 1);
    }
}

TEST_F(LoaderInstaller, CancelKillsTheInstallersProcessGroup)
{
    publish_installer(forge_path("49.0.1"), core::sha1_hex(installer_body));
    tell_installer("sleep");
    auto const answers = start_forge_install("49.0.1");
    auto const pid = installer_line_number("pid ");
    ASSERT_GT(pid, 0);

    EXPECT_TRUE(resolved<bool>("version_cancel", R"({"mcVersion": "1.20.4", "loader": "forge"})"));
    auto const answer = answers->wait_for(1).at(0);
    EXPECT_FALSE(answer.resolved);
    EXPECT_EQ(json::from_json<CommandError>(answer.json).value_or(CommandError {}).code, "cancelled");
    // The installer led its own group; by the answer the whole group is gone and reaped.
    EXPECT_EQ(::kill(-pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

// An installer document too large to read failed the install but stayed under the final name, still naming its
// parent, and the version counted as installed. Whether or not the version folder was there before, the document
// goes.
TEST_F(LoaderInstaller, ADocumentTooLargeToReadDoesNotStayUnderTheFinalName)
{
    publish_installer(forge_path("49.0.1"), core::sha1_hex(installer_body));
    auto const id = std::string("1.20.4-forge-49.0.1");
    auto const folder = layout().versions_dir() / id;
    enum class Before : bool { NoFolder, EmptyFolder };
    for (auto const before : { Before::NoFolder, Before::EmptyFolder }) {
        SCOPED_TRACE(before == Before::NoFolder ? "no folder before" : "an empty folder before");
        if (before == Before::EmptyFolder)
            fs::create_directories(folder);
        tell_installer("huge", id);
        auto const failed = rejected("version_install", install_arguments("forge", "49.0.1"));
        EXPECT_EQ(failed.code, "invalid_input");
        EXPECT_EQ(failed.message, fmt::format("invalid input: {} is larger than {} bytes",
                                              (folder / (id + ".json")).string(), core::max_document_bytes));
        EXPECT_FALSE(fs::exists(folder / (id + ".json")));
        EXPECT_EQ(fs::exists(folder), before == Before::EmptyFolder);
        EXPECT_TRUE(create_instance("forge", "49.0.1").needs_install);
    }
}

class HungLoaderInstaller : public LoaderInstaller {
protected:
    // The limit runs from the spawn: it leaves room for a JVM to start and print its pid on a loaded machine.
    HungLoaderInstaller() { installer_timings.time_limit = std::chrono::seconds(30); }
};

// A hung installer held its install for ever.
TEST_F(HungLoaderInstaller, IsEndedWithItsProcessGroupOnceItsTimeLimitHasPassed)
{
    publish_installer(forge_path("49.0.1"), core::sha1_hex(installer_body));
    tell_installer("sleep");
    auto const answers = start_forge_install("49.0.1");
    auto const pid = installer_line_number("pid ");
    ASSERT_GT(pid, 0);
    auto const answer = answers->wait_for(1).at(0);
    EXPECT_FALSE(answer.resolved);
    auto const error = json::from_json<CommandError>(answer.json).value_or(CommandError {});
    EXPECT_EQ(error.code, "process");
    EXPECT_EQ(error.message, fmt::format("process error: the installer did not finish within 30 seconds and was "
                                         "ended. Last output:\npid {}",
                                         pid));
    EXPECT_EQ(::kill(-pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_FALSE(fs::exists(layout().versions_dir() / "1.20.4-forge-49.0.1"));
}

class LeftoverLoaderInstaller : public LoaderInstaller {
protected:
    LeftoverLoaderInstaller() { installer_timings.output_drain = std::chrono::milliseconds(300); }
};

// A process the installer started and left behind kept its output open, and the install waited until it ended.
TEST_F(LeftoverLoaderInstaller, AProcessLeftHoldingTheOutputDoesNotHoldTheInstall)
{
    launcher::testing::AdoptedOrphans const adopted;
    publish_installer(forge_path("49.0.1"), core::sha1_hex(installer_body));
    tell_installer("leftover", "1.20.4-forge-49.0.1");
    auto const answers = start_forge_install("49.0.1");
    auto const left = installer_line_number("left pid ");
    ASSERT_GT(left, 0);
    // Within the wait's bound only when the install does not wait for the process, which lives 300 s.
    sink.wait_for(events::install_progress, [](std::vector<InstallProgress> const& seen) {
        return std::any_of(seen.begin(), seen.end(), [](auto const& p) {
            return p.stage == "done" && p.version_id == "1.20.4-forge-49.0.1";
        });
    });
    auto const ended = launcher::testing::AdoptedOrphans::reaped(left);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(WIFSIGNALED(*ended) && WTERMSIG(*ended) == SIGKILL) << *ended; // Ended with the installer's group.
    auto const answer = answers->wait_for(1).at(0);
    EXPECT_TRUE(answer.resolved) << answer.json;
    EXPECT_TRUE(has_line(launch("forge", "49.0.1"), "arg: --fakeLoader"));
}

// An installer that put a link in place of the version folder had the game jar and the finished document written
// outside the data folder, and the install succeeded.
TEST_F(LoaderInstaller, AVersionFolderTheInstallerLinkedElsewhereIsNotWrittenThrough)
{
    publish_installer(forge_path("49.0.1"), core::sha1_hex(installer_body));
    auto const id = std::string("1.20.4-forge-49.0.1");
    auto const outside = m_dir.path() / "outside";
    tell_installer("document", id, "1.20.4", Shape::Current, fmt::format("outside={}\n", outside.string()));
    auto const raw = layout().versions_dir() / id / (id + ".json");
    auto const failed = rejected("version_install", install_arguments("forge", "49.0.1"));
    EXPECT_EQ(failed.code, "invalid_input");
    EXPECT_EQ(failed.message, fmt::format("invalid input: {} is a link left by the loader's installer; the launcher "
                                          "does not write through it",
                                          raw.parent_path().string()));
    // The link goes, and what it pointed to holds only what the installer wrote there itself.
    EXPECT_FALSE(fs::exists(fs::symlink_status(raw.parent_path())));
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(outside))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> { id + ".json" });
    auto const left = minecraft::read_version_json(outside / (id + ".json"));
    ASSERT_TRUE(left) << left.error().message();
    EXPECT_EQ(left->inherits_from, "1.20.4");
    EXPECT_TRUE(create_instance("forge", "49.0.1").needs_install);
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
