// The content commands end to end: the registered bodies on a real application state, with the catalogue's API
// and file hosts as one loopback TLS fake reached through their real addresses.
#include "bridge/events.hpp"
#include "commands/mods/mods_commands.hpp"
#include "command_calls.hpp"
#include "db_fixture.hpp"
#include "event_log.hpp"
#include "log_capture.hpp"
#include "other_disk.hpp"
#include "state_fixture.hpp"
#include "system_call_filter.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/fakes/catalogue.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/syscall.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace {

// A folder read that fails part-way, as a failing disk or a network share does: once an entry with this name has
// been read, the next read of that folder fails with EIO. Only while armed; the standard library reads folders
// through readdir, which this definition stands in for.
std::atomic<bool> folder_read_fault_armed { false };
// The folder whose next read must fail, or null while no failure is due. readdir sets it when it
// hands out the marker entry and clears it again when it delivers the failure.
std::atomic<DIR*> folder_failing_next { nullptr };
constexpr std::string_view entry_before_the_fault = "last-readable.jar";

} // namespace

// Replaces the C library's function for the whole test program, so folder reads outside the fault
// tests pass through here too. With the fault disarmed it forwards the call and returns the real
// entry unchanged.
extern "C" dirent* readdir(DIR* folder)
{
    // RTLD_NEXT looks up the next definition after this one in the search order, which is the real
    // function. Calling readdir by name here would call this definition again without end. The
    // static keeps the lookup to one per process.
    static auto* const next_readdir = reinterpret_cast<dirent* (*)(DIR*)>(::dlsym(RTLD_NEXT, "readdir"));
    DIR* expected = folder; // The exchange writes the value it found here when it does not match.
    // Comparing and clearing in one step makes the failure fire once per marker entry read. A read
    // of some other folder does not match the stored pointer and goes through untouched, leaving
    // the pending failure in place.
    if (folder_read_fault_armed && folder_failing_next.compare_exchange_strong(expected, nullptr)) {
        // readdir returns null both at the end of a folder and on an error, and errno is what
        // tells them apart. Without this line the fault would look like a normal end of the
        // folder.
        errno = EIO;
        return nullptr;
    }
    auto* const entry = next_readdir(folder);
    // The marker entry itself is still returned, so the caller sees one good entry before the
    // error. The comparison is by content, since one side is a string_view.
    if (folder_read_fault_armed && entry != nullptr && entry->d_name == entry_before_the_fault)
        folder_failing_next = folder;
    return entry;
}

using namespace orvane;
using namespace orvane::launcher;
using fakes::CatalogueVersion;
using FakeReply = fakes::Reply;
namespace fs = std::filesystem;

namespace {

// An event the tests send themselves, with an empty payload, to find out when the events emitted
// before it have reached the log.
constexpr EventName<ModsProgress> flush_marker { "test:flushed" };

// Runs each test against a fresh fake catalogue, a state routed to it and one stored Fabric
// instance. Tests call commands by name with JSON arguments, then compare what the fake was asked,
// the database rows, the files on disk and the progress events. The member order matters: the
// emitter refers to the sink and the dispatcher to the emitter, so each has to be built after, and
// destroyed before, what it uses.
class ModsCommands : public launcher::testing::StateFixture, public launcher::testing::CommandCalls {
    // Gives the CommandCalls base the dispatcher that SetUp fills with the command bodies.
    CommandDispatcher& command_dispatcher() override { return dispatcher; }

protected:
    void SetUp() override
    {
        // The server must be running before the state is built, because the state is routed to it.
        // The commands come after both, since they are registered with the state.
        auto server = fakes::FakeServer::start({ fakes::Transport::Tls, fakes::catalogue_hosts() });
        ASSERT_TRUE(server) << server.error().message();
        fake = std::move(*server);
        state = build_routed_to(*fake);
        ASSERT_TRUE(state);
        register_mods_commands(dispatcher, state);
        // The tests depend on these values: "one" is the instanceId in their JSON, "Survival"
        // appears in the activity messages, and 1.20.1 with fabric decides the search facets and
        // which versions fit.
        instance.id = "one";
        instance.name = "Survival";
        instance.mc_version = "1.20.1";
        instance.loader = "fabric";
        // Two levels below data/, so that a stored name of "../../keep.jar" seen from the mods
        // folder lands in data/instances. The folder itself is not created here; plant() makes the
        // content folders it needs.
        instance.dir = (m_dir.path() / "data/instances/one").string();
        instance.memory_mb = 2048;
        instance.created_at = instance.updated_at = "2026-01-01T00:00:00Z";
        ASSERT_TRUE(state->db.upsert_instance(instance));
    }

    // Returns the progress events logged so far in the test. It sends a marker and waits for it to
    // arrive, relying on events being delivered in the order they were emitted: once the marker is
    // there, so is everything a finished command sent before it.
    std::vector<ModsProgress> progress()
    {
        // The log keeps earlier markers, so the wait is for the running count: the second call in
        // a test waits for two markers. Waiting for one would return at once and could miss recent
        // events.
        events.emit(flush_marker, ModsProgress {});
        (void)sink.wait_for_count(flush_marker, ++flushes_sent);
        return sink.payloads(events::mods_progress);
    }

    // Flattens each event to its stage and label, such as "downloading C 1.0", so that a whole run
    // can be compared as one list. Events of earlier commands in the same test are still in it, at
    // the front.
    std::vector<std::string> progress_labels()
    {
        std::vector<std::string> labels;
        for (auto const& event : progress())
            labels.push_back(event.stage + " " + event.label);
        return labels;
    }

    // A failed read also comes back as an empty list, so tests that index into the rows assert the
    // count first.
    std::vector<db::ModRow> rows() { return state->db.list_mods(instance.id).value_or(std::vector<db::ModRow> {}); }

    // The kind here is the folder's name on disk, such as "mods" or "resourcepacks", not the
    // singular form that the commands accept as well.
    fs::path folder(std::string_view kind) const { return fs::path(instance.dir) / kind; }

