// The version commands end to end: the registered bodies on a real application state, with the vendor, Fabric
// and Quilt services as one loopback fake reached through their real addresses.
#include "commands/instances/instance_commands.hpp"
#include "commands/system/system_commands.hpp"
#include "commands/versions/version_commands.hpp"
#include "operations/install/install_gate.hpp"
#include "db_fixture.hpp"
#include "file_text.hpp"
#include "bridge/records/events.hpp"
#include "bridge/events.hpp"
#include "event_log.hpp"
#include "recording_responder.hpp"
#include "state_fixture.hpp"
#include "temporary_files.hpp"
#include "version_services.hpp"
#include "zip_writer.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/fakes/fake_server.hpp>
#include <orvane/minecraft/version_documents.hpp>
#include <orvane/minecraft/version_paths.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

using orvane::testing::file_text;
using namespace orvane;
using namespace orvane::launcher;
using FakeReply = fakes::Reply;
using launcher::testing::Answer;
using launcher::testing::Answers;
using launcher::testing::Served;
namespace fs = std::filesystem;

namespace {

// Each test gets its own fake server, a complete vanilla release published on it, and an
// application state routed to it with the version commands registered. Tests send JSON to the
// dispatcher as the front end would, then judge the result from the answer, the files on disk, the
// database rows, the progress events in the sink and the requests the fake received.
class VersionCommands : public launcher::testing::StateFixture {
protected:
    // The order matters: the native jar must have its bytes before publish_vanilla writes its
    // digest and size into the version document, and the fake must exist before anything is served
    // or routed. A failed ASSERT here makes GoogleTest skip the test body, so tests need not check
    // `fake` or `state` themselves.
    void SetUp() override
    {
        auto server = launcher::testing::start_version_services();
        ASSERT_TRUE(server) << server.error().message();
        fake = std::move(*server);
        build_native_jar();
        publish_vanilla();
        state = build_routed_to(*fake);
        ASSERT_TRUE(state);
        register_version_commands(dispatcher, state);
    }

    // Writes a real zip to the temporary directory and reads it back as the body to serve, because
    // the install has to unpack it. The META-INF entries are there to be left out by the
    // document's extract rule, and the entry under sub/ shows that folders inside the jar are
    // kept.
    void build_native_jar()
    {
        auto const jar = m_dir.path() / "native.jar";
        orvane::testing::write_zip(jar, { { "META-INF/", "" }, { "META-INF/MANIFEST.MF", "Manifest-Version: 1.0" },
                                            { "liblwjgl.so", "elf bytes" }, { "sub/libopenal.so", "more elf" } });
        native.body = file_text(jar);
    }

    void serve(Served const& file) { launcher::testing::serve(*fake, file); }

