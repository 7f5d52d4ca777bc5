// Installs and launches of documents shaped like the vendor's real ones, served from the loopback fake: a
// 1.12-era document (a logging configuration, the "virtual" legacy asset index, arguments as one text), a pre-1.6
// one whose index maps its objects to the instance's resources, and a current one whose natives are class-path
// jars. The fake game prints what it was started with, so the tests read the launch back from its output.
#include "command_calls.hpp"
#include "bridge/events.hpp"
#include "commands/instances/instance_commands.hpp"
#include "commands/versions/version_commands.hpp"
#include "event_log.hpp"
#include "file_text.hpp"
#include "state_fixture.hpp"
#include "version_services.hpp"
#include "zip_writer.hpp"

#include <orvane/core/json_codec.hpp>
#include <orvane/minecraft/instances.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::launcher;
using launcher::testing::Served;
using orvane::testing::file_text;
namespace fs = std::filesystem;

namespace {

// Far beyond a JVM's start on a loaded machine; only a broken launch waits this long.
constexpr std::chrono::seconds event_deadline { 60 };

// Replaces each occurrence of a key with its value and resumes the search after the inserted text,
// so a value that contains its own key is not expanded again. Keys are taken in map order, so a
// value put in for `@CLIENT@` is still searched for the later `@INDEX@`. Keys must not be empty:
// an empty one matches at every position and the loop would not end.
std::string filled(std::string text, std::map<std::string, std::string> const& values)
{
    for (auto const& [key, value] : values)
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    return text;
}

// Each test publishes its documents, then the manifest that lists them, then calls
// `install_and_launch`. Every hash and size in the published JSON is computed from the served
// bodies, so a body must have its final content before any JSON that names it is built.
class DocumentShapesLaunch : public launcher::testing::StateFixture, public launcher::testing::CommandCalls {
    CommandDispatcher& command_dispatcher() override { return dispatcher; }

protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use `fake`
        // and `state` without checking them.
        auto server = launcher::testing::start_version_services();
        ASSERT_TRUE(server) << server.error().message();
        fake = std::move(*server);
        // Needs the running fake, and fills the bodies that `publish_version` later hashes.
        publish_files();
        auto options = this->options();
        // The state runs its work on the fixture's own runtime. This and the routing must be set
        // before the options are moved into `build`.
        options.runtime = &runtime;
        launcher::testing::route_to(options, *fake);
        state = build(std::move(options));
        ASSERT_TRUE(state);
        // The commands take the state as they are registered, so it has to be built first.
        register_version_commands(dispatcher, state);
        register_instance_commands(dispatcher, state);
    }

    // The qualified name is needed: inside the class a plain `serve` finds this member, which
    // hides the free function.
    void serve(Served const& file) { launcher::testing::serve(*fake, file); }

    // Builds the JSON object that describes one download. `extra` is pasted in front of the hash
    // as raw JSON, so it must end with its own comma and space, as in `"id": "client-1.12.xml", `.
    // The doubled braces are fmt's escape for literal ones.
    static std::string artifact(Served const& file, std::string const& extra = "")
    {
        return fmt::format(R"({{{}"sha1": "{}", "size": {}, "url": "{}"}})", extra, file.sha1(), file.body.size(),
                           file.url());
    }

    // Serves an asset under its content hash: a hash starting with ab12 gets the path /ab/ab12 and
    // so on. The name plays no part, so equal bodies share one address.
    Served object(std::string const& body)
    {
        auto const hash = core::sha1_hex(body);
        Served file { "resources.download.minecraft.net", fmt::format("/{}/{}", hash.substr(0, 2), hash), body };
        serve(file);
        return file;
    }

    void publish_files()
    {
        client.body = file_text(ORVANE_FAKE_GAME_JAR);
        library.body = file_text(ORVANE_FAKE_LIBRARY_JAR);
        auto const natives_zip = m_dir.path() / "lwjgl-natives.jar";
        // A valid archive whose one entry is plain text: it can be downloaded and put on the class
        // path, but no native library can be loaded from it.
        orvane::testing::write_zip(natives_zip, { { "linux/x64/org/lwjgl/liblwjgl.so", "not really an ELF file" } });
        lwjgl_natives.body = file_text(natives_zip);
        for (auto const* file : { &client, &library, &log_config, &lwjgl_natives })
            serve(*file);
        // The two "grass" entries give the same hash, so the three names lead to two distinct
        // addresses.
        for (auto const& [name, body] : objects)
            object(body);
    }