    // Puts a file straight into the instance, with no database row. The default content is one
    // byte, which the sizes in the listing test count on. A failed assertion in here leaves only
    // this helper; the test itself goes on with the failure recorded.
    void plant(std::string_view kind, std::string_view name, std::string_view bytes = "x")
    {
        fs::create_directories(folder(kind));
        ASSERT_TRUE(core::write_file_bytes(folder(kind) / name, bytes));
    }

    // Builds a row with the id "one:a.jar" for a.jar. A project makes its source "modrinth", no
    // project makes it "local", and the version number "1.0" is filled in only together with a
    // version id.
    db::ModRow row(std::string file, std::string kind, std::optional<std::string> project = std::nullopt,
                   std::optional<std::string> version = std::nullopt)
    {
        return { fmt::format("{}:{}", instance.id, file), instance.id, file, kind, project ? "modrinth" : "local",
                 project, version, version ? std::optional<std::string>("1.0") : std::nullopt, std::nullopt, true, true,
                 "2026-01-01T00:00:00Z" };
    }

    // Counts requests to the catalogue's file host alone. One fake serves both hosts, so version
    // lookups have to be filtered out. A request counts whatever its answer was, including a
    // redirect or a wrong file.
    std::size_t file_downloads() const
    {
        auto const requests = fake->requests();
        return static_cast<std::size_t>(std::ranges::count_if(
            requests, [](auto const& request) { return request.host == fakes::catalogue_file_host; }));
    }