    // Publishes from the leaves up, since each document carries the digest and size of what it
    // names: objects, then the asset index, then the version document, then the manifest. A body
    // changed afterwards no longer matches the document above it, so a test that alters the
    // content must call this again.
    void publish_vanilla()
    {
        for (auto const* file : { &client, &brigadier, &asm_vanilla, &native, &log_config })
            serve(*file);
        // Three names over two objects: icons/b.png and sounds/c.ogg both carry the hash of
        // object_b. An install therefore has two objects to fetch but three entries to add up.
        auto objects = fmt::format(
            R"("icons/a.png": {{"hash": "{}", "size": {}}}, "icons/b.png": {{"hash": "{}", "size": {}}},
               "sounds/c.ogg": {{"hash": "{}", "size": {}}})",
            object_a.sha1(), object_a.body.size(), object_b.sha1(), object_b.body.size(), object_b.sha1(),
            object_b.body.size());
        // Each extra object is named by its own hash, so the keys stay distinct as long as the
        // bodies do. The leading comma is fine because the fixed entries always come first.
        for (auto const& extra : extra_objects)
            objects += fmt::format(R"(, "extra/{}": {{"hash": "{}", "size": {}}})", extra.sha1(), extra.sha1(),
                                   extra.body.size());
        // In a fmt format string a doubled brace stands for one literal brace, so the inner group
        // becomes one opening brace, the joined entries and one closing brace.
        asset_index.body = fmt::format(R"({{"objects": {{{}}}}})", objects);
        // Objects are addressed by their content, so their paths can only be worked out from the
        // bodies, and must be set before they are served.
        for (auto* object : { &object_a, &object_b })
            object->path = object_path(object->body);
        serve(object_a);
        serve(object_b);
        for (auto const& extra : extra_objects)
            serve(extra);
        // Served only now that its body is complete; the document below takes its digest and size
        // from the same body.
        serve(asset_index);
        // One library for each case the planner meets: two plain artifacts, one whose rules allow
        // only osx, and one with no artifact but a linux native classifier. The osx jar has a
        // made-up digest and its address is not served by this fixture, so planning it by mistake
        // would fail the install. The native's repository path differs from the path in its URL,
        // so the two cannot be confused unnoticed.
        document.body = fmt::format(R"({{
  "id": "1.20.4", "type": "release", "mainClass": "net.minecraft.client.main.Main",
  "downloads": {{"client": {{"url": "{}", "sha1": "{}", "size": {}}}}},
  "assetIndex": {{"id": "12", "url": "{}", "sha1": "{}", "size": {}, "totalSize": 1}},
  "javaVersion": {{"majorVersion": 17, "component": "java-runtime-gamma"}},
  "logging": {{"client": {{"argument": "-Dlog4j.configurationFile=${{path}}", "type": "log4j2-xml",
    "file": {{"id": "client-1.12.xml", "url": "{}", "sha1": "{}", "size": {}}}}}}},
  "libraries": [
    {{"name": "com.mojang:brigadier:1.2.9", "downloads": {{"artifact": {{"path": "com/mojang/brigadier/1.2.9/brigadier-1.2.9.jar", "url": "{}", "sha1": "{}", "size": {}}}}}}},
    {{"name": "org.ow2.asm:asm:9.3", "downloads": {{"artifact": {{"path": "org/ow2/asm/asm/9.3/asm-9.3.jar", "url": "{}", "sha1": "{}", "size": {}}}}}}},
    {{"name": "ca.weblite:java-objc-bridge:1.1", "rules": [{{"action": "allow", "os": {{"name": "osx"}}}}],
      "downloads": {{"artifact": {{"path": "ca/weblite/java-objc-bridge/1.1/java-objc-bridge-1.1.jar", "url": "https://libraries.minecraft.net/osx-only.jar", "sha1": "{}", "size": 1}}}}}},
    {{"name": "org.lwjgl.lwjgl:lwjgl-platform:2.9.4", "natives": {{"linux": "natives-linux", "windows": "natives-windows-${{arch}}"}},
      "extract": {{"exclude": ["META-INF/"]}},
      "downloads": {{"classifiers": {{"natives-linux": {{"path": "org/lwjgl/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4-natives-linux.jar", "url": "{}", "sha1": "{}", "size": {}}}}}}}}}
  ]
}})",
            client.url(), client.sha1(), client.body.size(), asset_index.url(), asset_index.sha1(),
            asset_index.body.size(), log_config.url(), log_config.sha1(), log_config.body.size(), brigadier.url(),
            brigadier.sha1(), brigadier.body.size(), asm_vanilla.url(), asm_vanilla.sha1(), asm_vanilla.body.size(),
            std::string(40, 'a'), native.url(), native.sha1(), native.body.size());
        serve(document);
        // The entries cover the types the list command has to tell apart: release, snapshot,
        // old_beta and one type, "pending", that it lists under no setting. Only 1.20.4 has a
        // digest and a document served by this fixture, so it is the one that can be installed.
        fake->script("/mc/game/version_manifest_v2.json",
                     { FakeReply::ok(fmt::format(R"({{"latest": {{"release": "1.20.4", "snapshot": "24w01a"}}, "versions": [
            {{"id": "24w01a", "type": "snapshot", "url": "https://piston-meta.mojang.com/24w01a.json"}},
            {{"id": "1.20.4", "type": "release", "url": "{}", "sha1": "{}", "releaseTime": "2023-12-07T12:56:20+00:00"}},
            {{"id": "1.20.3-pending", "type": "pending", "url": "https://piston-meta.mojang.com/p.json"}},
            {{"id": "b1.7.3", "type": "old_beta", "url": "https://piston-meta.mojang.com/b.json"}},
            {{"id": "1.19", "type": "release", "url": "https://piston-meta.mojang.com/1.19.json"}}]}})",
                         document.url(), document.sha1())) });
    }

    // Gives the layout used both on the server and under the objects directory: the first two hex
    // digits, then the whole hash. A hash starting with "ab12" gives "/ab/ab12...".
    static std::string object_path(std::string const& body)
    {
        auto const hash = core::sha1_hex(body);
        return "/" + hash.substr(0, 2) + "/" + hash;
    }

    // Copies the settings, changes the one field and puts the whole set back, so the other
    // settings keep their values. Tests call it before they send the install it is meant for.
    void set_download_concurrency(std::uint8_t concurrency)
    {
        auto settings = state->settings.copy();
        settings.download_concurrency = concurrency;
        state->settings.replace(std::move(settings));
    }

    // Returns without waiting for the command to finish, which lets a test act while an install is
    // still running. The answers are shared because one may arrive long after this returns. The
    // EXPECT covers only the dispatch itself; whether the command succeeded is in the answer.
    std::shared_ptr<Answers> send(std::string command, std::string arguments)
    {
        auto answers = std::make_shared<Answers>();
        EXPECT_TRUE(dispatcher.dispatch_command(
            launcher::testing::make_invoke(std::move(command), std::move(arguments), answers)));
        return answers;
    }

    // Blocks until the command has answered once, and takes that first answer.
    static Answer answer_of(std::shared_ptr<Answers> const& answers) { return answers->wait_for(1).at(0); }

    // Every install:progress so far, once `count` of them reached `stage`.
    std::vector<InstallProgress> wait_for_stage(std::string_view stage, std::ptrdiff_t count = 1)
    {
        // Counts events, not installs, and does not look at the version. Since an install ends
        // with a single "done", a count of 2 waits for the end of a second install. The result
        // holds the events of the other stages too, in the order they came.
        return sink.wait_for(events::install_progress, [&](std::vector<InstallProgress> const& progress) {
            return std::count_if(progress.begin(), progress.end(), [&](auto const& p) { return p.stage == stage; })
                >= count;
        });
    }

    // Blocks the test thread until the answer is in, so it suits commands that can finish by
    // themselves. A command that has to be released or cancelled by the test goes through send
    // instead.
    Answer call(std::string command, std::string arguments)
    {
        return answer_of(send(std::move(command), std::move(arguments)));
    }

    // Uses EXPECT because the ASSERT macros need a function returning void. If the install failed
    // or the JSON does not parse, the caller gets a default summary, so the test goes on and fails
    // on its own comparisons, with the raw answer already printed.
    InstallSummary install(std::string arguments)
    {
        auto const answer = call("version_install", std::move(arguments));
        EXPECT_TRUE(answer.resolved) << answer.json;
        return json::from_json<InstallSummary>(answer.json).value_or(InstallSummary {});
    }

    // The counterpart of install: a command that succeeds is the failure here, and the caller then
    // compares against an empty error.
    CommandError install_error(std::string arguments)
    {
        auto const answer = call("version_install", std::move(arguments));
        EXPECT_FALSE(answer.resolved) << answer.json;
        return json::from_json<CommandError>(answer.json).value_or(CommandError {});
    }

    // Counts by host, leaving out the piston hosts that serve the manifest, version document,
    // asset index, client jar and log configuration. The difference between two calls is the
    // number of libraries and objects asked for in between. The "maven." prefix takes in both the
    // Fabric and the Quilt repository.
    std::size_t library_and_object_requests() const
    {
        std::size_t count = 0;
        for (auto const& request : fake->requests()) {
            if (request.host.starts_with("libraries.minecraft.net") || request.host.starts_with("resources.")
                || request.host.starts_with("maven."))
                ++count;
        }
        return count;
    }

    // Reads the database file by its path instead of going through the application state, so a
    // test sees what was really stored. Results come back as text, which is why counts are
    // compared with strings such as "1".
    std::optional<std::string> query(std::string const& sql) const
    {
        return db::testing::query_raw(layout().database_path(), sql);
    }

    fs::path minecraft_dir() const { return layout().root / "minecraft"; }
    fs::path versions_dir() const { return layout().versions_dir(); }

    // Members are destroyed in reverse order, so the fake, declared first, outlives the state, the
    // dispatcher and the emitter below it.
    std::unique_ptr<fakes::FakeServer> fake;
    // Long enough to be cut or held partway: half of its 70,000 bytes is the 35,000 at which the
    // resume test stops.
    Served client { "piston-data.mojang.com", "/v1/objects/c1/client.jar", std::string(70'000, 'c') };
    Served brigadier { "libraries.minecraft.net", "/com/mojang/brigadier/1.2.9/brigadier-1.2.9.jar", "brigadier jar" };
    Served asm_vanilla { "libraries.minecraft.net", "/org/ow2/asm/asm/9.3/asm-9.3.jar", "asm 9.3 jar" };
    // The body stays empty until build_native_jar fills it.
    Served native { "libraries.minecraft.net", "/org/lwjgl/lwjgl-platform-natives-linux.jar", "" };
    Served log_config { "piston-data.mojang.com", "/v1/objects/l1/client-1.12.xml", "<Configuration/>" };
    Served asset_index { "piston-meta.mojang.com", "/v1/packages/a1/12.json", "" };
    // The paths of both objects stay empty until publish_vanilla derives them from the bodies.
    Served object_a { "resources.download.minecraft.net", "", "icon a" };
    Served object_b { "resources.download.minecraft.net", "", "shared sound and icon" };
    Served document { "piston-meta.mojang.com", "/v1/packages/d1/1.20.4.json", "" };
    std::vector<Served> extra_objects; // More asset objects, published by publish_vanilla.

    // Set by the sink's hook on the delivery thread; declared before the emitter, which delivers until it goes.
    std::mutex cancel_mutex;
    std::shared_ptr<Answers> cancel_answer;
    launcher::testing::EventLog sink;
    EventEmitter events { sink };
    CommandDispatcher dispatcher { m_runtime, events };
    std::shared_ptr<AppState> state;
};

// Follows one plain install through all it leaves behind: files, unpacked natives, rows, log entry
// and events. It then repeats the install to show that the summary describes the whole version,
// not just what was transferred.
TEST_F(VersionCommands, VanillaInstallWritesEveryFileAndTheDocumentLast)
{
    auto const summary = install(R"({"mcVersion": "1.20.4"})");
    EXPECT_EQ(summary.version_id, "1.20.4");
    EXPECT_EQ(summary.method, "download");
    EXPECT_EQ(summary.files_downloaded, 8u); // jar, 2 libraries, natives, index, logging, 2 objects.
    // The bytes are added up per index entry, so object_b counts twice, once for each name, while
    // the file count above takes it as one object. The "totalSize": 1 in the document plays no
    // part in this sum.
    EXPECT_EQ(summary.bytes, client.body.size() + brigadier.body.size() + asm_vanilla.body.size() + native.body.size()
                  + asset_index.body.size() + log_config.body.size() + object_a.body.size() + 2 * object_b.body.size());

    EXPECT_EQ(file_text(versions_dir() / "1.20.4" / "1.20.4.jar"), client.body);
    EXPECT_EQ(file_text(layout().libraries_dir() / "com/mojang/brigadier/1.2.9/brigadier-1.2.9.jar"), brigadier.body);
    EXPECT_FALSE(fs::exists(layout().libraries_dir() / "ca")); // The osx-only library.
    // The natives jar is unpacked into the version's own folder, with sub/ kept and META-INF/ left
    // out as the document's extract rule asks.
    auto const natives = versions_dir() / "1.20.4" / "natives";
    EXPECT_EQ(file_text(natives / "liblwjgl.so"), "elf bytes");
    EXPECT_EQ(file_text(natives / "sub" / "libopenal.so"), "more elf");
    EXPECT_FALSE(fs::exists(natives / "META-INF"));
    EXPECT_EQ(file_text(layout().asset_indexes_dir() / "12.json"), asset_index.body);
    EXPECT_EQ(file_text(layout().asset_objects_dir() / object_b.sha1().substr(0, 2) / object_b.sha1()), object_b.body);
    EXPECT_EQ(file_text(layout().assets_dir() / "log_configs" / "client-1.12.xml"), log_config.body);
    auto const saved = minecraft::read_version_json(versions_dir() / "1.20.4" / "1.20.4.json");
    ASSERT_TRUE(saved) << saved.error().message();
    EXPECT_EQ(saved->main_class, "net.minecraft.client.main.Main");
    // The document is written under a temporary name and then renamed, so a finished install must
    // leave no such file in the folder.
    EXPECT_TRUE(orvane::testing::temporary_files_in(versions_dir() / "1.20.4").empty());

    EXPECT_EQ(query("SELECT count(*) FROM versions"), "1");
    // The type and the Java major version come from the version document, and the loader is
    // recorded as vanilla although the command named none.
    EXPECT_EQ(query("SELECT loader || ' ' || version_type || ' ' || java_major FROM versions WHERE id = '1.20.4'"),
              "vanilla release 17");
    // An install keeps one task row for each of its two phases. The inner SELECT sorts the rows
    // first, because group_concat gives no order of its own.
    EXPECT_EQ(query("SELECT group_concat(id || '=' || status, ' ') FROM (SELECT * FROM download_tasks ORDER BY id)"),
              "1.20.4:assets=done 1.20.4:version=done");
    EXPECT_EQ(query("SELECT message FROM activity_log ORDER BY id DESC LIMIT 1"), "installed 1.20.4 (8 files)");

    // Decision: the front end learns the end of an install from one last event of stage "done".
    auto const progress = wait_for_stage("done");
    // Has to be an ASSERT: calling back() on an empty vector below would be undefined.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().stage, "done");
    EXPECT_EQ(std::count_if(progress.begin(), progress.end(), [](auto const& p) { return p.stage == "done"; }), 1);
    // The last event counts the files of both phases together, the same 8 as the summary.
    EXPECT_EQ(progress.back().files_done, 8u);

    // A second run finds every file verified: no library or object is asked for again.
    auto const before = library_and_object_requests();
    auto const again = install(R"({"mcVersion": "1.20.4"})");
    // Files found in place and verified count as well, so a run that fetches no library or object
    // still reports the same 8 files and the same bytes.
    EXPECT_EQ(again.files_downloaded, summary.files_downloaded);
    EXPECT_EQ(again.bytes, summary.bytes);
    EXPECT_EQ(library_and_object_requests(), before);
    EXPECT_EQ(query("SELECT count(*) FROM versions"), "1");
}

// Spoils one library and removes one object after a good install. Between them they cover both
// reasons to fetch again: a file that is there but wrong, and one that is gone.
TEST_F(VersionCommands, OnlyTheFilesNotInPlaceAreFetchedAgain)
{
    auto const first = install(R"({"mcVersion": "1.20.4"})");
    auto const library = layout().libraries_dir() / "com/mojang/brigadier/1.2.9/brigadier-1.2.9.jar";
    auto const object = layout().asset_objects_dir() / object_b.sha1().substr(0, 2) / object_b.sha1();
    // These 15 bytes replace the 13 of the served jar, so both the size and the digest are off;
    // that the file exists must not be enough.
    ASSERT_TRUE(core::write_file_bytes(library, "damaged on disk"));
    fs::remove(object);

    auto const before = library_and_object_requests();
    auto const again = install(R"({"mcVersion": "1.20.4"})");
    // Exactly two more requests: one for the damaged library and one for the removed object. Any
    // higher number would mean that a file in good order was fetched again.
    EXPECT_EQ(library_and_object_requests(), before + 2);
    EXPECT_EQ(file_text(library), brigadier.body);
    EXPECT_EQ(file_text(object), object_b.body);
    EXPECT_EQ(again.files_downloaded, first.files_downloaded);
    // The first install has already left a "done" in the log, so waiting for a single one could
    // return before the second install ended.
    EXPECT_EQ(wait_for_stage("done", 2).back().files_done, first.files_downloaded);
}

TEST_F(VersionCommands, AnAssetIndexThatNoLongerMatchesIsFetchedBeforeItsObjectsArePlanned)
{
    auto const first = install(R"({"mcVersion": "1.20.4"})");
    // A valid index, but not the published one: its object is served nowhere, so planning from it would fail.
    auto const index_file = minecraft::asset_index_path(layout(), "12").value();
    ASSERT_TRUE(core::write_file_bytes(
        index_file, fmt::format(R"({{"objects": {{"stale.png": {{"hash": "{}", "size": 5}}}}}})", core::sha1_hex("stale"))));
    // With object_a gone, the install can only bring it back if it plans from the published index,
    // since the stale one does not name it.
    auto const object = layout().asset_objects_dir() / object_a.sha1().substr(0, 2) / object_a.sha1();
    fs::remove(object);

    // The first install has already asked for the index, so the check below is on the increase and
    // not on the total.
    auto const index_requests = fake->request_count(asset_index.path);
    auto const again = install(R"({"mcVersion": "1.20.4"})");
    EXPECT_EQ(fake->request_count(asset_index.path), index_requests + 1);
    EXPECT_EQ(file_text(index_file), asset_index.body);
    EXPECT_EQ(file_text(object), object_a.body);
    EXPECT_EQ(again.files_downloaded, first.files_downloaded);
}

// The cancel is sent from inside the event stream, at the first progress event of the assets
// phase, so it is sure to arrive after the version phase and before the held object is complete.
TEST_F(VersionCommands, CancelDuringTheAssetsLeavesNoDocumentAndALaterInstallResumes)
{
    auto held = FakeReply::ok(object_b.body);
    held.delay = std::chrono::seconds(60); // Answered only once the fake goes; the cancel must end it first.
    fake->script(object_b.path, { held });
    // The hook only sends the cancel and stores where its answer will land. The waiting is done
    // later on the test thread, so event delivery is not held up.
    sink.set_hook([this](std::string_view, std::string const& payload) {
        std::lock_guard const lock(cancel_mutex);
        // Later events of the assets phase find cancel_answer set and do not send a second cancel.
        // The cancel spells the loader "VANILLA" while the install names none, so it only finds
        // its target if case is ignored and the default loader counts as the same one.
        if (!cancel_answer && payload.find(R"("stage":"assets")") != std::string::npos)
            cancel_answer = send("version_cancel", R"({"mcVersion": "1.20.4", "loader": "VANILLA"})");
    });

    auto const error = install_error(R"({"mcVersion": "1.20.4"})");
    EXPECT_EQ(error.code, "cancelled");
    {
        std::lock_guard const lock(cancel_mutex);
        ASSERT_TRUE(cancel_answer);
        // The answer "true" means that a running install was found to cancel; the same command
        // sent after the end gives "false".
        EXPECT_EQ(answer_of(cancel_answer).json, "true");
    }
    // The version document is written last, so a folder without one marks an install that did not
    // finish, and no row is added to the versions table either.
    EXPECT_FALSE(fs::exists(versions_dir() / "1.20.4" / "1.20.4.json"));
    EXPECT_EQ(query("SELECT count(*) FROM versions"), "0");
    EXPECT_EQ(query("SELECT status || ' ' || error FROM download_tasks WHERE id = '1.20.4:assets'"),
              "failed operation cancelled");
    // The version phase had ended before the cancel came, so its task stays done and only the
    // assets task is marked failed.
    EXPECT_EQ(query("SELECT status FROM download_tasks WHERE id = '1.20.4:version'"), "done");
    EXPECT_EQ(query("SELECT message || ' / ' || details FROM activity_log ORDER BY id DESC LIMIT 1"),
              "install of 1.20.4 failed / operation cancelled");
    // Nothing is left registered: cancelling now finds no install.
    EXPECT_EQ(call("version_cancel", R"({"mcVersion": "1.20.4"})").json, "false");

    // Replaces the held reply with a plain one, so the next install can complete.
    serve(object_b);
    auto const requests_for_jar = fake->request_count(client.path);
    auto const summary = install(R"({"mcVersion": "1.20.4"})");
    EXPECT_EQ(summary.files_downloaded, 8u);
    EXPECT_EQ(fake->request_count(client.path), requests_for_jar); // The finished files were kept.
    EXPECT_TRUE(fs::exists(versions_dir() / "1.20.4" / "1.20.4.json"));
}

TEST_F(VersionCommands, TwoInstallsOfOneVersionTakeTurns)
{
    // Side by side, both would write 1.20.4.json.tmp and unpack the natives at once, and one rename would find
    // the other's file gone. The first is held in its assets while the second starts.
    auto held = FakeReply::ok(object_b.body);
    // Lets the first 4 bytes of the body through and then keeps the transfer open until
    // release_holds.
    held.hold_after = 4;
    fake->script(object_b.path, { held });
    auto const first = send("version_install", R"({"mcVersion": "1.20.4"})");
    // Without this wait the second install could be sent before the first has reached its assets,
    // and the overlap this test is about might not come up.
    fake->wait_for_holds(object_b.path);
    auto const second = send("version_install", R"({"mcVersion": "1.20.4"})");
    fake->release_holds();

    for (auto const& answers : { first, second }) {
        auto const answer = answer_of(answers);
        ASSERT_TRUE(answer.resolved) << answer.json;
        EXPECT_EQ(json::from_json<InstallSummary>(answer.json).value_or(InstallSummary {}).files_downloaded, 8u);
    }
    auto const saved = minecraft::read_version_json(versions_dir() / "1.20.4" / "1.20.4.json");
    ASSERT_TRUE(saved) << saved.error().message();
    EXPECT_EQ(saved->id, "1.20.4");
    EXPECT_TRUE(orvane::testing::temporary_files_in(versions_dir() / "1.20.4").empty());
    EXPECT_EQ(file_text(versions_dir() / "1.20.4" / "natives" / "liblwjgl.so"), "elf bytes");
    // The second found every file verified: nothing was fetched twice.
    for (auto const* file :
         { &client, &brigadier, &asm_vanilla, &native, &asset_index, &log_config, &object_a, &object_b })
        EXPECT_EQ(fake->request_count(file->path), 1u) << file->path;
    // The second install transfers nothing new but still counts as an install, so it writes its
    // own log entry.
    EXPECT_EQ(query("SELECT count(*) FROM activity_log WHERE message = 'installed 1.20.4 (8 files)'"), "2");

    // One after the other: the second's phases begin only after the first's last event.
    std::vector<std::string> stages;
    // Runs of equal stages are folded into one, so "version, version, assets, done" becomes
    // "version, assets, done". If the two installs had overlapped, their stages would alternate
    // and the list would come out longer than six.
    for (auto const& progress : wait_for_stage("done", 2)) {
        if (stages.empty() || stages.back() != progress.stage)
            stages.push_back(progress.stage);
    }
    EXPECT_EQ(stages, (std::vector<std::string> { "version", "assets", "done", "version", "assets", "done" }));
}

TEST_F(VersionCommands, TransientFailuresAreRetriedAndWrongBytesAreRefused)
{
    // The replies are given in order, one per request: two 503 answers and then the jar, which
    // makes three requests in all.
    fake->script(brigadier.path, { FakeReply::with_status(503), FakeReply::with_status(503), FakeReply::ok(brigadier.body) });
    install(R"({"mcVersion": "1.20.4"})");
    EXPECT_EQ(fake->request_count(brigadier.path), 3u);

    // Objects already on disk and verified would not be asked for again, so they are removed to
    // make the second install meet the altered reply.
    fs::remove_all(layout().asset_objects_dir());
    // As long as the published object, so its digest is what refuses it (a longer body stops at its size).
    fake->script(object_a.path, { FakeReply::ok("icon b") });
    auto const error = install_error(R"({"mcVersion": "1.20.4"})");
    EXPECT_EQ(error.code, "integrity");
    EXPECT_EQ(query("SELECT status FROM download_tasks WHERE id = '1.20.4:assets'"), "failed");
}

// Both mistakes are found before the install begins: no task row, no log entry from the install
// and no library folder. The whole error is compared, message included, because the front end
// receives both parts.
TEST_F(VersionCommands, UnknownVersionsAndLoadersWriteNothing)
{
    EXPECT_EQ(install_error(R"({"mcVersion": "9.9.9"})"),
              command_error("not_found", "not found: Minecraft version 9.9.9"));
    EXPECT_EQ(install_error(R"({"mcVersion": "1.20.4", "loader": "liteloader"})"),
              command_error("invalid_loader", "unknown loader liteloader"));
    EXPECT_EQ(query("SELECT count(*) FROM download_tasks"), "0");
    EXPECT_EQ(query("SELECT count(*) FROM activity_log WHERE source = 'install'"), "0");
    EXPECT_FALSE(fs::exists(layout().libraries_dir() / "com"));
}

TEST_F(VersionCommands, ADocumentNamingAnotherFolderIsRefused)
{
    auto spoiled = document;
    // The text being replaced is 14 characters long: 4 for the quoted key, 2 for the colon and the
    // space, and 8 for the quoted version. The document opens with it, so the first match is the
    // document's own id.
    auto const at = spoiled.body.find(R"("id": "1.20.4")");
    spoiled.body.replace(at, 14, R"("id": "../../escape")");
    // The path is unchanged, so this takes the place of the good document at the same URL.
    serve(spoiled);
    // The manifest's digest no longer matches; publish the document without one to reach the id check.
    fake->script("/mc/game/version_manifest_v2.json",
                 { FakeReply::ok(fmt::format(R"({{"latest": {{"release": "1.20.4", "snapshot": "1.20.4"}}, "versions": [
            {{"id": "1.20.4", "type": "release", "url": "{}"}}]}})",
                     document.url())) });
    // The manifest asked for a plain 1.20.4; it is the id inside the downloaded document that is
    // refused, so that id is checked as well as the one in the command.
    EXPECT_EQ(install_error(R"({"mcVersion": "1.20.4"})").code, "path_traversal");
    EXPECT_FALSE(fs::exists(layout().root / "escape"));
}

