// server_install and server_install_cancel against the game vendor's services as a loopback TLS fake: the jar
// (the fake server jar) staged, verified and swapped in, the replaced jar kept, a failed record rolled back, a
// cancelled transfer resumed, and the refusals.
#include "command_calls.hpp"
#include "db_fixture.hpp"
#include "event_log.hpp"
#include "state_fixture.hpp"
#include "version_services.hpp"

#include "bridge/events.hpp"
#include "commands/servers/server_commands.hpp"
#include "state/accessors.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/json_codec.hpp>
#include <orvane/core/process.hpp>
#include <orvane/net/download.hpp>
#include <orvane/servers/server_jar.hpp>
#include <orvane/servers/server_process.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>

using namespace orvane;
using namespace orvane::launcher;
namespace fs = std::filesystem;
using FakeReply = fakes::Reply;
using launcher::testing::Served;

namespace {

// A missing or unreadable file reads as "", the same as an empty one. SetUp insists on a non-empty
// jar body, so a comparison with `jar.body` cannot pass because server.jar is absent.
std::string file_text_or_empty(fs::path const& file) { return core::read_file_bytes(file).value_or(""); }

// Drives the install commands through a real dispatcher and database, with only the network faked.
// SetUp publishes a vanilla release whose jar is the fake server jar. A test then scripts further
// answers or replaces that one, creates a server, dispatches the command, and reads the outcome
// back from the server's folder, the download task row, the activity log and the events caught by
// `sink`.
class ServerInstall : public launcher::testing::StateFixture, public launcher::testing::CommandCalls {
    CommandDispatcher& command_dispatcher() override { return dispatcher; }

protected:
    void SetUp() override
    {
        // These hosts are answered beside the vendor's own. example.org belongs to no publisher: a
        // later test points a jar at it and checks that no request for the jar arrives.
        auto services = launcher::testing::start_version_services(
            { "fill.papermc.io", "fill-data.papermc.io", "api.purpurmc.org", "example.org" });
        ASSERT_TRUE(services) << services.error().message();
        fake = std::move(*services);
        // The body must be in place before `publish`, which writes the jar's SHA-1 and size into
        // the version document. An empty body would make the file comparisons below meaningless,
        // so it ends the setup.
        jar.body = file_text_or_empty(ORVANE_FAKE_SERVER_JAR);
        ASSERT_FALSE(jar.body.empty());
        publish();
        launcher::testing::serve(*fake, jar);
        auto options = this->options();
        options.runtime = &runtime;
        // The options are routed to the fake before `build` consumes them, so the state's requests
        // reach the loopback server from the first one on.
        launcher::testing::route_to(options, *fake);
        state = build(std::move(options));
        ASSERT_TRUE(state);
        register_server_commands(dispatcher, state);
    }