    std::unique_ptr<fakes::FakeServer> fake;
    db::InstanceRow instance;
    // Markers sent so far by progress(), which is also the number it waits to see in the log.
    std::size_t flushes_sent = 0;
    launcher::testing::EventLog sink;
    EventEmitter events { sink };
    CommandDispatcher dispatcher { m_runtime, events };
    std::shared_ptr<AppState> state;
};

// A catalogue entry that fits the test instance unless a test changes it. For "R" it has the id
// "R-v1", the file R.jar and the content "jar of R", so a test can work out the expected bytes and
// digest from the project id. Dependencies are named by project, not by version.
CatalogueVersion project_version(std::string project, std::vector<std::string> required = {})
{
    return { .id = project + "-v1", .project_id = project, .name = project, .filename = project + ".jar",
             .content = "jar of " + project, .requires_projects = std::move(required) };
}

// --- search ---------------------------------------------------------------------------------------------------

TEST_F(ModsCommands, SearchTakesItsFiltersFromTheInstanceOrTheCleanedArguments)
{
    // One scripted reply serves every search in this test. The results are therefore the same for
    // all cases, and the filters have to be checked on the request that was sent.
    fake->script("/v2/search", { FakeReply::ok(R"({"hits":[{"project_id":"AANobbMI","slug":"sodium","title":"Sodium",)"
                                               R"("icon_url":null,"downloads":5,"versions":["1.20.1"]}],)"
                                               R"("offset":0,"limit":20,"total_hits":41})") });
    struct Case {
        std::string name;
        std::string arguments;
        std::string facets;
        std::string offset;
    };
    // In the first case the instance's 1.20.1 and fabric replace the 1.19 and forge of the
    // arguments. The second shows that a resource pack search drops the loader and that a version
    // is sent with its space intact, while a missing offset becomes 0. The last two show the
    // loader being trimmed and lower-cased, and "any" giving no facet at all.
    std::vector<Case> const cases {
        { "instance wins over arguments",
          R"({"instanceId":"one","kind":"mods","query":"sod","mcVersion":"1.19","loader":"forge","offset":40})",
          R"([["project_type:mod"],["categories:fabric"],["versions:1.20.1"]])", "40" },
        { "blank instance uses the arguments",
          R"({"instanceId":"  ","kind":"resourcepack","query":"sod","mcVersion":" 1.20.1","loader":"fabric"})",
          R"([["project_type:resourcepack"],["versions: 1.20.1"]])", "0" },
        { "any loader and blank version", R"({"kind":"mod","query":"","mcVersion":"  ","loader":" ANY "})",
          R"([["project_type:mod"]])", "0" },
        { "loader cleaned", R"({"instanceId":null,"kind":"mod","query":"x","loader":" Fabric "})",
          R"([["project_type:mod"],["categories:fabric"]])", "0" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const page = resolved<SearchPage>("mods_search", c.arguments);
        EXPECT_EQ(page.total, 41u);
        ASSERT_EQ(page.hits.size(), 1u);
        EXPECT_EQ(page.hits[0].project_id, "AANobbMI");
        // The last request is the one the search above just made, since the fake keeps the
        // requests of earlier cases too.
        auto const sent = fake->requests().back();
        EXPECT_EQ(sent.parameter("facets"), c.facets);
        EXPECT_EQ(sent.parameter("offset"), c.offset);
        EXPECT_EQ(sent.parameter("limit"), "20");
    }
    // The front end reads the hit under the launcher's key names, with an absent icon as null.
    auto const answer = call("mods_search", R"({"kind":"mod","query":"x"})");
    EXPECT_NE(answer.json.find(R"("projectId":"AANobbMI","slug":"sodium","title":"Sodium")"), std::string::npos);
    EXPECT_NE(answer.json.find(R"("iconUrl":null)"), std::string::npos);

    // The modpack search has no kind argument; it fixes the project type itself. The loader is
    // lower-cased here too, from "Quilt" to "quilt".
    auto const packs = resolved<SearchPage>("modpacks_search", R"({"query":"","mcVersion":"1.20.1","loader":"Quilt"})");
    EXPECT_EQ(packs.total, 41u);
    EXPECT_EQ(fake->requests().back().parameter("facets"),
              R"([["project_type:modpack"],["categories:quilt"],["versions:1.20.1"]])");
}

TEST_F(ModsCommands, SearchRefusalsSendNothingAndCatalogueFailuresKeepTheirCode)
{
    // Both refusals are decided locally, before the catalogue is asked. The kind is matched
    // exactly, so "Mods" is unknown although "mods" is accepted, unlike the loader, whose case is
    // ignored.
    EXPECT_EQ(rejected("mods_search", R"({"instanceId":"nope","kind":"mod","query":"x"})"),
              command_error_msg("not_found", "not found: instance nope"));
    EXPECT_EQ(rejected("mods_search", R"({"instanceId":"one","kind":"Mods","query":"x"})"),
              command_error_msg("invalid_input", "invalid input: unknown content kind: Mods"));
    EXPECT_TRUE(fake->requests().empty());

    fake->script("/v2/search", { FakeReply::with_status(503) });
    EXPECT_EQ(rejected("mods_search", R"({"kind":"mod","query":"x"})").code, "http_status");
    // A 503 is tried again: three requests in all before the command gives up and reports the
    // status.
    EXPECT_EQ(fake->request_count("/v2/search"), 3u);
}

// --- install --------------------------------------------------------------------------------------------------

TEST_F(ModsCommands, InstallBringsSharedDependenciesOnceDeepestFirst)
{
    // A diamond: R needs A and B, and both of them need C. C must be installed once although it is
    // reached by two paths.
    fakes::publish_project(*fake, "R", { project_version("R", { "A", "B" }) });
    fakes::publish_project(*fake, "A", { project_version("A", { "C" }) });
    fakes::publish_project(*fake, "B", { project_version("B", { "C" }) });
    fakes::publish_project(*fake, "C", { project_version("C") });

    auto const report = resolved<ModInstallReport>("mods_install", R"({"instanceId":"one","kind":"mod","projectId":"R"})");
    std::vector<std::string> installed;
    for (auto const& file : report.installed)
        installed.push_back(file.filename);
    // Each project comes after everything it requires. R leads to A and A to C, so C is first,
    // then A; B finds C already taken care of and follows, and R is last.
    EXPECT_EQ(installed, (std::vector<std::string> { "C.jar", "A.jar", "B.jar", "R.jar" }));
    EXPECT_TRUE(report.skipped.empty());
    EXPECT_TRUE(report.missing.empty());
    // C's version list is asked for twice even though its file is downloaded once, as the progress
    // labels below show.
    EXPECT_EQ(fake->request_count("/v2/project/C/version"), 2u);
    EXPECT_EQ(progress_labels(), (std::vector<std::string> { "downloading C 1.0", "downloading A 1.0",
                                                             "downloading B 1.0", "downloading R 1.0",
                                                             "done 4 file(s) installed" }));

    auto const stored = rows();
    ASSERT_EQ(stored.size(), 4u);
    for (auto const& row : stored) {
        SCOPED_TRACE(row.filename);
        EXPECT_EQ(row.source, "modrinth");
        EXPECT_TRUE(row.verified);
        // The content of every published file is "jar of " plus its project id, so the expected
        // digest is computed from the row's own project.
        EXPECT_EQ(row.sha1, core::sha1_hex("jar of " + *row.project_id));
        EXPECT_EQ(core::read_file_bytes(folder("mods") / row.filename).value_or(""), "jar of " + *row.project_id);
    }
    auto const activity = state->db.recent_activity(5).value_or(std::vector<db::ActivityEntry> {});
    ASSERT_FALSE(activity.empty());
    EXPECT_EQ(activity[0].message, "installed 4 file(s) into Survival");
    EXPECT_EQ(activity[0].details, "skipped 0 \u00B7 missing 0");

    // The same version again: nothing is fetched, the report says so, and the run still ends with "done".
    auto const downloads = file_downloads();
    // Without dependencies the run looks at R alone, so the skipped list holds one entry and not
    // four.
    auto const again = resolved<ModInstallReport>(
        "mods_install", R"({"instanceId":"one","kind":"mod","projectId":"R","withDependencies":false})");
    EXPECT_TRUE(again.installed.empty());
    EXPECT_EQ(again.skipped, (std::vector<std::string> { "R 1.0 is already installed" }));
    EXPECT_EQ(file_downloads(), downloads);
    // Only the last label is checked, because the log still holds the five labels of the first
    // run.
    EXPECT_EQ(progress_labels().back(), "done 0 file(s) installed");
}

// The limit counts levels below the requested project, and the chain built here goes just one past
// it.
TEST_F(ModsCommands, InstallRefusesTooDeepChainsBeforeAnyDownload)
{
    // L1 requires L2 and so on to L33, which requires nothing. With R on top of L1, L33 sits 33
    // levels down, one more than the 32 allowed.
    for (int level = 1; level <= 33; ++level) {
        auto const name = fmt::format("L{}", level);
        fakes::publish_project(*fake, name,
                               { level < 33 ? project_version(name, { fmt::format("L{}", level + 1) })
                                            : project_version(name) });
    }
    fakes::publish_project(*fake, "R", { project_version("R", { "L1" }) });
    EXPECT_EQ(rejected("mods_install", R"({"instanceId":"one","kind":"mod","projectId":"R"})"),
              command_error_msg("invalid_input",
                                "invalid input: dependency chain is deeper than 32 levels; refusing to continue"));
    // The whole chain is resolved before the first file is fetched, so a refusal leaves neither
    // files nor rows behind.
    EXPECT_EQ(file_downloads(), 0u);
    EXPECT_TRUE(rows().empty());
}

// Files are installed one at a time, each recorded as it lands, and a failure does not undo the
// earlier ones.
TEST_F(ModsCommands, AWrongDigestStopsTheRunAndKeepsWhatWasInstalled)
{
    auto bad = project_version("R", { "A", "B" });
    // The right length for a SHA-1 in hex, but not the digest of "jar of R", so the file arrives
    // whole and fails at the comparison.
    bad.sha1_override = std::string(40, 'a');
    fakes::publish_project(*fake, "R", { bad });
    fakes::publish_project(*fake, "A", { project_version("A") });
    fakes::publish_project(*fake, "B", { project_version("B") });

    auto const refused = rejected("mods_install", R"({"instanceId":"one","kind":"mod","projectId":"R"})");
    EXPECT_EQ(refused.code, "integrity");
    // R's dependencies come before it in the order, so A and B are already on disk and recorded
    // when R is refused.
    auto const stored = rows();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].filename, "A.jar");
    EXPECT_EQ(stored[1].filename, "B.jar");
    EXPECT_FALSE(fs::exists(folder("mods") / "R.jar"));
    // A run that failed must not report an end: "done" is what a successful run finishes with,
    // even one that installed nothing.
    for (auto const& label : progress_labels())
        EXPECT_FALSE(label.starts_with("done")) << label;
}

