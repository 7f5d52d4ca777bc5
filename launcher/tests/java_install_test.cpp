// The java_install command end to end: the registered body on a real application state, with the Adoptium
// catalogue and GitHub's download hosts as one loopback fake reached through their real addresses, and a Java
// detection that probes only the launcher's own Java folder.
#include "bridge/events.hpp"
#include "commands/system/system_commands.hpp"
#include "command_calls.hpp"
#include "event_log.hpp"
#include "state_fixture.hpp"
#include "tar_writer.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/fakes/fake_server.hpp>
#include <orvane/net/download.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::launcher;
using FakeReply = fakes::Reply;
using orvane::testing::TarEntry;
using orvane::testing::TarKind;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view release_name = "jdk-17.0.10+7";
constexpr std::string_view archive_name = "jdk-17.0.10_7.tar.gz"; // The release name as a file name.
constexpr std::string_view catalogue_path = "/v3/assets/latest/17/hotspot";
// The catalogue's package link leads here, on github.com, and the reply is a redirect to
// asset_path on the asset host.
constexpr std::string_view release_path
    = "/adoptium/temurin17-binaries/releases/download/jdk-17.0.10-7/OpenJDK17U-jdk_x64_linux_hotspot.tar.gz";
constexpr std::string_view asset_path = "/github-production-release-asset/OpenJDK17U-jdk_x64_linux_hotspot.tar.gz";
// The archive's java script runs this binary, so the installation test needs a JDK 17 at exactly
// this path.
constexpr std::string_view machine_java = "/usr/lib/jvm/java-17-openjdk-amd64/bin/java";

// Marks the end of what a test emitted so far: the emitter delivers in order, so once it arrives, so has all
// progress before it.
constexpr EventName<JavaProgress> flush_marker { "test:flushed" };

// Detection of the launcher's own folder only, so no other runtime on the machine can stand in for the new one.
class LauncherFolderDetector final : public SystemDetector {
public:
    core::HardwareInfo detect_hardware() override { return m_scripted.detect_hardware(); }
    std::vector<core::JavaRuntime> detect_java(std::vector<fs::path> launcher_dirs) override
    {
        core::JavaSearch search;
        search.launcher_dirs = std::move(launcher_dirs);
        // With no system folders and an environment lookup that finds nothing, launcher_dirs is
        // the one place left to search.
        search.system_dirs.clear();
        search.environment = [](std::string const&) -> std::optional<std::string> { return std::nullopt; };
        return core::detect_java_runtimes(search);
    }

private:
    launcher::testing::ScriptedDetector m_scripted;
};

class JavaInstall : public launcher::testing::StateFixture, public launcher::testing::CommandCalls {
    // Lets the CommandCalls helpers send to this fixture's own dispatcher, where SetUp registers
    // the system commands.
    CommandDispatcher& command_dispatcher() override { return dispatcher; }

protected:
    void SetUp() override
    {
        // One host for each step of an installation: the catalogue, the package link it gives, and
        // the target of that link's redirect.
        auto server = fakes::FakeServer::start(
            { fakes::Transport::Tls, { "api.adoptium.net", "github.com", "objects.githubusercontent.com" } });
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null
        // fake.
        ASSERT_TRUE(server) << server.error().message();
        fake = std::move(*server);
        // Its java hands over to the machine's JDK 17, so the detection after the install finds a runtime.
        orvane::testing::write_tar_gz(archive, { { "jdk-17.0.10+7/", "", TarKind::Folder, 0755 },
            { "jdk-17.0.10+7/bin/java", fmt::format("#!/bin/sh\nexec {} \"$@\"\n", machine_java), TarKind::File, 0755 },
            { "jdk-17.0.10+7/release", "JAVA_VERSION=\"17.0.10\"\n" } });
        // The compressed bytes are known only once the archive is written, so size and digest are
        // read back from it. The catalogue, the asset reply and the tests' expectations all use
        // these same values, which is why this comes before anything is published.
        archive_bytes = core::read_file_bytes(archive).value_or("");
        archive_sha256 = core::file_digest_hex(archive, core::DigestKind::Sha256).value_or("");
        publish_catalogue(fmt::format("https://github.com{}", release_path), archive_sha256);
        fake->script(std::string(release_path),
            { FakeReply::redirect(fmt::format("https://objects.githubusercontent.com{}", asset_path)) });
        fake->script(std::string(asset_path), { FakeReply::ok(archive_bytes) });

        // The local hides the fixture's options() inside its own initialiser, hence the this->.
        auto options = this->options();
        launcher::testing::route_to(options, *fake);
        // Read once, here: a fixture that wants another limit has to set it before SetUp runs. All
        // changes to the options have to come before build takes them.
        options.http.timings.idle_limit = idle_limit;
        options.detector = std::make_shared<LauncherFolderDetector>();
        state = build(std::move(options));
        ASSERT_TRUE(state);
        register_system_commands(dispatcher, state, std::make_shared<XdgFolderOpener>());
    }