    // The manifest and the version document naming the jar with its SHA-1.
    void publish()
    {
        // The digests form a chain: the jar's SHA-1 goes into this document, and the document's
        // SHA-1 goes into the manifest. The document body must therefore be final before the
        // manifest is formatted below. Doubled braces are literal braces to fmt.
        document.body = fmt::format(R"({{"id": "1.20.4", "type": "release", "mainClass": "net.minecraft.client.main.Main",
            "downloads": {{"server": {{"url": "{}", "sha1": "{}", "size": {}}}}}, "libraries": []}})",
                                    jar.url(), jar.sha1(), jar.body.size());
        launcher::testing::serve(*fake, document);
        fake->script("/mc/game/version_manifest_v2.json",
                     { FakeReply::ok(fmt::format(R"({{"latest": {{"release": "1.20.4", "snapshot": "1.20.4"}}, "versions": [
            {{"id": "1.20.4", "type": "release", "url": "{}", "sha1": "{}"}}]}})",
                                             document.url(), document.sha1())) });
    }

    // `mc_version` is stored as given, past the checks of creation, as a record written elsewhere may hold it.
    std::string create_server(std::string const& software = "vanilla", std::string const& mc_version = "1.20.4")
    {
        // Creation gets the plain version 1.20.4 whatever the caller asked for, and a port of its
        // own: 25570 for the first server of a test, 25571 for the next.
        auto const id = resolved<Server>("server_create",
                                         fmt::format(R"({{"name": "Survival", "mcVersion": "1.20.4", "software": "{}",
                                                         "port": {}}})",
                                                     software, next_port++))
                            .id;
        // The row is read back and saved again with the wanted version. This helper thus writes to
        // `servers` itself, so a trigger that refuses updates has to be installed after it has
        // run.
        auto row = state->db.get_server(id);
        EXPECT_TRUE(row);
        row->mc_version = mc_version;
        EXPECT_TRUE(state->db.save_server(*row));
        return id;
    }

    std::string id_arguments(std::string const& id) const { return fmt::format(R"({{"id": {}}})", json::to_json(id)); }
    fs::path server_dir(std::string const& id) const { return layout().servers_dir() / id; }
    // The staging name is derived from the download URL, so this path fits installs of the
    // vendor's `jar` and not those from another publisher's URL.
    fs::path staging(std::string const& id) const { return server_dir(id) / servers::staging_jar_name(jar.url()); }

    // Expects exactly one task in the database. Asking for up to ten rows lets a surplus row show
    // up as a failure, and a failed or empty query yields a default row instead of reading the
    // front of an empty list.
    db::DownloadTask task_row()
    {
        auto const rows = state->db.recent_download_tasks(10).value_or(std::vector<db::DownloadTask> {});
        EXPECT_EQ(rows.size(), 1u);
        return rows.empty() ? db::DownloadTask {} : rows.front();
    }

    // The server's state events once `ends` of them are "stopped".
    std::vector<ServerStateEvent> states_of(std::string const& id, std::size_t ends = 1)
    {
        // The sink holds the events of all servers together, so this filter runs twice: inside the
        // wait, to count this server's ends, and again on the returned list.
        auto const mine = [&](std::vector<ServerStateEvent> const& seen) {
            std::vector<ServerStateEvent> own;
            for (auto const& event : seen)
                if (event.server_id == id)
                    own.push_back(event);
            return own;
        };
        auto const all = sink.wait_for(events::server_state, [&](std::vector<ServerStateEvent> const& seen) {
            auto const own = mine(seen);
            return static_cast<std::size_t>(std::count_if(own.begin(), own.end(), [](auto const& event) {
                       return event.state == "stopped";
                   })) >= ends;
        });
        return mine(all);
    }

    // The tests read `front()` as the newest entry, right after the install they want to check.
    std::vector<db::ActivityEntry> activity()
    {
        return state->db.recent_activity(100).value_or(std::vector<db::ActivityEntry> {});
    }

    // The file behind `state->db`. Tests add triggers to it with raw SQL, which makes a chosen
    // write fail while the rest of the database keeps working.
    fs::path database_file() const { return layout().database_path(); }

    std::unique_ptr<fakes::FakeServer> fake;
    std::uint16_t next_port = 25570;
    // The body stays empty until SetUp loads the fake jar. URL and digest are asked for after
    // that, since the digest depends on the body.
    Served jar { "piston-data.mojang.com", "/v1/objects/abc/server.jar", "" };
    Served document { "piston-meta.mojang.com", "/v1/packages/1.20.4.json", "" };
    launcher::testing::EventLog sink;
    EventEmitter events { sink };
    CommandDispatcher dispatcher { runtime, events };
    std::shared_ptr<AppState> state;
    // Declared last and so destroyed first: the runtime ends while the state, the dispatcher and
    // the event sink are still there.
    core::TaskRuntime runtime { core::RuntimeOptions { .worker_threads = 2 } };
};