// The catalogue publishes each file's size: a host that sends more (a lying length, or endless bytes) is cut off
// at that size, and nothing of it stays in the instance (endless zeros wrote 3 GiB before the digest check).
TEST_F(ModsCommands, AFileLongerThanItsPublishedSizeIsCutOffAndLeavesNothing)
{
    auto const version = project_version("R");
    fakes::publish_project(*fake, "R", { version });
    // A 64 KiB block of zeros that the fake goes on sending for as long as the client reads.
    auto endless = FakeReply::ok(std::string(64 * 1024, '\0'));
    endless.endless = true;
    // The first reply begins with the genuine bytes and adds 1 MiB of zeros, so its start gives no
    // hint that anything is wrong. The published size is that of "jar of R", 8 bytes, and this is
    // the number the message has to name.
    for (auto const& reply : { FakeReply::ok(version.content + std::string(1 << 20, '\0')), endless }) {
        SCOPED_TRACE(reply.endless ? "endless" : "announced longer");
        fake->script(fakes::catalogue_file_path(version), { reply });
        auto const refused = rejected("mods_install", R"({"instanceId":"one","kind":"mod","projectId":"R"})");
        EXPECT_EQ(refused.code, "invalid_input");
        EXPECT_NE(refused.message.find(fmt::format("the server sent more than the {} bytes published for it",
                                                   version.content.size())),
                  std::string::npos)
            << refused.message;
        std::error_code error;
        // With an error code, is_empty returns false when the folder cannot be read, so a missing
        // mods folder fails here as well. An empty one also proves that no temporary file was
        // left.
        EXPECT_TRUE(fs::is_empty(folder("mods"), error)) << error.message();
        EXPECT_TRUE(rows().empty());
    }
}

// The first address is one of the catalogue's own, so the check has to be applied to redirect
// targets and not just to the published address.
TEST_F(ModsCommands, InstallFetchesJarsOnlyFromTheCataloguesHosts)
{
    auto version = project_version("R");
    fakes::publish_project(*fake, "R", { version });
    fake->script(fakes::catalogue_file_path(version), { FakeReply::redirect("https://evil.example.com/R.jar") });
    auto const refused = rejected("mods_install", R"({"instanceId":"one","kind":"mod","projectId":"R"})");
    EXPECT_EQ(refused.code, "invalid_input");
    EXPECT_NE(refused.message.find("download redirect is outside the allowed sources"), std::string::npos)
        << refused.message;
    EXPECT_EQ(file_downloads(), 1u); // The redirect was never followed.
    EXPECT_FALSE(fs::exists(folder("mods") / "R.jar"));
    EXPECT_TRUE(rows().empty());
}

TEST_F(ModsCommands, InstallTakesOnlyFittingVersionsAndPutsPacksInTheirFolder)
{
    auto other_game = project_version("R");
    // The project exists but has no build for the instance's 1.20.1. The refusal names the
    // project, the game version and the loader that were looked for.
    other_game.game_versions = { "1.19.2" };
    fakes::publish_project(*fake, "R", { other_game });
    EXPECT_EQ(rejected("mods_install", R"({"instanceId":"one","kind":"mod","projectId":"R"})"),
              command_error_msg("not_found", "not found: a R build for 1.20.1 on fabric"));
    EXPECT_EQ(file_downloads(), 0u);

    // A resource pack is published for the loader "minecraft", not fabric, and must still fit this
    // Fabric instance. It requires one project that fits and one that does not.
    auto pack = project_version("P", { "lib", "gone" });
    pack.filename = "P.zip";
    pack.loaders = { "minecraft" };
    fakes::publish_project(*fake, "P", { pack });
    fakes::publish_project(*fake, "lib", { project_version("lib") });
    // The project is there, but only for another game version. As a dependency it is reported as
    // missing and the run goes on, whereas the same lack in the requested project above refuses
    // the whole install.
    auto elsewhere = project_version("gone");
    elsewhere.game_versions = { "1.19.2" };
    fakes::publish_project(*fake, "gone", { elsewhere });
    auto const report = resolved<ModInstallReport>("mods_install", R"({"instanceId":"one","kind":"resourcepack","projectId":"P"})");
    EXPECT_EQ(report.missing, (std::vector<std::string> { "gone" }));
    EXPECT_TRUE(fs::is_regular_file(folder("resourcepacks") / "P.zip"));
    // A dependency goes into the mods folder even when the content that asked for it belongs in
    // another one.
    EXPECT_TRUE(fs::is_regular_file(folder("mods") / "lib.jar"));
    ASSERT_EQ(report.installed.size(), 2u);
    EXPECT_EQ(report.installed[0].kind, "mods");
    EXPECT_EQ(report.installed[1].kind, "resourcepacks");
}

TEST_F(ModsCommands, AnUpdateReplacesTheEarlierFileAndRow)
{
    // An earlier version of the same project under a different file name, on disk both enabled and
    // disabled. An update has to clear away both forms, or the old one could be switched on again
    // beside the new one.
    ASSERT_TRUE(state->db.upsert_mod(row("R-old.jar", "mods", "R", "R-v0")));
    plant("mods", "R-old.jar");
    plant("mods", "R-old.jar.disabled");
    fakes::publish_project(*fake, "R", { project_version("R") });
    resolved<ModInstallReport>("mods_install", R"({"instanceId":"one","kind":"mod","projectId":"R"})");
    EXPECT_FALSE(fs::exists(folder("mods") / "R-old.jar"));
    EXPECT_FALSE(fs::exists(folder("mods") / "R-old.jar.disabled"));
    auto const stored = rows();
    // The earlier row is found by its project, since the new file's name differs from the old one;
    // exactly one row remains.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].version_id, "R-v1");

    // A stored name that is no plain file name never leads the clean-up out of the folder.
    fs::create_directories(m_dir.path() / "data/instances");
    ASSERT_TRUE(core::write_file_bytes(m_dir.path() / "data/instances/keep.jar", "keep"));
    // From the instance's mods folder, "../../" leads to data/instances, so this name points
    // exactly at the keep.jar written above. The install of S treats the row as an earlier version
    // to clean up.
    ASSERT_TRUE(state->db.upsert_mod(row("../../keep.jar", "mods", "S", "S-v0")));
    fakes::publish_project(*fake, "S", { project_version("S") });
    resolved<ModInstallReport>("mods_install", R"({"instanceId":"one","kind":"mod","projectId":"S"})");
    EXPECT_TRUE(fs::exists(m_dir.path() / "data/instances/keep.jar"));
}