    // Scripts the catalogue's answer with the given link and checksum; the failure cases call it
    // again to change the link. The size is that of the real archive whatever the link is, and
    // doubled braces are fmt's escape for single ones in the JSON.
    void publish_catalogue(std::string const& link, std::string const& checksum)
    {
        fake->script(std::string(catalogue_path), { FakeReply::ok(fmt::format(R"([{{
  "binary": {{"architecture": "x64", "os": "linux", "image_type": "jdk",
    "package": {{"name": "OpenJDK17U-jdk_x64_linux_hotspot.tar.gz", "size": {}, "checksum": "{}", "link": "{}"}}}},
  "release_name": "{}", "vendor": "eclipse"}}])",
                                                           archive_bytes.size(), checksum, link, release_name)) });
    }

    // Returns all Java progress since the test began, not just what is new since the last call.
    // The marker count is cumulative, so a second call waits for the second marker and cannot be
    // satisfied by the first.
    std::vector<JavaProgress> progress()
    {
        events.emit(flush_marker, JavaProgress {});
        (void)sink.wait_for_count(flush_marker, ++flushes_sent);
        return sink.payloads(events::java_progress);
    }

    // Keeps only the "runtime" entries among the latest 100, so entries from other sources do not
    // disturb the counts. A failed read looks like an empty list.
    std::vector<db::ActivityEntry> runtime_activity()
    {
        auto entries = state->db.recent_activity(100).value_or(std::vector<db::ActivityEntry> {});
        std::erase_if(entries, [](auto const& entry) { return entry.source != "runtime"; });
        return entries;
    }

    fs::path java_dir() const { return layout().java_dir(); }
    fs::path downloaded_archive() const { return java_dir() / ".download" / archive_name; }
    std::uint64_t archive_size() const { return archive_bytes.size(); }

    std::chrono::milliseconds idle_limit { 60'000 }; // The production value unless a fixture shortens it.
    std::unique_ptr<fakes::FakeServer> fake;
    // Uses a base class's m_dir, which is constructed before the members of this class.
    fs::path archive = m_dir.path() / "built" / "jdk.tar.gz";
    std::string archive_bytes;
    std::string archive_sha256;
    std::size_t flushes_sent = 0;
    launcher::testing::EventLog sink;
    // The emitter is built from the sink and the dispatcher from the emitter, so the declaration
    // order of these members has to stay as it is.
    EventEmitter events { sink };
    CommandDispatcher dispatcher { m_runtime, events };
    std::shared_ptr<AppState> state;
};