    // `flag` is a raw JSON member such as `"virtual": true`. It must be neither empty nor end in a
    // comma, because the format adds the separator after it. The map keeps the names sorted, so
    // the text and its hash are the same each time.
    std::string index_json(std::string const& flag) const
    {
        std::string entries;
        for (auto const& [name, body] : objects)
            entries += fmt::format(R"({}"{}": {{"hash": "{}", "size": {}}})", entries.empty() ? "" : ", ", name,
                                   core::sha1_hex(body), body.size());
        return fmt::format(R"({{{}, "objects": {{{}}}}})", flag, entries);
    }

    // Publishes the document of `id` (its @KEY@ marks filled with the served files) and returns its manifest entry.
    std::string publish_version(std::string const& id, std::string const& document_text, std::string const& index_id,
                                std::string const& index_flag)
    {
        // The order follows the chain of hashes: the document embeds the index's hash and size,
        // and the manifest entry embeds the document's hash. The index must therefore be complete
        // before the document is filled, and the document before the entry is written.
        Served const index { "piston-meta.mojang.com", "/v1/packages/index/" + index_id + ".json",
                             index_json(index_flag) };
        serve(index);
        // Marks that a document does not use are simply not found, so one table serves all three
        // shapes. The `totalSize` is a fixed number, not the sum of the object sizes.
        Served const document { "piston-meta.mojang.com", "/v1/packages/" + id + ".json",
            filled(document_text,
                   { { "@CLIENT@", artifact(client) },
                     { "@LIBRARY@",
                       artifact(library, R"("path": "orvane/test/fake-library/1.0/fake-library-1.0.jar", )") },
                     { "@NATIVES@",
                       artifact(lwjgl_natives, R"("path": "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar", )") },
                     { "@LOGGING@", artifact(log_config, R"("id": "client-1.12.xml", )") },
                     { "@INDEX@",
                       fmt::format(R"({{"id": "{}", "sha1": "{}", "size": {}, "totalSize": 99, "url": "{}"}})",
                                   index_id, index.sha1(), index.body.size(), index.url()) } }) };
        serve(document);
        return fmt::format(R"({{"id": "{}", "type": "release", "url": "{}", "sha1": "{}"}})", id, document.url(),
                           document.sha1());
    }

    // Takes all the versions a test needs in one call. The "latest" ids are fixed and need not be
    // among the entries: the test of the older versions lists only 1.12.2 and 1.5.2.
    void publish_manifest(std::vector<std::string> const& entries)
    {
        std::string listed;
        for (auto const& entry : entries)
            listed += (listed.empty() ? "" : ", ") + entry;
        fake->script("/mc/game/version_manifest_v2.json",
                     { fakes::Reply::ok(fmt::format(
                         R"({{"latest": {{"release": "1.20.1", "snapshot": "1.20.1"}}, "versions": [{}]}})",
                         listed)) });
    }

    // Installs `mc_version`, makes an instance for it that runs on the test's Java, launches it and returns every
    // line the game printed once it has ended.
    std::vector<GameLogLine> install_and_launch(std::string const& mc_version)
    {
        // The steps depend on each other: the instance is made for an installed version, its id
        // comes from the create reply, and the Java path must be set before the launch.
        resolved<InstallSummary>("version_install", fmt::format(R"({{"mcVersion": "{}"}})", mc_version));
        auto const name = "Shape " + mc_version;
        auto const id = resolved<minecraft::CreatedInstance>(
                            "instance_create",
                            fmt::format(R"({{"name": "{}", "mcVersion": "{}"}})", name, mc_version))
                            .instance.id;
        // The id and the Java path go through `to_json`, which adds the quotes and escapes
        // characters such as the backslashes of a Windows path. The name needs no escaping, being
        // "Shape " and a version number.
        resolved<minecraft::Instance>(
            "instance_update",
            fmt::format(R"({{"id": {}, "name": "{}", "memoryMb": 512, "javaPath": {}, "jvmArgs": []}})",
                        json::to_json(id), name, json::to_json(std::string(ORVANE_TEST_JAVA))));
        // Kept so that a test can look into the instance's folder after the game has ended.
        instance_dirs[mc_version] = layout().instances_dir() / id;
        resolved<GameProcess>("instance_launch", fmt::format(R"({{"id": {}}})", json::to_json(id)));
        // The sink keeps the events of earlier launches too, so the wait is for one exit more than
        // those already counted: more than 0 for the first launch, more than 1 for the second.
        auto const exits = sink.wait_for(
            events::game_exited, [this](auto const& seen) { return seen.size() > launches; }, event_deadline);
        EXPECT_GT(exits.size(), launches);
        // Raised before the wait for the output, whose condition counts this launch as well.
        ++launches;
        // The exit event alone does not show that all output has arrived, so this also waits for
        // the game's "exiting" line. After the second launch two such lines must be in the log.
        auto lines = sink.wait_for(
            events::game_log,
            [&](std::vector<GameLogLine> const& seen) {
                return std::count_if(seen.begin(), seen.end(), [](auto const& l) { return l.line == "exiting"; })
                    >= static_cast<std::ptrdiff_t>(launches);
            },
            event_deadline);
        // The log holds the lines of every instance launched so far. Only the returned copy is
        // trimmed, so later waits still count all of them.
        std::erase_if(lines, [&](auto const& line) { return line.instance_id != id; });
        return lines;
    }