// The plain path with no old jar in the folder. One install has to agree in five places: the
// command's answer, the files, the task row, the state events and the activity log.
TEST_F(ServerInstall, VanillaJarIsVerifiedSwappedInAndRecorded)
{
    auto const id = create_server();
    auto const result = resolved<ServerInstallResult>("server_install", id_arguments(id));
    // The fields are the build, whether the digest was checked, and the software. A vanilla server
    // has no build, hence the empty first field; Paper further down reports "13" there.
    EXPECT_EQ(result, (ServerInstallResult { std::nullopt, true, "vanilla" }));
    EXPECT_EQ(file_text_or_empty(server_dir(id) / "server.jar"), jar.body);
    EXPECT_FALSE(fs::exists(staging(id)));
    // Nothing was replaced, so nothing was kept.
    EXPECT_FALSE(fs::exists(layout().backups_dir() / "servers" / id));

    auto const row = task_row();
    // The task id starts with the server id and this process's pid. What follows the last colon
    // differs between installs, so only the prefix is compared.
    EXPECT_TRUE(row.id.starts_with(fmt::format("server:{}:{}:", id, ::getpid()))) << row.id;
    EXPECT_EQ(row.kind, "server");
    EXPECT_EQ(row.label, "Survival \u00b7 Vanilla 1.20.4");
    EXPECT_EQ(row.url, jar.url());
    EXPECT_EQ(row.dest, (server_dir(id) / "server.jar").string());
    EXPECT_EQ(row.expected_sha1, jar.sha1());
    EXPECT_EQ(row.status, db::DownloadStatus::Done);
    EXPECT_EQ(row.bytes_done, jar.body.size());
    EXPECT_FALSE(row.error);

    auto const states = states_of(id);
    // Exactly two events: "installing" at the start and "stopped" at the end. A successful end
    // carries no detail, whereas a cancelled one carries the error text.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].state, "installing");
    EXPECT_EQ(states[1].state, "stopped");
    EXPECT_FALSE(states[1].detail);
    auto const log = activity();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().level, "info");
    EXPECT_EQ(log.front().message, "installed Vanilla 1.20.4 for Survival");
    EXPECT_EQ(log.front().details, "hash verified");
}

// Two installs over an existing jar. The first succeeds and moves the old jar to the backups; the
// second fails while storing the record and has to undo its swap.
TEST_F(ServerInstall, TheReplacedJarIsKeptAndAFailedRecordPutsItBack)
{
    auto const id = create_server();
    ASSERT_TRUE(core::write_file_bytes(server_dir(id) / "server.jar", "old jar"));
    resolved<ServerInstallResult>("server_install", id_arguments(id));
    EXPECT_EQ(file_text_or_empty(server_dir(id) / "server.jar"), jar.body);
    auto const kept_dir = layout().backups_dir() / "servers" / id;
    std::vector<fs::path> kept;
    for (auto const& entry : fs::directory_iterator(kept_dir))
        kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    auto const name = kept.front().filename().string();
    // The time in the name varies, so only its shape is checked: 19 characters of time stamp such
    // as 20240305-070809-004 plus the 11 of "-server.jar" make 30.
    EXPECT_EQ(name.size(), std::string("20240305-070809-004-server.jar").size()) << name;
    EXPECT_TRUE(name.ends_with("-server.jar")) << name;
    EXPECT_EQ(file_text_or_empty(kept.front()), "old jar");

    // The record cannot be stored: the jar in place before the install is back, none is left in the backups.
    ASSERT_TRUE(core::write_file_bytes(server_dir(id) / "server.jar", "second old jar"));
    // The trigger aborts each UPDATE on `servers`, so the install gets as far as recording its
    // result and fails there. Its text must come back in the command's error.
    db::testing::execute_raw(database_file(),
                             "CREATE TRIGGER refuse_server BEFORE UPDATE ON servers BEGIN SELECT RAISE(ABORT, 'disk is "
                             "full'); END;");
    auto const error = rejected("server_install", id_arguments(id));
    EXPECT_NE(error.message.find("disk is full"), std::string::npos) << error.message;
    EXPECT_EQ(file_text_or_empty(server_dir(id) / "server.jar"), "second old jar");
    // The one file left is "old jar" from the first install. The second old jar was moved back to
    // the server's folder, not copied, so the count does not grow to two.
    EXPECT_EQ(std::distance(fs::directory_iterator(kept_dir), fs::directory_iterator {}), 1);
}