// Follows one installation through its results: the answer to the caller, the state, the files on
// disk, the activity entry, the requests made and the progress sent.
TEST_F(JavaInstall, InstallsTheCataloguesJdkAndListsItAsTheLaunchersOwn)
{
    auto const runtimes = resolved<std::vector<JavaRuntime>>("java_install", R"({"major": 17})");
    ASSERT_EQ(runtimes.size(), 1u);
    EXPECT_EQ(runtimes[0].major, 17u);
    EXPECT_EQ(runtimes[0].source, core::java_source_launcher);
    // The probe names the runtime by the home it reports, which is the machine's JDK behind the stand-in.
    EXPECT_EQ(runtimes[0].path, machine_java);
    // The list given to the caller is also the one kept in the state.
    EXPECT_EQ(state->java.copy(), runtimes);

    // The unpacked folder keeps the "+" of the release name; only the downloaded archive's name
    // has "_" in its place.
    auto const java = java_dir() / release_name / "bin" / "java";
    EXPECT_TRUE(fs::is_regular_file(java));
    // Neither the archive nor its part file is left once the JDK is unpacked.
    EXPECT_FALSE(fs::exists(downloaded_archive()));
    EXPECT_FALSE(fs::exists(net::part_path(downloaded_archive())));
    auto const activity = runtime_activity();
    ASSERT_EQ(activity.size(), 1u);
    EXPECT_EQ(activity[0].level, "info");
    EXPECT_EQ(activity[0].message, "installed Java 17 (jdk-17.0.10+7)");
    // The entry names the java inside the launcher's folder, unlike the runtime's path above,
    // which is the one the probe reported.
    EXPECT_EQ(activity[0].details, java.string());

    // The link's redirect to the asset host is followed; the catalogue was asked once.
    EXPECT_EQ(fake->request_count(std::string(catalogue_path)), 1u);
    EXPECT_EQ(fake->request_count(std::string(asset_path)), 1u);
    auto const reports = progress();
    // How many reports come in between is left open; only the first, at 0 bytes, and the last, at
    // the full size, are fixed.
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.front(), (JavaProgress { 17, 0, archive_size() }));
    EXPECT_EQ(reports.back(), (JavaProgress { 17, archive_size(), archive_size() }));
}

// 7 and 26 lie just outside the accepted range, 8 and 25 are its edges.
TEST_F(JavaInstall, OnlyMajorsEightToTwentyFiveReachTheCatalogue)
{
    for (int major : { 7, 26 }) {
        EXPECT_EQ(rejected("java_install", fmt::format(R"({{"major": {}}})", major)),
                  command_error_msg("invalid_input",
                                    fmt::format("invalid input: Java {} is not a version this launcher can install",
                                                major)));
    }
    // The refusal comes before any request is made.
    EXPECT_TRUE(fake->requests().empty());

    // The edges and the default go on to the catalogue, which has nothing for them here.
    for (auto const* arguments : { R"({"major": 8})", R"({"major": 25})", "{}", R"({"major": null})" })
        EXPECT_EQ(rejected("java_install", arguments).code, "http_status") << arguments;
    // Nothing is scripted for these paths, so the fake's answer turns into "http_status". A count
    // of 1 also shows that such an answer is not tried again.
    EXPECT_EQ(fake->request_count("/v3/assets/latest/8/hotspot"), 1u);
    EXPECT_EQ(fake->request_count("/v3/assets/latest/25/hotspot"), 1u);
    // Two requests, because both a missing major and a null one fall back to 21.
    EXPECT_EQ(fake->request_count("/v3/assets/latest/21/hotspot"), 2u);
    // A lookup that fails at the catalogue does not leave a download folder behind.
    EXPECT_FALSE(fs::exists(java_dir() / ".download"));
}

TEST_F(JavaInstall, ASecondInstallationIsRefusedWhileOneRuns)
{
    auto held = state->java_install_lock.try_acquire(); // Stands for an installation under way.
    ASSERT_TRUE(held);
    EXPECT_EQ(rejected("java_install", R"({"major": 17})"),
              command_error("java_install_in_progress", "A Java installation is already in progress."));
    // The second call is turned away before it contacts the catalogue.
    EXPECT_TRUE(fake->requests().empty());

    // Once the holder lets go, the same request goes through.
    held.reset();
    resolved<std::vector<JavaRuntime>>("java_install", R"({"major": 17})");
    // Every answer released the lock, failures included.
    EXPECT_EQ(rejected("java_install", R"({"major": 7})").code, "invalid_input");
    EXPECT_TRUE(state->java_install_lock.try_acquire());
}