    // Compares whole lines: "arg: legacy" is not satisfied by an argument that is a path ending in
    // legacy.
    static bool has_line(std::vector<GameLogLine> const& lines, std::string const& text)
    {
        return std::any_of(lines.begin(), lines.end(), [&](auto const& line) { return line.line == text; });
    }

    // Declared before the state, so it is destroyed after it and the server outlives its client.
    std::unique_ptr<fakes::FakeServer> fake;
    // This body and the next two stay empty until `publish_files` reads them from the built jars.
    Served client { "piston-data.mojang.com", "/v1/objects/fake/client.jar", "" };
    Served library { "libraries.minecraft.net", "/orvane/test/fake-library/1.0/fake-library-1.0.jar", "" };
    Served lwjgl_natives { "libraries.minecraft.net", "/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar", "" };
    Served log_config { "piston-data.mojang.com", "/v1/objects/fake/client-1.12.xml",
                        "<Configuration status=\"WARN\"><Appenders/></Configuration>" };
    // Two names share the first object, as real indexes do.
    std::map<std::string, std::string> const objects { { "lang/en_US.lang", "language.name=English" },
                                                       { "sounds/step/grass1.ogg", "grass" },
                                                       { "sounds/step/grass2.ogg", "grass" } };
    // Keyed by Minecraft version and filled by `install_and_launch`.
    std::map<std::string, fs::path> instance_dirs;
    // Launches whose exit has been waited for, which is the base for the counts in the next
    // launch's waits.
    std::size_t launches = 0;

    // The emitter refers to the sink and the dispatcher to the emitter, so the three are declared
    // in that order and destroyed in reverse.
    launcher::testing::EventLog sink;
    EventEmitter events { sink };
    CommandDispatcher dispatcher { runtime, events };
    std::shared_ptr<AppState> state;
    // Last: it waits for the output pumps and exit watchers before the emitter they use goes.
    core::TaskRuntime runtime { core::RuntimeOptions { .worker_threads = 2 } };
};

// The shape of the vendor's 1.12.2 document.
constexpr std::string_view document_1_12 = R"({
  "assetIndex": @INDEX@, "assets": "legacy",
  "downloads": {"client": @CLIENT@},
  "id": "1.12.2",
  "javaVersion": {"component": "jre-legacy", "majorVersion": 8},
  "libraries": [{"downloads": {"artifact": @LIBRARY@}, "name": "orvane.test:fake-library:1.0"}],
  "logging": {"client": {"argument": "-Dlog4j.configurationFile=${path}", "file": @LOGGING@, "type": "log4j2-xml"}},
  "mainClass": "orvane.fakegame.FakeGame",
  "minecraftArguments": "--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory} --assetsDir ${game_assets} --assetIndex ${assets_index_name} --uuid ${auth_uuid} --accessToken ${auth_access_token} --userType ${user_type} --versionType ${version_type}",
  "type": "release"
})";

// The shape of a pre-1.6 document: its index maps the objects into the game folder's resources.
constexpr std::string_view document_1_5 = R"({
  "assetIndex": @INDEX@, "assets": "pre-1.6",
  "downloads": {"client": @CLIENT@},
  "id": "1.5.2",
  "libraries": [{"downloads": {"artifact": @LIBRARY@}, "name": "orvane.test:fake-library:1.0"}],
  "mainClass": "orvane.fakegame.FakeGame",
  "minecraftArguments": "${auth_player_name} ${auth_session} --gameDir ${game_directory} --assetsDir ${game_assets}",
  "type": "release"
})";