// --- installed content ----------------------------------------------------------------------------------------

TEST_F(ModsCommands, TheListingMergesRowsWithWhatIsOnDisk)
{
    // a.jar has a row but no file, so it must be listed as not present. x.jar has both a row and
    // files, and odd.jar has a kind that matches no content folder.
    ASSERT_TRUE(state->db.upsert_mod(row("a.jar", "mods", "pa", "va")));
    ASSERT_TRUE(state->db.upsert_mod(row("x.jar", "mods")));
    ASSERT_TRUE(state->db.upsert_mod(row("odd.jar", "weird")));
    // The disabled ending is taken off the listed name: this file appears as b.jar, not enabled,
    // with its 3 bytes.
    plant("mods", "b.jar.disabled", "bbb");
    plant("mods", "x.jar", "xx");
    plant("mods", "x.jar.disabled");
    plant("mods", "y.jar");
    plant("mods", "y.jar.disabled");
    plant("mods", "B.jar");
    // Nothing is left of this name once the disabled ending is removed, so it is not listed.
    // Neither are the hidden file and the subfolder below.
    plant("mods", ".disabled");
    plant("mods", ".hidden.jar");
    fs::create_directories(folder("mods") / "sub");
    plant("datapacks", "d.zip");

    struct Expected {
        std::string filename;
        std::string kind;
        std::string source;
        bool enabled;
        bool present;
        std::uint64_t size;
    };
    // Sorted by kind, then by name with capitals before small letters, then enabled before
    // disabled. x.jar has a row and shows once, as its enabled file of 2 bytes; y.jar has none and
    // shows both of its files. The unknown kind of odd.jar is listed under mods.
    std::vector<Expected> const expected {
        { "d.zip", "datapacks", "unknown", true, true, 1 },
        { "B.jar", "mods", "unknown", true, true, 1 },
        { "a.jar", "mods", "modrinth", true, false, 0 },
        { "b.jar", "mods", "unknown", false, true, 3 },
        { "odd.jar", "mods", "local", true, false, 0 },
        { "x.jar", "mods", "local", true, true, 2 },
        { "y.jar", "mods", "unknown", true, true, 1 },
        { "y.jar", "mods", "unknown", false, true, 1 },
    };
    auto const listed = resolved<std::vector<InstalledMod>>("mods_list", R"({"instanceId":"one"})");
    // Checked before the loop, which indexes both lists by the same number. It also catches extra
    // entries, such as the hidden file.
    ASSERT_EQ(listed.size(), expected.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(listed[i].filename);
        EXPECT_EQ(listed[i].filename, expected[i].filename);
        EXPECT_EQ(listed[i].kind, expected[i].kind);
        EXPECT_EQ(listed[i].source, expected[i].source);
        EXPECT_EQ(listed[i].enabled, expected[i].enabled);
        EXPECT_EQ(listed[i].present, expected[i].present);
        EXPECT_EQ(listed[i].size, expected[i].size);
    }
    EXPECT_EQ(listed[2].project_id, "pa");
}

// A read error in one folder costs only the entries after it: rows are still merged in, and the
// other folders are still read.
TEST_F(ModsCommands, AFolderThatCannotBeReadToItsEndListsWhatWasRead)
{
    ASSERT_TRUE(state->db.upsert_mod(row("kept.jar", "mods")));
    // The only file in the folder, so the order in which the disk returns entries cannot change
    // what is read before the fault.
    plant("mods", std::string(entry_before_the_fault));
    plant("resourcepacks", "pack.zip");
    // Armed just around the command, so that the folder reads of setup and clean-up are not
    // disturbed.
    folder_read_fault_armed = true;
    auto const listed = resolved<std::vector<InstalledMod>>("mods_list", R"({"instanceId":"one"})");
    folder_read_fault_armed = false;
    std::vector<std::string> names;
    for (auto const& mod : listed)
        names.push_back(mod.kind + "/" + mod.filename);
    // kept.jar comes from its row alone, last-readable.jar was read before the error, and pack.zip
    // shows that the next folder was read normally.
    EXPECT_EQ(names, (std::vector<std::string> { "mods/kept.jar", "mods/last-readable.jar", "resourcepacks/pack.zip" }));
}