// The replaced jar is kept under backups: a backups folder the player linked elsewhere is followed.
TEST_F(ServerInstall, TheReplacedJarIsKeptThroughALinkedBackupsFolder)
{
    auto const id = create_server();
    ASSERT_TRUE(core::write_file_bytes(server_dir(id) / "server.jar", "old jar"));
    auto const elsewhere = layout().root / "elsewhere";
    fs::create_directories(elsewhere);
    // The real folder has to go first, because a symlink cannot be created over an existing path.
    fs::remove_all(layout().backups_dir());
    fs::create_directory_symlink(elsewhere, layout().backups_dir());

    resolved<ServerInstallResult>("server_install", id_arguments(id));
    EXPECT_EQ(file_text_or_empty(server_dir(id) / "server.jar"), jar.body);
    // Looks through the link's target and not through the link, which proves that the kept jar
    // really landed in the linked folder.
    auto const kept_dir = elsewhere / "servers" / id;
    ASSERT_TRUE(fs::is_directory(kept_dir));
    ASSERT_EQ(std::distance(fs::directory_iterator(kept_dir), fs::directory_iterator {}), 1);
    EXPECT_EQ(file_text_or_empty(fs::directory_iterator(kept_dir)->path()), "old jar");
    // The install must use the link as it is. Replacing it with a real folder would cut the
    // player's other location off.
    EXPECT_TRUE(fs::is_symlink(layout().backups_dir()));
}

// With no old jar to put back, the undo leaves the folder without a server.jar. The downloaded jar
// returns to its staging name, and the task counts as failed although its transfer was complete.
TEST_F(ServerInstall, AFailedRecordWithoutAnOldJarUnstagesTheNewOne)
{
    auto const id = create_server();
    db::testing::execute_raw(database_file(),
                             "CREATE TRIGGER refuse_server BEFORE UPDATE ON servers BEGIN SELECT RAISE(ABORT, 'disk is "
                             "full'); END;");
    rejected("server_install", id_arguments(id));
    EXPECT_FALSE(fs::exists(server_dir(id) / "server.jar"));
    EXPECT_EQ(file_text_or_empty(staging(id)), jar.body);
    EXPECT_EQ(task_row().status, db::DownloadStatus::Failed);
}

// First a transfer is cancelled while it is under way, then a second install continues from a
// partial file. The test writes that file itself, so the resume offset is known exactly.
TEST_F(ServerInstall, ACancelledInstallEndsCancelledAndTheNextOneResumesThePartFile)
{
    auto const id = create_server();
    // The fake holds its answer before the first body byte, which keeps the install running until
    // `release_holds`.
    fake->script(jar.path, { FakeReply { .body = jar.body, .range = fakes::RangeMode::Honour, .hold_after = 0 } });
    // Its own answer list: the cancel below answers first.
    auto const installing = std::make_shared<launcher::testing::Answers>();
    ASSERT_TRUE(dispatcher.dispatch_command(launcher::testing::make_invoke("server_install", id_arguments(id), installing)));
    // Without this wait the cancel could arrive before the request does, and the test would not
    // cover a transfer in progress.
    fake->wait_for_holds(jar.path);
    EXPECT_TRUE(resolved<bool>("server_install_cancel", id_arguments(id)));
    fake->release_holds();
    // The held install answers into its own list, and it must be an error with the code
    // "cancelled". The same error text then appears in the task row and as the detail of the last
    // state event.
    auto const answer = installing->wait_for(1).at(0);
    EXPECT_FALSE(answer.resolved) << answer.json;
    EXPECT_EQ(launcher::testing::parse<CommandError>(answer.json).code, "cancelled") << answer.json;
    auto const cancelled_text = core::CoreError::cancelled().message();
    auto const row = task_row();
    EXPECT_EQ(row.status, db::DownloadStatus::Cancelled);
    EXPECT_EQ(row.error, cancelled_text);
    auto const states = states_of(id);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back().detail, cancelled_text);
    EXPECT_FALSE(fs::exists(server_dir(id) / "server.jar"));
    // No install runs any more: nothing to cancel.
    EXPECT_FALSE(resolved<bool>("server_install_cancel", id_arguments(id)));

    // What an interrupted transfer leaves: the first half in the staging file's `.part`.
    std::size_t const half = jar.body.size() / 2;
    // Overwrites whatever the cancelled install left. For a body of 1001 bytes `half` is 500:
    // bytes 0 to 499 are on disk and the request must ask for "bytes=500-".
    ASSERT_TRUE(core::write_file_bytes(net::part_path(staging(id)), jar.body.substr(0, half)));
    // Scripts the path again without a hold, otherwise the second install would stop at the same
    // point as the first.
    fake->script(jar.path, { FakeReply { .body = jar.body, .range = fakes::RangeMode::Honour } });
    resolved<ServerInstallResult>("server_install", id_arguments(id));
    EXPECT_EQ(file_text_or_empty(server_dir(id) / "server.jar"), jar.body);
    auto const requests = fake->requests();
    // Searches from the end, because the cancelled install has already requested the same path and
    // that request carries no proof of the resume.
    auto const last = std::find_if(requests.rbegin(), requests.rend(), [&](auto const& r) { return r.path == jar.path; });
    ASSERT_NE(last, requests.rend());
    EXPECT_EQ(last->header("range"), fmt::format("bytes={}-", half));
}