TEST_F(VersionCommands, MinecraftVersionsFiltersByTypeAndMarksInstalled)
{
    // Puts the installed flag into the id as a trailing star, so one list comparison covers the
    // order, the filter and the flag: an installed 1.20.4 reads "1.20.4*".
    auto ids_of = [](Answer const& answer) {
        EXPECT_TRUE(answer.resolved) << answer.json;
        std::vector<std::string> ids;
        for (auto const& version : json::from_json<std::vector<McVersion>>(answer.json).value_or(std::vector<McVersion> {}))
            ids.push_back(version.id + (version.installed ? "*" : ""));
        return ids;
    };
    auto listed = [&](std::string arguments) { return ids_of(call("minecraft_versions", std::move(arguments))); };
    // Without the flag only releases are listed. With it, snapshots and old betas are added, in
    // the order of the manifest, while the "pending" entry appears in neither list.
    EXPECT_EQ(listed("{}"), (std::vector<std::string> { "1.20.4", "1.19" }));
    EXPECT_EQ(listed(R"({"includeSnapshots": true})"), (std::vector<std::string> { "24w01a", "1.20.4", "b1.7.3", "1.19" }));
    EXPECT_EQ(listed(R"({"includeSnapshots": true, "limit": 2})"), (std::vector<std::string> { "24w01a", "1.20.4" }));
    // A limit of 0 gives an empty list; it does not mean unlimited.
    EXPECT_TRUE(listed(R"({"limit": 0})").empty());
    install(R"({"mcVersion": "1.20.4"})");
    EXPECT_EQ(listed("{}"), (std::vector<std::string> { "1.20.4*", "1.19" }));

    // One install leaves two task rows, one per phase, so a limit far above that still returns 2.
    auto const tasks = call("download_tasks", R"({"limit": 1000})");
    ASSERT_TRUE(tasks.resolved);
    EXPECT_EQ(json::from_json<std::vector<db::DownloadTask>>(tasks.json).value_or(std::vector<db::DownloadTask> {}).size(), 2u);

    // A restart with the vendor unreachable: the last list fetched still answers, installed flags included, so an
    // instance of the installed version can still be made.
    fake->script("/mc/game/version_manifest_v2.json", { FakeReply::with_status(503) });
    state.reset();
    // The local variable hides the fixture's method of the same name, so the call needs `this->`.
    auto options = this->options();
    launcher::testing::route_to(options, *fake);
    auto const restarted = build(std::move(options));
    ASSERT_TRUE(restarted);
    // The fixture's dispatcher had its commands registered with the earlier state, so the
    // restarted one gets a dispatcher of its own.
    CommandDispatcher after_restart { m_runtime, events };
    register_version_commands(after_restart, restarted);
    auto answers = std::make_shared<Answers>();
    ASSERT_TRUE(after_restart.dispatch_command(launcher::testing::make_invoke("minecraft_versions", "{}", answers)));
    EXPECT_EQ(ids_of(answer_of(answers)), (std::vector<std::string> { "1.20.4*", "1.19" }));
}