// The shape of the vendor's 1.20.1 document: LWJGL's natives are class-path jars chosen by rules.
constexpr std::string_view document_1_20 = R"({
  "arguments": {
    "game": ["--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir", "${game_directory}",
             "--assetsDir", "${assets_root}", "--assetIndex", "${assets_index_name}"],
    "jvm": [
      {"rules": [{"action": "allow", "os": {"name": "osx"}}], "value": ["-XstartOnFirstThread"]},
      "-Djava.library.path=${natives_directory}", "-Djna.tmpdir=${natives_directory}",
      "-Dorg.lwjgl.system.SharedLibraryExtractPath=${natives_directory}",
      "-Dio.netty.native.workdir=${natives_directory}", "-Dminecraft.launcher.brand=${launcher_name}",
      "-Dminecraft.launcher.version=${launcher_version}", "-cp", "${classpath}"
    ]
  },
  "assetIndex": @INDEX@, "assets": "5",
  "downloads": {"client": @CLIENT@},
  "id": "1.20.1",
  "javaVersion": {"component": "java-runtime-gamma", "majorVersion": 17},
  "libraries": [
    {"downloads": {"artifact": @LIBRARY@}, "name": "orvane.test:fake-library:1.0"},
    {"downloads": {"artifact": @NATIVES@}, "name": "org.lwjgl:lwjgl:3.3.1:natives-linux",
     "rules": [{"action": "allow", "os": {"name": "linux"}}]}
  ],
  "mainClass": "orvane.fakegame.FakeGame",
  "type": "release"
})";

} // namespace

// Both versions take their arguments as one text but differ in the index flag, which decides where
// the objects are laid out by name: a shared folder under the assets, or the instance's own
// resources.
TEST_F(DocumentShapesLaunch, OlderVersionsGetTheirLoggingConfigurationAndTheirAssetsByName)
{
    // Both versions go into one manifest, since the test installs them one after the other in the
    // same state.
    publish_manifest({ publish_version("1.12.2", std::string(document_1_12), "legacy", R"("virtual": true)"),
                       publish_version("1.5.2", std::string(document_1_5), "pre-1.6", R"("map_to_resources": true)") });

    auto const legacy = layout().assets_dir() / "virtual" / "legacy";
    auto const config = layout().assets_dir() / "log_configs" / "client-1.12.xml";
    auto const lines = install_and_launch("1.12.2");
    // The two grass names share one stored object, so this also shows that it is written out under
    // each of its names.
    for (auto const& [name, body] : objects)
        EXPECT_EQ(file_text(legacy / name), body) << name;
    // Shows that `${path}` was replaced and that the file was there when the game looked for it.
    EXPECT_TRUE(has_line(lines, "logging config: " + config.string() + " (present)"));
    EXPECT_TRUE(has_line(lines, "arg: --assetsDir"));
    EXPECT_TRUE(has_line(lines, "arg: " + legacy.string())) << "${game_assets} names the virtual layout";
    // The value of `--assetIndex`, an argument of its own and so distinct from the path checked
    // above.
    EXPECT_TRUE(has_line(lines, "arg: legacy"));

    // The oldest layout belongs to the instance: it is made at launch, under its resources folder.
    auto const oldest = install_and_launch("1.5.2");
    // `at` throws if the launch recorded no folder, where `[]` would quietly give an empty path.
    auto const resources = instance_dirs.at("1.5.2") / "resources";
    for (auto const& [name, body] : objects)
        EXPECT_EQ(file_text(resources / name), body) << name;
    EXPECT_TRUE(has_line(oldest, "logging config: unset")) << "the document has no logging entry";
    // This document passes the player's name with no option before it, so the name must appear as
    // a bare argument.
    EXPECT_TRUE(has_line(oldest, "arg: Player"));
}

// The natives jar is an ordinary library entry here, yet the JVM arguments still name
// `${natives_directory}`, so the folder must exist even though the document has no separate
// natives to unpack.
TEST_F(DocumentShapesLaunch, NativesAsClassPathJarsStillGetTheirNativesFolder)
{
    // The flag is present but false, so the last check below covers an index that says no, not one
    // that is silent.
    publish_manifest({ publish_version("1.20.1", std::string(document_1_20), "5", R"("virtual": false)") });
    auto const natives = layout().versions_dir() / "1.20.1" / "natives";
    auto const lines = install_and_launch("1.20.1");
    // Looks at the folder from outside after the game has ended. The lines below show what the
    // game itself saw: the path it was given and that the folder was there.
    EXPECT_TRUE(fs::is_directory(natives));
    EXPECT_TRUE(has_line(lines, "library path: " + natives.string()));
    EXPECT_TRUE(has_line(lines, "natives folder: present"));
    // The fake library comes from the same `libraries` list, so this shows that the class path
    // reached the game whole enough to load it.
    EXPECT_TRUE(has_line(lines, "library: fake library loaded"));
    EXPECT_FALSE(fs::exists(layout().assets_dir() / "virtual")) << "a current index is not laid out by name";
}