// Four refusals in turn: a wrong digest, a running server, an unknown software name and an unknown
// server id. The cause of each is removed before the next, so an error can only come from the case
// being tested.
TEST_F(ServerInstall, RefusalsChangeNothing)
{
    auto const id = create_server();
    ASSERT_TRUE(core::write_file_bytes(server_dir(id) / "server.jar", "old jar"));
    // A jar that does not match its published digest is refused and never replaces the old one.
    fake->script(jar.path, { FakeReply::ok("not the published jar") });
    auto const mismatch = rejected("server_install", id_arguments(id));
    EXPECT_EQ(mismatch.code, "integrity") << mismatch.message;
    EXPECT_EQ(file_text_or_empty(server_dir(id) / "server.jar"), "old jar");
    EXPECT_FALSE(fs::exists(staging(id)));
    EXPECT_EQ(task_row().status, db::DownloadStatus::Failed);
    // Brings the published jar back, so the refusals below are not digest errors and the later
    // "Vanilla" install can succeed.
    launcher::testing::serve(*fake, jar);

    // A sleeping process plays the running server. What matters is its entry in `running_servers`,
    // which is made by hand here and must be erased afterwards, or the later installs would be
    // refused as well.
    auto child = core::spawn_process({ .program = "/bin/sleep", .args = { "600" } });
    ASSERT_TRUE(child) << child.error().message();
    auto process = std::make_shared<servers::ServerProcess>(id, std::move(*child), "world");
    state->running_servers.with([&](auto& table) { table.insert_or_assign(id, process); });
    auto const running = rejected("server_install", id_arguments(id));
    EXPECT_EQ(running.message, "invalid input: stop the server before replacing its jar");
    (void)process->kill_and_wait();
    state->running_servers.with([&](auto& table) { table.erase(id); });

    auto row = state->db.get_server(id);
    ASSERT_TRUE(row);
    // The stored name is not trimmed: the leading space makes it unknown and shows as a double
    // space in the message. Letter case is ignored, so "Vanilla" installs below.
    row->software = " vanilla";
    ASSERT_TRUE(state->db.save_server(*row));
    EXPECT_EQ(rejected("server_install", id_arguments(id)).message, "invalid input: unknown software:  vanilla");
    row->software = "Vanilla";
    ASSERT_TRUE(state->db.save_server(*row));
    resolved<ServerInstallResult>("server_install", id_arguments(id));

    auto const missing = rejected("server_install", id_arguments("no-such-server"));
    EXPECT_EQ(missing.code, "not_found") << missing.message;
}