// Covers the choice of a loader, the merge of its profile with the vanilla document, and the
// digests that a repository publishes beside its jars.
TEST_F(VersionCommands, FabricTakesTheFirstStableLoaderAndChecksRepositoryDigests)
{
    Served const loader_jar { "maven.fabricmc.net", "/net/fabricmc/fabric-loader/0.15.11/fabric-loader-0.15.11.jar",
        "fabric loader jar" };
    Served const asm_jar { "maven.fabricmc.net", "/org/ow2/asm/asm/9.6/asm-9.6.jar", "asm 9.6 jar" };
    serve(loader_jar);
    serve(asm_jar);
    // The digest file ends in a newline, which must not count as part of the digest. No such file
    // is scripted for the asm jar, and the install still accepts it over https.
    fake->script(loader_jar.path + ".sha1", { FakeReply::ok(loader_jar.sha1() + "\n") });
    // The beta comes first but is marked unstable, so taking simply the first entry would give
    // 0.16.0-beta.1 in place of 0.15.11.
    fake->script("/v2/versions/loader/1.20.4", { FakeReply::ok(R"([{"loader": {"version": "0.16.0-beta.1", "stable": false}},
        {"loader": {"version": "0.15.11", "stable": true}}])") });
    fake->script("/v2/versions/loader/1.20.4/0.15.11/profile/json", { FakeReply::ok(R"({
        "id": "fabric-loader-0.15.11-1.20.4", "inheritsFrom": "1.20.4",
        "mainClass": "net.fabricmc.loader.impl.launch.knot.KnotClient",
        "arguments": {"game": [], "jvm": ["-DFabricMcEmu= net.minecraft.client.main.Main "]},
        "libraries": [{"name": "net.fabricmc:fabric-loader:0.15.11", "url": "https://maven.fabricmc.net/"},
                      {"name": "org.ow2.asm:asm:9.6", "url": "https://maven.fabricmc.net/"}]})") });

    // The loader is written "Fabric" here and stored as "fabric" in the versions table, so its
    // case does not matter.
    auto const summary = install(R"({"mcVersion": "1.20.4", "loader": "Fabric"})");
    auto const id = std::string("fabric-loader-0.15.11-1.20.4");
    EXPECT_EQ(summary.version_id, id);
    auto const saved = minecraft::read_version_json(versions_dir() / id / (id + ".json"));
    ASSERT_TRUE(saved) << saved.error().message();
    EXPECT_EQ(saved->main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
    // The saved document is the merged one. It stands alone and does not need a vanilla document
    // on disk, which this install does not write.
    EXPECT_FALSE(saved->inherits_from);
    // The vanilla client jar is stored under the merged version's id, next to its document.
    EXPECT_EQ(file_text(versions_dir() / id / (id + ".jar")), client.body);
    EXPECT_EQ(file_text(layout().libraries_dir() / "org/ow2/asm/asm/9.6/asm-9.6.jar"), asm_jar.body);
    EXPECT_FALSE(fs::exists(layout().libraries_dir() / "org/ow2/asm/asm/9.3")); // The profile's asm wins.
    EXPECT_FALSE(fs::exists(versions_dir() / "1.20.4" / "1.20.4.json"));
    EXPECT_EQ(query("SELECT loader || ' ' || loader_version FROM versions WHERE id = '" + id + "'"), "fabric 0.15.11");
    // Installing a loader version does not make the plain version count as installed: 1.20.4 is
    // still listed with "installed":false.
    auto const listed = call("minecraft_versions", "{}");
    EXPECT_NE(listed.json.find(R"("id":"1.20.4","versionType":"release","releaseTime":"2023-12-07T12:56:20+00:00","installed":false)"),
              std::string::npos) << listed.json;

    // The repository's published digest is checked: a jar that does not match it is refused.
    fs::remove(layout().libraries_dir() / "net/fabricmc/fabric-loader/0.15.11/fabric-loader-0.15.11.jar");
    fake->script(loader_jar.path, { FakeReply::ok("tampered loader jar") });
    auto const error = install_error(R"({"mcVersion": "1.20.4", "loader": "fabric", "loaderVersion": "0.15.11"})");
    EXPECT_EQ(error.code, "integrity");
}

// Fabric profiles publish each library's own digests (sha1, size, sha512 and more) beside its name; here the
// repository publishes no `.sha1` sidecar, so only those digests can catch a tampered jar.
TEST_F(VersionCommands, ProfileLibrariesAreCheckedAgainstTheirOwnDigests)
{
    // 23 bytes, the size given in the profile. The tampered body is cut to 23 bytes as well, so
    // its length gives nothing away and only a digest can tell the two apart.
    std::string const genuine = "intermediary 1.20.4 jar";
    std::string const sha1 = "f4aeaff34311536b459f364c3e45b6f547bf0370";
    std::string const sha512 = "8a0adbc4a12ea83976349e092c08830ddee630ca0bf0ffc0f26e86f34143bba6"
                               "64a8d24faa923ce834040e7ae1129dc4015f9d81691273b7797f36a88e815085";
    auto const jar_path = std::string("/net/fabricmc/intermediary/1.20.4/intermediary-1.20.4.jar");
    auto const jar = layout().libraries_dir() / "net/fabricmc/intermediary/1.20.4/intermediary-1.20.4.jar";
    // Scripts the jar and the profile for one case. The sha1 and the size are those of the genuine
    // jar each time; only the body and the published sha512 vary.
    auto const publish = [&](std::string const& loader, std::string const& body, std::string const& published_sha512) {
        fake->script(jar_path, { FakeReply::ok(body) });
        fake->script(fmt::format("/v2/versions/loader/1.20.4/{}/profile/json", loader),
                     { FakeReply::ok(fmt::format(R"({{
            "id": "fabric-loader-{0}-1.20.4", "inheritsFrom": "1.20.4",
            "mainClass": "net.fabricmc.loader.impl.launch.knot.KnotClient",
            "libraries": [{{"name": "net.fabricmc:intermediary:1.20.4", "url": "https://maven.fabricmc.net/",
                "md5": "00", "sha1": "{1}", "sha256": "{2}", "sha512": "{3}", "size": 23}}]}})",
                                                 loader, sha1, std::string(64, '0'), published_sha512)) });
    };
    struct Case {
        char const* name;
        std::string body;
        std::string sha512;
        std::string code; // Empty: the install succeeds.
    };
    // The second case has the genuine jar and the right sha1, so a disagreeing sha512 alone must
    // refuse it. The success comes last because the cases share one jar path: a good jar already
    // on disk would break the check that refused cases leave none.
    std::vector<Case> const cases {
        { "tampered jar", "tampered intermediary j", sha512, "integrity" },
        { "sha512 disagrees", genuine, std::string(128, 'f'), "integrity" },
        { "all match", genuine, sha512, "" },
    };
    int loader = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own loader version, 0.16.0 to 0.16.2, so each reads its own profile
        // and installs under its own id.
        auto const version = fmt::format("0.16.{}", loader++);
        publish(version, c.body, c.sha512);
        auto const arguments
            = fmt::format(R"({{"mcVersion": "1.20.4", "loader": "fabric", "loaderVersion": "{}"}})", version);
        if (c.code.empty()) {
            install(arguments);
            EXPECT_EQ(file_text(jar), genuine);
        } else {
            EXPECT_EQ(install_error(arguments).code, c.code);
            // A body that fails its digests must not end up under the library's final name, where
            // a launch would pick it up.
            EXPECT_FALSE(fs::exists(jar));
        }
    }
    // The sha256 given beside the sha512 is weaker and is not what decides: it is deliberately wrong above.
}