TEST_F(JavaInstall, AVerifiedArchiveInPlaceIsNotFetchedAgain)
{
    // Left by an earlier attempt whose unpacking failed.
    fs::create_directories(downloaded_archive().parent_path());
    // The complete archive is put under its final name, not the part name, and its digest matches
    // the catalogue's checksum.
    ASSERT_TRUE(core::write_file_bytes(downloaded_archive(), archive_bytes));
    auto const runtimes = resolved<std::vector<JavaRuntime>>("java_install", R"({"major": 17})");
    ASSERT_EQ(runtimes.size(), 1u);
    EXPECT_EQ(fake->request_count(std::string(release_path)), 0u);
    // A single report, already at the full size: with nothing to transfer there is no report at 0
    // bytes.
    EXPECT_EQ(progress(), (std::vector<JavaProgress> { { 17, archive_size(), archive_size() } }));
    EXPECT_FALSE(fs::exists(downloaded_archive()));
}

// The cases share one fixture and run in order, so what one of them scripts is still there for the
// next.
TEST_F(JavaInstall, WrongBytesAndForeignSourcesInstallNothing)
{
    struct Case {
        std::string_view name;
        // Runs just before the command and changes only what differs from the state the previous
        // case left.
        std::function<void()> arrange;
        std::string_view code;
    };
    // The wrong asset bytes of the first case stay scripted. If a later case got as far as the
    // asset host, it would end in "integrity" instead of the expected "invalid_input".
    Case const cases[] = {
        { "bytes that do not match the checksum",
            [&] { fake->script(std::string(asset_path), { FakeReply::ok("not the JDK") }); }, "integrity" },
        { "a package link on another host",
            [&] { publish_catalogue("https://downloads.example.org/jdk.tar.gz", archive_sha256); }, "invalid_input" },
        { "a redirect to another host",
            [&] {
                // Puts back the link the previous case replaced; otherwise the command would be
                // refused at the link and never meet the redirect.
                publish_catalogue(fmt::format("https://github.com{}", release_path), archive_sha256);
                fake->script(std::string(release_path),
                             { FakeReply::redirect("https://downloads.example.org/jdk.tar.gz") });
            },
            "invalid_input" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_EQ(rejected("java_install", R"({"major": 17})").code, c.code);
        EXPECT_FALSE(fs::exists(java_dir() / release_name));
        EXPECT_FALSE(fs::exists(downloaded_archive()));
        EXPECT_FALSE(fs::exists(net::part_path(downloaded_archive()))); // A wrong digest deletes it.
    }
    // Checked once after the loop, so it covers all the cases: a rejected installation writes no
    // runtime entry.
    EXPECT_TRUE(runtime_activity().empty());
    EXPECT_EQ(state->java.copy(), std::nullopt); // No detection ran.
}

class JavaInstallStalled : public JavaInstall {
protected:
    // Set in the constructor because gtest calls SetUp after it, and SetUp copies the limit into
    // the HTTP options.
    JavaInstallStalled() { idle_limit = std::chrono::milliseconds(200); }
};

TEST_F(JavaInstallStalled, ATransferThatStopsSendingFailsAndKeepsItsPartFile)
{
    auto stalled = FakeReply::ok(archive_bytes);
    // The reply announces the whole archive but sends half of it per interval. The first half
    // arrives, then nothing for ten minutes, far beyond the 200 ms idle limit.
    stalled.trickle_bytes = archive_bytes.size() / 2;
    stalled.trickle_interval = std::chrono::minutes(10); // Never reached: the fake goes first.
    fake->script(std::string(asset_path), { stalled });

    auto const error = rejected("java_install", R"({"major": 17})");
    EXPECT_EQ(error.code, "http");
    // The code "http" alone could come from another transfer error; this text ties the failure to
    // the idle limit.
    EXPECT_NE(error.message.find("no data received"), std::string::npos) << error.message;
    // The one command made three requests, so a stalled transfer is tried again before the error
    // is reported.
    EXPECT_EQ(fake->request_count(std::string(asset_path)), 3u);
    // After all three attempts the part file holds exactly the first half, neither emptied nor
    // with the same bytes appended twice.
    EXPECT_EQ(core::read_file_bytes(net::part_path(downloaded_archive())).value_or(""),
              archive_bytes.substr(0, archive_bytes.size() / 2));
}

} // namespace