TEST_F(ModsCommands, ToggleRenamesAndRecordsIdempotently)
{
    ASSERT_TRUE(state->db.upsert_mod(row("a.jar", "mods")));
    plant("mods", "a.jar");
    // The second round asks for a state the file is already in. It has to succeed with the same
    // answer and change nothing.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(call("mod_toggle", R"({"instanceId":"one","kind":"mods","filename":"a.jar","enabled":false})").json, "null");
        EXPECT_TRUE(fs::is_regular_file(folder("mods") / "a.jar.disabled"));
        EXPECT_FALSE(fs::exists(folder("mods") / "a.jar"));
        EXPECT_FALSE(rows().at(0).enabled);
    }
    // The singular "mod" names the same folder as the "mods" used above.
    EXPECT_EQ(call("mod_toggle", R"({"instanceId":"one","kind":"mod","filename":"a.jar","enabled":true})").json, "null");
    EXPECT_TRUE(fs::is_regular_file(folder("mods") / "a.jar"));
    EXPECT_TRUE(rows().at(0).enabled);

    {
        // A launch or another change holds the instance: the file stays as the game will find it.
        auto const held = state->instance_claims.try_claim("one");
        // The claim is held until the end of this block, so the calls after it are no longer
        // refused as busy.
        EXPECT_EQ(rejected("mod_toggle", R"({"instanceId":"one","kind":"mods","filename":"a.jar","enabled":false})"),
                  command_error_msg("instance_busy", "another change to this instance is under way; try again in a moment"));
        EXPECT_TRUE(fs::is_regular_file(folder("mods") / "a.jar"));
        EXPECT_TRUE(rows().at(0).enabled);
    }
    // Neither gone.jar nor its disabled form exists, so there is nothing to rename, whichever
    // state is asked for.
    EXPECT_EQ(rejected("mod_toggle", R"({"instanceId":"one","kind":"mods","filename":"gone.jar","enabled":true})"),
              command_error_msg("not_found", "not found: gone.jar on disk"));
    EXPECT_EQ(rejected("mod_toggle", R"({"instanceId":"one","kind":"mods","filename":"../a.jar","enabled":true})").code,
              "path_traversal");
}

// The row could not be written after the rename: the change was reported failed while the file stayed renamed, so
// file and row disagreed and an assistant's change kept no undo. A failed change now leaves the file as it was.
TEST_F(ModsCommands, AToggleWhoseRecordFailsLeavesTheFileAsItWas)
{
    ASSERT_TRUE(state->db.upsert_mod(row("a.jar", "mods")));
    plant("mods", "a.jar");
    // Makes every later update of a mods row fail with a known message. It is added after the row
    // is stored, so the rename can go ahead and the failure comes when the new state is recorded.
    db::testing::execute_raw(layout().database_path(), "CREATE TRIGGER refuse_mods BEFORE UPDATE ON mods BEGIN "
                                                       "SELECT RAISE(ABORT, 'disk is full'); END;");
    auto const refused = rejected("mod_toggle", R"({"instanceId":"one","kind":"mods","filename":"a.jar","enabled":false})");
    EXPECT_NE(refused.message.find("disk is full"), std::string::npos) << refused.message;
    EXPECT_TRUE(fs::is_regular_file(folder("mods") / "a.jar"));
    EXPECT_FALSE(fs::exists(folder("mods") / "a.jar.disabled"));
    EXPECT_TRUE(rows().at(0).enabled);
}

// Backup names carry a time with a resolution of one second, so two removals of the same file can
// ask for the same name. The later one gets a counter in its name.
TEST_F(ModsCommands, RemovalsWithinOneSecondKeepEveryBackup)
{
    ASSERT_TRUE(state->db.upsert_mod(row("a.jar", "mods")));
    // 5:06:07 on 4 March 2026, which becomes the prefix "20260304-050607" in the backup names.
    auto const instant = std::chrono::sys_days(std::chrono::year { 2026 } / 3 / 4) + std::chrono::hours(5)
        + std::chrono::minutes(6) + std::chrono::seconds(7);
    // A clock that stands still, so both removals are certain to get the same time.
    auto const clock = [instant] { return instant; };
    plant("mods", "a.jar", "first");
    auto const first = remove_content_file(*state, instance, mods::ContentKind::Mod, "a.jar", clock);
    ASSERT_TRUE(first) << first.error().message();
    // The same mod, this time in its disabled form and without a row, since the first removal
    // deleted that. It is still found under the plain name.
    plant("mods", "a.jar.disabled", "second");
    auto const second = remove_content_file(*state, instance, mods::ContentKind::Mod, "a.jar", clock);
    ASSERT_TRUE(second) << second.error().message();

    auto const backups = state->layout.backups_dir() / "mods" / "one";
    EXPECT_EQ(*first, backups / "20260304-050607-a.jar");
    // The counter goes between the time and the name, and the disabled ending is dropped from the
    // backup.
    EXPECT_EQ(*second, backups / "20260304-050607-1-a.jar");
    EXPECT_EQ(core::read_file_bytes(*first).value_or(""), "first");
    EXPECT_EQ(core::read_file_bytes(*second).value_or(""), "second");
    EXPECT_TRUE(rows().empty());

    EXPECT_EQ(rejected("mod_remove", R"({"instanceId":"one","kind":"mods","filename":"a.jar"})"),
              command_error_msg("not_found", "not found: a.jar on disk"));
    plant("mods", "c.jar");
    // Through the command the real clock is used, so the backup's name is not known in advance;
    // the test checks that the returned path leads to a file.
    auto const path = resolved<std::string>("mod_remove", R"({"instanceId":"one","kind":"mods","filename":"c.jar"})");
    EXPECT_TRUE(fs::is_regular_file(path));
    auto const activity = state->db.recent_activity(1).value_or(std::vector<db::ActivityEntry> {});
    ASSERT_EQ(activity.size(), 1u);
    EXPECT_EQ(activity[0].message, "removed c.jar from Survival");
}