// Every publisher serves the fake server jar; only the game vendor and Paper publish a digest.
TEST_F(ServerInstall, EachPublisherInstallsAndAJarWithoutDigestIsMarkedUnverified)
{
    // Builds one entry of Paper's build list. The id is part of the jar's URL, so a request shows
    // which build was chosen; the triple braces yield a literal object around the given checksums.
    auto const paper_build = [&](int id, std::string const& channel, std::string const& checksums) {
        return fmt::format(R"({{"id": {}, "channel": "{}", "downloads": {{"server:default":
            {{"url": "https://fill-data.papermc.io/v1/objects/{}/paper.jar", "checksums": {{{}}}}}}}}})",
                           id, channel, id, checksums);
    };
    auto const jar_sha256 = core::file_digest_hex(ORVANE_FAKE_SERVER_JAR, core::DigestKind::Sha256).value_or("");
    auto const sha256 = fmt::format(R"("sha256": "{}")", jar_sha256);
    // Of the three builds only 13 is on the stable channel, written "Stable" here, so the channel
    // is compared without regard to case. Only its jar is scripted.
    fake->script("/v3/projects/paper/versions/1.20.4/builds",
                 { FakeReply::ok(fmt::format("[{}, {}, {}]", paper_build(11, "ALPHA", sha256),
                                         paper_build(12, "BETA", sha256), paper_build(13, "Stable", sha256))) });
    fake->script("/v1/objects/13/paper.jar", { FakeReply::ok(jar.body) });
    // A version text that would climb out of its segment is sent as one encoded segment.
    fake->script("/v2/purpur/1.20.4/../x", { FakeReply::ok(R"({"builds": {"latest": "2176", "all": ["2176"]}})") });
    fake->script("/v2/purpur/1.20.4/../x/2176/download", { FakeReply::ok(jar.body) });
    // The newest loader 0.15.7 is marked unstable, so 0.15.6 is taken. In the installer list 1.0.2
    // has no `stable` field, which does not count as stable, so 1.0.1 is taken. Both versions
    // appear in the jar's path below.
    fake->script("/v2/versions/loader/1.20.4", { FakeReply::ok(R"([{"loader": {"version": "0.15.7", "stable": false}},
        {"loader": {"version": "0.15.6", "stable": true}}])") });
    fake->script("/v2/versions/installer", { FakeReply::ok(R"([{"version": "1.0.2"}, {"version": "1.0.1", "stable": true}])") });
    fake->script("/v2/versions/loader/1.20.4/0.15.6/1.0.1/server/jar", { FakeReply::ok(jar.body) });

    struct Case {
        std::string software;
        std::string mc_version;
        ServerInstallResult result;
        std::string level;
        std::string details;
    };
    for (auto const& c : std::vector<Case> {
             { "paper", "1.20.4", { "13", true, "paper" }, "info", "hash verified" },
             { "purpur", "1.20.4/../x", { "2176", false, "purpur" }, "warning",
                 "the publisher offers no checksum for this artifact" },
             { "fabric", "1.20.4", { "0.15.6", false, "fabric" }, "warning",
                 "the publisher offers no checksum for this artifact" } }) {
        SCOPED_TRACE(c.software);
        auto const id = create_server(c.software, c.mc_version);
        EXPECT_EQ(resolved<ServerInstallResult>("server_install", id_arguments(id)), c.result);
        EXPECT_EQ(file_text_or_empty(server_dir(id) / "server.jar"), jar.body);
        // The chosen build must also be stored in the server's row, not merely returned in the
        // answer.
        EXPECT_EQ(state->db.get_server(id)->build, c.result.build);
        auto const log = activity();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front().level, c.level);
        EXPECT_EQ(log.front().details, c.details);
    }
}