// The profile gives no digest for its library and a plain http repository, so nothing would vouch
// for the bytes. The install is refused as invalid input, and neither the library nor a document
// is left behind.
TEST_F(VersionCommands, LibrariesWithoutADigestComeOnlyOverHttps)
{
    // No loader list is scripted for this test because the command names the loader version
    // itself.
    fake->script("/v2/versions/loader/1.20.4/0.15.10/profile/json", { FakeReply::ok(R"({
        "id": "fabric-loader-0.15.10-1.20.4", "mainClass": "net.fabricmc.loader.impl.launch.knot.KnotClient",
        "libraries": [{"name": "net.fabricmc:fabric-loader:0.15.10", "url": "http://maven.fabricmc.net/"}]})") });
    auto const error = install_error(R"({"mcVersion": "1.20.4", "loader": "fabric", "loaderVersion": "0.15.10"})");
    EXPECT_EQ(error.code, "invalid_input");
    EXPECT_FALSE(fs::exists(layout().libraries_dir() / "net/fabricmc"));
    EXPECT_FALSE(fs::exists(versions_dir() / "fabric-loader-0.15.10-1.20.4" / "fabric-loader-0.15.10-1.20.4.json"));
}

TEST_F(VersionCommands, QuiltJudgesStabilityByTheVersionText)
{
    // The /repository/release part belongs to the repository's address. It is in the URL but not
    // in the path under the libraries directory.
    Served const loader_jar { "maven.quiltmc.org",
        "/repository/release/org/quiltmc/quilt-loader/0.25.0/quilt-loader-0.25.0.jar", "quilt loader jar" };
    serve(loader_jar);
    // The flags say the opposite of the version texts: the beta claims to be stable and 0.25.0
    // does not. Choosing 0.25.0 shows that the text decides for Quilt, while Fabric goes by the
    // flag.
    fake->script("/v3/versions/loader/1.20.4", { FakeReply::ok(R"([{"loader": {"version": "0.26.0-beta.3", "stable": true}},
        {"loader": {"version": "0.25.0", "stable": false}}])") });
    fake->script("/v3/versions/loader/1.20.4/0.25.0/profile/json", { FakeReply::ok(R"({
        "id": "quilt-loader-0.25.0-1.20.4", "mainClass": "org.quiltmc.loader.impl.launch.knot.KnotClient",
        "libraries": [{"name": "org.quiltmc:quilt-loader:0.25.0", "url": "https://maven.quiltmc.org/repository/release/"}]})") });
    auto const summary = install(R"({"mcVersion": "1.20.4", "loader": "quilt"})");
    EXPECT_EQ(summary.version_id, "quilt-loader-0.25.0-1.20.4");
    EXPECT_EQ(file_text(layout().libraries_dir() / "org/quiltmc/quilt-loader/0.25.0/quilt-loader-0.25.0.jar"),
              loader_jar.body);
    EXPECT_TRUE(fs::exists(versions_dir() / summary.version_id / (summary.version_id + ".json")));
    auto const progress = wait_for_stage("done");
    // Progress events carry the id of the loader version being installed, not the Minecraft
    // version the command named.
    EXPECT_EQ(progress.back().version_id, summary.version_id);
}

// The first reply breaks off halfway and the second answers a range request, so the two halves
// have to be joined into one jar that still passes its digest.
TEST_F(VersionCommands, ABodyCutShortResumesFromWhereItStopped)
{
    auto cut = FakeReply::ok(client.body);
    cut.cut_after = client.body.size() / 2;
    auto resumed = FakeReply::ok(client.body);
    // The second reply must honour the range header; otherwise it would send the whole body again
    // instead of the remaining half.
    resumed.range = fakes::RangeMode::Honour;
    fake->script(client.path, { cut, resumed });

    install(R"({"mcVersion": "1.20.4"})");
    std::vector<std::string> ranges;
    for (auto const& request : fake->requests()) {
        if (request.path == client.path)
            ranges.push_back(request.header("range"));
    }
    // The first request has no range header, and the second asks for "bytes=35000-", half of
    // 70,000. Exactly two requests also means that the download did not start over.
    EXPECT_EQ(ranges, (std::vector<std::string> { "", fmt::format("bytes={}-", client.body.size() / 2) }));
    EXPECT_EQ(file_text(versions_dir() / "1.20.4" / "1.20.4.jar"), client.body);
    // The partial file exists only while the transfer is unfinished; afterwards the bytes are
    // found under the jar's own name.
    EXPECT_FALSE(fs::exists(versions_dir() / "1.20.4" / "1.20.4.jar.part"));
}

TEST_F(VersionCommands, AMissingFileStopsNewStartsAndFailsTheInstall)
{
    // Two at once: the index comes first, then the jar is held while the library's 404 arrives, and the freed
    // place must stay empty, the objects planned from the index included.
    set_download_concurrency(2);
    auto held = FakeReply::ok(client.body);
    held.delay = std::chrono::seconds(60); // Answered only once the fake goes; the failure must end it first.
    fake->script(client.path, { held });
    fake->script(brigadier.path, { FakeReply::with_status(404) });

    auto const error = install_error(R"({"mcVersion": "1.20.4"})");
    EXPECT_EQ(error.code, "http_status");
    // The message has to name both the status and the address, so a user can tell which file could
    // not be had.
    EXPECT_NE(error.message.find("404"), std::string::npos) << error.message;
    EXPECT_NE(error.message.find(brigadier.url()), std::string::npos) << error.message;
    // Everything planned after the failed library must show no request at all, which proves that
    // the place freed by the 404 was not given to another file.
    for (auto const* later : { &asm_vanilla, &native, &log_config, &object_a, &object_b })
        EXPECT_EQ(fake->request_count(later->path), 0u) << later->path;
    EXPECT_EQ(fake->request_count(brigadier.path), 1u); // A 404 is not retried.
    EXPECT_EQ(fake->request_count(asset_index.path), 1u);
    EXPECT_EQ(query("SELECT status FROM download_tasks WHERE id = '1.20.4:version'"), "failed");
    EXPECT_FALSE(fs::exists(versions_dir() / "1.20.4" / "1.20.4.json"));
    // The held jar was stopped by the failure, so nothing may stand under its final name.
    EXPECT_FALSE(fs::exists(versions_dir() / "1.20.4" / "1.20.4.jar"));
}

// With a single place the transfers cannot overtake each other, so the order of requests is the
// order of the plan: the jar, the libraries, the natives, the index, the log configuration and
// then the objects.
TEST_F(VersionCommands, OneAtATimeFollowsThePlanOrder)
{
    set_download_concurrency(1);
    install(R"({"mcVersion": "1.20.4"})");
    std::vector<std::string> const planned { client.path, brigadier.path, asm_vanilla.path, native.path,
        asset_index.path, log_config.path, object_a.path, object_b.path };
    std::vector<std::string> requested;
    for (auto const& request : fake->requests()) {
        // Drops the requests for the manifest and the version document, which are fetched to make
        // the plan and are not part of it.
        if (std::find(planned.begin(), planned.end(), request.path) != planned.end())
            requested.push_back(request.path);
    }
    EXPECT_EQ(requested, planned);
}

// The objects are asked for once the index is in place, while the jar still comes; what they report waits until
// the version phase has closed, so the front end still sees the phases one after the other.
TEST_F(VersionCommands, AssetTransfersStartBeforeTheVersionPhaseEndsAndReportAfterIt)
{
    auto held_jar = FakeReply::ok(client.body);
    // Holds the reply before its first body byte, so the version phase cannot end until the test
    // lets it.
    held_jar.hold_after = 0;
    fake->script(client.path, { held_jar });
    auto held_object = FakeReply::ok(object_a.body);
    held_object.hold_after = 0;
    fake->script(object_a.path, { held_object });

    auto const answers = send("version_install", R"({"mcVersion": "1.20.4"})");
    fake->wait_for_holds(client.path);
    // Both holds in force at once is the proof of overlap: if the objects waited for the version
    // phase, object_a would not be requested while the jar is held, and this wait would not be
    // met.
    fake->wait_for_holds(object_a.path);
    // The predicate accepts anything, so this takes the events seen so far without waiting for a
    // particular one.
    auto const so_far = sink.wait_for(events::install_progress, [](auto const&) { return true; });
    EXPECT_TRUE(std::none_of(so_far.begin(), so_far.end(), [](auto const& p) { return p.stage == "assets"; }));
    fake->release_holds();

    auto const answer = answer_of(answers);
    ASSERT_TRUE(answer.resolved) << answer.json;
    std::vector<std::string> stages;
    for (auto const& progress : wait_for_stage("done")) {
        if (stages.empty() || stages.back() != progress.stage)
            stages.push_back(progress.stage);
    }
    EXPECT_EQ(stages, (std::vector<std::string> { "version", "assets", "done" }));
    EXPECT_EQ(file_text(layout().asset_objects_dir() / object_a.sha1().substr(0, 2) / object_a.sha1()), object_a.body);
}

// Publishes 14 objects beside the usual two, enough work to fill six places several times over.
TEST_F(VersionCommands, SixAtATimeNeverHasMoreInFlight)
{
    for (int i = 0; i < 14; ++i) {
        // The number makes each body different, and with it each hash and path; equal bodies would
        // fall together into one object.
        auto const body = fmt::format("extra object {}", i);
        extra_objects.push_back({ "resources.download.minecraft.net", object_path(body), body });
    }
    // SetUp has already published a release without these objects. The index changes with them, so
    // the digests of the index, the document and the manifest all have to be made again.
    publish_vanilla();
    // Has to follow publish_vanilla, which serves the same paths without a delay and would replace
    // these slow replies.
    for (auto const& extra : extra_objects) {
        auto slow = FakeReply::ok(extra.body);
        slow.delay = std::chrono::milliseconds(100); // Keeps the transfers overlapping.
        fake->script(extra.path, { slow });
    }
    set_download_concurrency(6);

    auto const summary = install(R"({"mcVersion": "1.20.4"})");
    EXPECT_EQ(summary.files_downloaded, 8u + extra_objects.size());
    // This is an upper bound only: the test fails if a seventh transfer ever runs beside the other
    // six, not if fewer are used.
    EXPECT_LE(fake->max_in_flight(), 6);
    for (auto const& extra : extra_objects)
        EXPECT_EQ(file_text(layout().asset_objects_dir() / extra.path.substr(1)), extra.body);
}

} // namespace

// Installs wait on the network and on each other's gate, never on the runtime's few workers: with both workers'
// worth of installs (and more) held mid-transfer, quick commands answer. A cancel reaches an install however it
// waits: the one kept at its version's gate (held here by the test, so only a cancellable wait lets it end), and
// a held transfer, which keeps its `.part` file.
TEST_F(VersionCommands, HeldInstallsLeaveTheWorkersFreeAndACancelReachesTheInstallAtTheGate)
{
    // Brings in the quick commands that are called below while the installs are held.
    register_system_commands(dispatcher, state, std::make_shared<XdgFolderOpener>());
    register_instance_commands(dispatcher, state);
    std::vector<std::string> const ids { "2.0.1", "2.0.2", "2.0.3", "2.0.4", "2.0.5" };
    std::string entries;
    for (auto const& id : ids) {
        // The body is the last digit of the id repeated 600,000 times, so each version's jar has
        // its own digest.
        Served const jar { "piston-data.mojang.com", fmt::format("/v1/objects/{}/client.jar", id),
                           std::string(600'000, id.back()) };
        // A document with only a client jar, no libraries and no asset index, so the held jar is
        // all that stands between each install and its end.
        Served const version_document { "piston-meta.mojang.com", fmt::format("/v1/packages/{}.json", id),
                                fmt::format(R"({{"id": "{}", "type": "release", "downloads": {{"client":
                                               {{"url": "{}", "sha1": "{}", "size": {}}}}}}})",
                                            id, jar.url(), jar.sha1(), jar.body.size()) };
        auto held = FakeReply::ok(jar.body);
        held.hold_after = 300'000; // Past the first progress report.
        fake->script(jar.path, { held });
        serve(version_document);
        // The comma goes before every entry but the first, which keeps the joined list valid JSON.
        entries += fmt::format(R"({}{{"id": "{}", "type": "release", "url": "{}", "sha1": "{}"}})",
                               entries.empty() ? "" : ", ", id, version_document.url(), version_document.sha1());
    }
    fake->script("/mc/game/version_manifest_v2.json",
                 { FakeReply::ok(fmt::format(R"({{"latest": {{"release": "2.0.5", "snapshot": "2.0.5"}},
                                                 "versions": [{}]}})", entries)) });

    // The test takes the gate of the 2.0.1 folder itself and keeps it to the end of its scope, so
    // that install cannot get through by luck.
    auto gate = enter_install_gate(versions_dir() / "2.0.1", {});
    ASSERT_TRUE(gate);
    auto const at_gate = send("version_install", R"({"mcVersion": "2.0.1"})");
    std::vector<std::shared_ptr<Answers>> held;
    // Starts at 1 because 2.0.1 is the install at the gate, so held[i - 1] belongs to ids[i].
    // Waiting for each hold makes sure that all four are in the middle of a transfer before the
    // quick commands are sent.
    for (std::size_t i = 1; i < ids.size(); ++i) {
        held.push_back(send("version_install", fmt::format(R"({{"mcVersion": "{}"}})", ids[i])));
        fake->wait_for_holds(fmt::format("/v1/objects/{}/client.jar", ids[i]));
    }
    EXPECT_TRUE(call("settings_get", "{}").resolved);
    EXPECT_EQ(call("instances_list", "{}").json, "[]");
    // Nothing may have answered yet; an install that had already ended would no longer show that
    // the workers stay free.
    EXPECT_EQ(at_gate->count(), 0u);
    for (auto const& answers : held)
        EXPECT_EQ(answers->count(), 0u);

    // The cancel has to come after 2.0.2 has reported some bytes, so that there is something in
    // its partial file to keep.
    sink.wait_for(events::install_progress, [](std::vector<InstallProgress> const& progress) {
        return std::any_of(progress.begin(), progress.end(),
                           [](auto const& p) { return p.version_id == "2.0.2" && p.bytes_done > 0; });
    });
    for (auto const* id : { "2.0.1", "2.0.2" })
        EXPECT_EQ(call("version_cancel", fmt::format(R"({{"mcVersion": "{}"}})", id)).json, "true") << id;
    // The first held install is 2.0.2, so this pairs the one waiting at the gate with the one in
    // transfer. Both must end as cancelled although neither the gate nor the hold has been
    // released yet.
    for (auto const& answers : { at_gate, held.front() }) {
        auto const answer = answer_of(answers);
        EXPECT_FALSE(answer.resolved);
        EXPECT_EQ(json::from_json<CommandError>(answer.json).value_or(CommandError {}).code, "cancelled");
    }
    // The partial file stays with its bytes, ready for a later install to go on from, but without
    // a document the version does not count as installed.
    EXPECT_GT(fs::file_size(versions_dir() / "2.0.2" / "2.0.2.jar.part"), 0u);
    EXPECT_FALSE(fs::exists(versions_dir() / "2.0.2" / "2.0.2.json"));
    // The install at the gate was cancelled before it asked for its jar, so the fake never saw a
    // request for it.
    EXPECT_EQ(fake->request_count("/v1/objects/2.0.1/client.jar"), 0u);

    fake->release_holds();
    // Begins at 2, which is 2.0.3, because the first two were cancelled. Cancelling one install
    // must leave the others able to finish once their transfers are released.
    for (std::size_t i = 2; i < ids.size(); ++i) {
        auto const answer = answer_of(held[i - 1]);
        EXPECT_TRUE(answer.resolved) << answer.json;
        EXPECT_TRUE(fs::exists(versions_dir() / ids[i] / (ids[i] + ".json"))) << ids[i];
    }
}