// exFAT and FAT refuse RENAME_NOREPLACE and give a file no second name, and FAT takes no mode: removing a mod failed
// there with "Operation not permitted" (the instance on such a disk) or "Function not implemented" (backups/ linked
// to one), and the player could not remove it. It moves into backups and never replaces the earlier backup.
TEST_F(ModsCommands, RemovalWorksOnDisksWithoutSecondNamesOrModes)
{
    using orvane::testing::Refusal;
    // Each entry pairs a system call with the error it is made to return. Both link and linkat are
    // listed, because a second name can be asked for through either.
    std::vector<Refusal> const no_second_names { { SYS_renameat2, EINVAL }, { SYS_link, EPERM }, { SYS_linkat, EPERM } };
    auto no_modes = no_second_names;
    no_modes.push_back({ SYS_fchmod, ENOSYS });
    struct Case {
        char const* name;
        std::vector<Refusal> refusals;
        bool backups_on_another_disk;
    };
    Case const cases[] = {
        { "exFAT", no_second_names, false },
        { "backups on FAT", no_modes, true },
    };
    // The time becomes "20260304-050000", the same as in the earlier backup planted below, so the
    // names are bound to collide.
    auto const instant = std::chrono::sys_days(std::chrono::year { 2026 } / 3 / 4) + std::chrono::hours(5);
    auto const clock = [instant] { return instant; };
    auto const backups = state->layout.backups_dir();
    auto const other_disk = m_dir.path() / "other-disk";
    for (auto const& [name, refusals, backups_on_another_disk] : cases) {
        SCOPED_TRACE(name);
        // Set up anew in each round, because the removal in the round before took both the row and
        // the file.
        ASSERT_TRUE(state->db.upsert_mod(row("a.jar", "mods")));
        plant("mods", "a.jar", "the mod");
        // Carried out of the lambda in a flag, because GTEST_SKIP only returns from the function
        // it stands in and would not end the test from in there.
        bool skipped = false;
        // The other disk is seen only on the thread that mounts it: everything is checked there.
        ASSERT_TRUE(orvane::testing::run_with_refusals(refusals, [&] {
            std::unique_ptr<orvane::testing::OtherDisk> disk;
            if (backups_on_another_disk) {
                disk = orvane::testing::OtherDisk::mount(other_disk, 1 << 20);
                skipped = !disk;
                if (skipped)
                    return;
                // With backups/ as a link onto the other disk, a plain rename can no longer move
                // the file there; its bytes have to be copied across.
                fs::remove_all(backups);
                fs::create_directory_symlink(disk->path(), backups);
            }
            // Written after the link is made, so that it lies on the same disk as the new backup
            // and holds the name the removal would choose first.
            auto const earlier = backups / "mods" / "one" / "20260304-050000-a.jar";
            fs::create_directories(earlier.parent_path());
            ASSERT_TRUE(core::write_file_bytes(earlier, "earlier backup"));

            auto const removed = remove_content_file(*state, instance, mods::ContentKind::Mod, "a.jar", clock);
            ASSERT_TRUE(removed) << removed.error().message();
            EXPECT_EQ(*removed, backups / "mods" / "one" / "20260304-050000-1-a.jar");
            EXPECT_EQ(core::read_file_bytes(*removed).value_or(""), "the mod");
            EXPECT_EQ(core::read_file_bytes(earlier).value_or(""), "earlier backup");
            EXPECT_FALSE(fs::exists(folder("mods") / "a.jar"));
            EXPECT_TRUE(rows().empty());
            // Removes the link, not what it points to, while the disk is still mounted; the disk
            // goes when the lambda ends.
            if (disk)
                fs::remove(backups);
        }));
        if (skipped)
            GTEST_SKIP() << "no mount namespace of the test's own here";
        // Clears the first round's backups, so that the next round starts without them. Where the
        // link is already gone, this does nothing.
        fs::remove_all(backups);
    }
}

// backups/ on a disk too small for the mod: the answer used to name the copy's temporary file
// ("…/20260304-050000-big.jar.5cyahP.tmp: No space left on device"), a name the player never sees on disk.
TEST_F(ModsCommands, ARemovalOntoAFullDiskNamesTheBackupFolder)
{
    // 2 MiB, for a disk of 1 MiB below: the copy is certain to run out of space part-way.
    plant("mods", "big.jar", std::string(2 << 20, 'j'));
    // Mounted on the test's own thread, which also does the removal and the checks, so all of them
    // see the same disk.
    auto const disk = orvane::testing::OtherDisk::mount(m_dir.path() / "small-disk", 1 << 20);
    if (!disk)
        GTEST_SKIP() << "no mount namespace of the test's own here";
    auto const backups = state->layout.backups_dir();
    fs::remove_all(backups);
    fs::create_directory_symlink(disk->path(), backups);
    auto const clock = [] { return std::chrono::sys_days(std::chrono::year { 2026 } / 3 / 4) + std::chrono::hours(5); };

    auto const removed = remove_content_file(*state, instance, mods::ContentKind::Mod, "big.jar", clock);
    ASSERT_FALSE(removed);
    // The whole error is compared, path included: it names the instance's backup folder, with no
    // file name in it.
    EXPECT_EQ(removed.error(), core::CoreError::io(backups / "mods" / "one",
                                                   std::make_error_code(std::errc::no_space_on_device)));
    // The mod must still be in place at its full size, so the original may go only once the copy
    // is complete. The empty backup folder below shows that the partial copy was cleared away.
    EXPECT_EQ(fs::file_size(folder("mods") / "big.jar"), 2U << 20);
    EXPECT_TRUE(fs::is_empty(backups / "mods" / "one"));
    fs::remove(backups);
}

// An instance on FAT or exFAT: the disk refuses a mode change, and the copy must land all the same.
TEST_F(ModsCommands, AddingALocalFileWorksOnADiskWithoutModes)
{
    auto const outside = m_dir.path() / "downloads";
    fs::create_directories(outside);
    ASSERT_TRUE(core::write_file_bytes(outside / "good.jar", "the mod"));
    // Two answers a disk may give to a mode change: that the call does not exist, or that it is
    // not permitted. Neither may stop the copy.
    for (int refused : { ENOSYS, EPERM }) {
        SCOPED_TRACE(refused);
        // Takes away the copy of the round before, which would otherwise be skipped as already
        // there. In the first round there is nothing to remove, and that is no error.
        fs::remove(folder("mods") / "good.jar");
        ASSERT_TRUE(orvane::testing::run_with_refusals({ { SYS_fchmod, refused } }, [&] {
            auto const added = add_local_content(*state, instance, mods::ContentKind::Mod, { (outside / "good.jar").string() });
            ASSERT_TRUE(added) << added.error().message();
            EXPECT_EQ(added->installed.size(), 1u);
        }));
        EXPECT_EQ(core::read_file_bytes(folder("mods") / "good.jar").value_or(""), "the mod");
    }
}