// Without a digest the host is the only evidence of where a jar comes from. Paper's entry names a
// foreign host directly, and Purpur's download redirects to one.
TEST_F(ServerInstall, AJarWithoutDigestIsNotFetchedFromAnotherHost)
{
    fake->script("/v3/projects/paper/versions/1.20.4/builds",
                 { FakeReply::ok(R"([{"id": 1, "downloads": {"server:default": {"url": "https://example.org/paper.jar"}}}])") });
    // The foreign jar is scripted, so a fetch from there would succeed. The refusal must therefore
    // come from the host check, which the zero request count at the end confirms.
    fake->script("/paper.jar", { FakeReply::ok(jar.body) });
    // A redirect off the publisher's hosts is refused too.
    fake->script("/v2/purpur/1.20.4", { FakeReply::ok(R"({"builds": {"latest": "5"}})") });
    fake->script("/v2/purpur/1.20.4/5/download", { FakeReply::redirect("https://example.org/paper.jar") });
    for (auto const* software : { "paper", "purpur" }) {
        SCOPED_TRACE(software);
        auto const id = create_server(software);
        rejected("server_install", id_arguments(id));
        EXPECT_FALSE(fs::exists(server_dir(id) / "server.jar"));
    }
    EXPECT_EQ(fake->request_count("/paper.jar"), 0u);
}

} // namespace

// A stored build pins the loader: 0.14.21 is installed without asking for the list. An empty,
// whitespace-only or absent build is replaced by the stable loader from the list, and the result
// is stored.
TEST_F(ServerInstall, AFabricServerInstallsItsStoredLoaderAndABlankOneAsksForTheList)
{
    fake->script("/v2/versions/installer", { FakeReply::ok(R"([{"version": "1.0.1", "stable": true}])") });
    fake->script("/v2/versions/loader/1.20.4", { FakeReply::ok(R"([{"loader": {"version": "0.15.6", "stable": true}}])") });
    for (auto const* loader : { "0.14.21", "0.15.6" })
        fake->script(fmt::format("/v2/versions/loader/1.20.4/{}/1.0.1/server/jar", loader), { FakeReply::ok(jar.body) });

    struct Case {
        std::optional<std::string> stored;
        std::string installed;
        std::size_t list_requests;
    };
    // `list_requests` is a running total, since the fake counts across the cases: 0 after the
    // pinned loader, then 1, 2 and 3.
    for (auto const& c : std::vector<Case> { { "0.14.21", "0.14.21", 0 }, { " \t", "0.15.6", 1 }, { "", "0.15.6", 2 },
                                             { std::nullopt, "0.15.6", 3 } }) {
        SCOPED_TRACE(c.stored.value_or("(none)"));
        auto const id = create_server("fabric");
        auto row = state->db.get_server(id);
        ASSERT_TRUE(row);
        row->build = c.stored;
        ASSERT_TRUE(state->db.save_server(*row));
        EXPECT_EQ(resolved<ServerInstallResult>("server_install", id_arguments(id)),
                  (ServerInstallResult { c.installed, false, "fabric" }));
        EXPECT_EQ(state->db.get_server(id)->build, c.installed);
        EXPECT_EQ(fake->request_count("/v2/versions/loader/1.20.4"), c.list_requests);
        // The jar of 0.14.21 is fetched once in the first case. Each later case fetches 0.15.6
        // again, so its count equals the number of list requests.
        EXPECT_EQ(fake->request_count(fmt::format("/v2/versions/loader/1.20.4/{}/1.0.1/server/jar", c.installed)),
                  c.list_requests == 0 ? 1u : c.list_requests);
    }
}

// The clock is the caller's: each report carries its time.
TEST_F(ServerInstall, ProgressIsStoredAtMostEveryThreeHundredMilliseconds)
{
    using std::chrono::milliseconds;
    auto const id = create_server();
    // No row exists in the database yet; the first progress report creates it.
    ServerInstallTask task { db::DownloadTask { .id = fmt::format("server:{}:1:a", id), .kind = "server",
                                                .label = "Survival", .status = db::DownloadStatus::Running },
                             std::nullopt };
    auto const stored = [&]() -> std::pair<std::optional<std::uint64_t>, std::uint64_t> {
        auto const row = task_row();
        return { row.bytes_total, row.bytes_done };
    };
    std::chrono::steady_clock::time_point const start {};

    struct Report {
        milliseconds at;
        std::optional<std::uint64_t> total;
        std::uint64_t done;
        bool refused; // the database refuses the write
        std::pair<std::optional<std::uint64_t>, std::uint64_t> expected;
    };
    // The interval runs from the last attempt, not the last success. The write at 650 ms is
    // refused, so 900 is only 250 ms later and is skipped, while 950 is exactly 300 ms later and
    // is stored. At 300 ms the stored total is 1000, remembered from the skipped report at 100 ms.
    for (auto const& report : std::vector<Report> {
             { milliseconds(0), std::nullopt, 10, false, { std::nullopt, 10 } }, // the first is always stored
             { milliseconds(100), 1000, 20, false, { std::nullopt, 10 } },
             { milliseconds(299), std::nullopt, 30, false, { std::nullopt, 10 } },
             { milliseconds(300), std::nullopt, 40, false, { 1000, 40 } }, // a total once known is kept
             { milliseconds(650), 1000, 50, true, { 1000, 40 } },        // refused: still the last write
             { milliseconds(900), 1000, 60, false, { 1000, 40 } },
             { milliseconds(950), 1000, 70, false, { 1000, 70 } } }) {
        SCOPED_TRACE(report.at.count());
        if (report.refused)
            db::testing::execute_raw(database_file(), "CREATE TRIGGER refuse_progress BEFORE UPDATE ON download_tasks "
                                                      "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;");
        save_server_download_progress(*state, task, report.total, report.done, start + report.at);
        if (report.refused)
            db::testing::execute_raw(database_file(), "DROP TRIGGER refuse_progress;");
        // The task in memory takes over each report at once, even when the database write is
        // skipped or refused.
        EXPECT_EQ(task.row.bytes_done, report.done);
        EXPECT_EQ(stored(), report.expected);
    }
}