TEST_F(ModsCommands, AddingLocalFilesChecksNamesAndEndingsAndKeepsWhatWasDone)
{
    auto const outside = m_dir.path() / "downloads";
    fs::create_directories(outside);
    // Each file's content is its own name, so the digest expected for Pack.ZIP below is simply
    // that of the text "Pack.ZIP".
    for (auto const* name : { "Pack.ZIP", "mod.zip", "good.jar", "bad.txt", "data.jar", "twice.jar" })
        ASSERT_TRUE(core::write_file_bytes(outside / name, name));
    auto const path = [&](std::string_view name) { return (outside / name).string(); };

    // The empty list is refused before the instance is looked up: the id is unknown as well, yet
    // the answer is about the files.
    EXPECT_EQ(rejected("mods_add_local", R"({"instanceId":"nope","kind":"mod","paths":[]})"),
              command_error("invalid_input", "choose at least one file"));

    // The ending is compared without regard to case, and the name is kept as it was written. The
    // doubled braces are fmt's way of writing single ones in the JSON.
    auto const pack = resolved<ModInstallReport>(
        "mods_add_local", fmt::format(R"({{"instanceId":"one","kind":"resourcepack","paths":["{}"]}})", path("Pack.ZIP")));
    ASSERT_EQ(pack.installed.size(), 1u);
    EXPECT_EQ(pack.installed[0].filename, "Pack.ZIP");
    EXPECT_EQ(pack.installed[0].sha1, core::sha1_hex("Pack.ZIP"));
    EXPECT_TRUE(fs::is_regular_file(folder("resourcepacks") / "Pack.ZIP"));
    // Adding copies the file; the player's original stays where it was.
    EXPECT_TRUE(fs::is_regular_file(outside / "Pack.ZIP"));

    EXPECT_EQ(rejected("mods_add_local", fmt::format(R"({{"instanceId":"one","kind":"mod","paths":["{}"]}})", path("mod.zip"))),
              command_error_msg("invalid_input", "invalid input: mod.zip is not a .jar mod"));
    // A data pack may come as a .jar, while a mod may not come as a .zip, so the accepted endings
    // depend on the kind.
    resolved<ModInstallReport>("mods_add_local",
                               fmt::format(R"({{"instanceId":"one","kind":"datapack","paths":["{}"]}})", path("data.jar")));

    // Paths are handled in order: good.jar is copied before bad.txt is refused. The command fails
    // as a whole, but the file already added stays.
    auto const failed = rejected(
        "mods_add_local",
        fmt::format(R"({{"instanceId":"one","kind":"mod","paths":["{}","{}"]}})", path("good.jar"), path("bad.txt")));
    EXPECT_EQ(failed.message, "invalid input: bad.txt is not a .jar mod");
    EXPECT_TRUE(fs::is_regular_file(folder("mods") / "good.jar"));

    // The disabled form counts as already present, or the instance would end up with an enabled
    // and a disabled file of one mod.
    plant("mods", "twice.jar.disabled");
    auto const skipped = resolved<ModInstallReport>(
        "mods_add_local", fmt::format(R"({{"instanceId":"one","kind":"mod","paths":["{}"]}})", path("twice.jar")));
    EXPECT_TRUE(skipped.installed.empty());
    EXPECT_EQ(skipped.skipped, (std::vector<std::string> { "twice.jar is already in mods" }));
    EXPECT_FALSE(fs::exists(folder("mods") / "twice.jar"));

    // The ending is fine, so this gets past the name check and fails because there is no such
    // file.
    EXPECT_EQ(rejected("mods_add_local",
                       fmt::format(R"({{"instanceId":"one","kind":"mod","paths":["{}"]}})", path("missing.jar")))
                  .code,
              "not_found");
}

// --- update check ---------------------------------------------------------------------------------------------

TEST_F(ModsCommands, UpdateCheckAsksForAtMostFiftyRowsAndSkipsFailures)
{
    EXPECT_TRUE(resolved<std::vector<ModUpdate>>("mods_check_updates", R"({"instanceId":"one"})").empty());
    // A row without a project has nothing to look up, so a local file causes no request at all.
    ASSERT_TRUE(state->db.upsert_mod(row("local.jar", "mods")));
    EXPECT_TRUE(resolved<std::vector<ModUpdate>>("mods_check_updates", R"({"instanceId":"one"})").empty());
    EXPECT_TRUE(fake->requests().empty());

    // Ten rows more than one check covers. Numbers are padded to two digits so that name order is
    // number order, which makes p00 to p49 the rows asked about.
    for (int index = 0; index < 60; ++index) {
        auto const project = fmt::format("p{:02}", index);
        ASSERT_TRUE(state->db.upsert_mod(row(project + ".jar", "mods", project, project + "-v1")));
        auto newer = project_version(project);
        newer.id = project + "-v2";
        newer.version_number = "2.0";
        // Both versions are published, the newer one first, while the row above says that v1 is
        // installed.
        fakes::publish_project(*fake, project, { newer, project_version(project) });
    }
    fake->script("/v2/project/p01/version", { FakeReply::with_status(500) });
    // Published again with the installed version alone, so p02 is asked about but has no update to
    // offer.
    fakes::publish_project(*fake, "p02", { project_version("p02") });
    // Started before the check, because the failure of a single project shows up in the log and
    // not in the command's answer.
    db::testing::LogCapture log;
    auto const updates = resolved<std::vector<ModUpdate>>("mods_check_updates", R"({"instanceId":"one"})");
    auto const catalogue_calls = std::ranges::count_if(fake->requests(), [](auto const& request) {
        return request.path.starts_with("/v2/project/");
    });
    EXPECT_EQ(catalogue_calls, 52); // 50 rows, the failing one tried three times.
    // Of the 50 rows asked about, p01 fails and p02 is up to date, which leaves 48. That is also
    // why p03 follows p00 below.
    ASSERT_EQ(updates.size(), 48u);
    EXPECT_EQ(updates[0], (ModUpdate { "p00.jar", "p00", "1.0", "2.0" }));
    EXPECT_EQ(updates[1].project_id, "p03");
    EXPECT_EQ(updates.back().project_id, "p49");
    EXPECT_NE(log.text().find("update check failed for p01: HTTP 500 from https://api.modrinth.com/v2/project/p01/version"),
              std::string::npos)
        << log.text();
}

} // namespace
