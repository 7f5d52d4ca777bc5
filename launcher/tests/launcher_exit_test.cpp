// The launcher's end through its one owner: long jobs held mid-transfer by a loopback fake are asked to stop,
// each has answered by the time the end returns (nothing of theirs runs after it), and what they had fetched
// stays in `.part` files for the next attempt.
#include "app/backend.hpp"
#include "bridge/command_error.hpp"
#include "bridge/events.hpp"
#include "bridge/records/events.hpp"
#include "event_log.hpp"
#include "recording_responder.hpp"
#include "state_fixture.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/fakes/fake_server.hpp>
#include <orvane/net/download.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

using namespace orvane;
using namespace orvane::launcher;
using FakeReply = fakes::Reply;
using launcher::testing::Answers;
using launcher::testing::make_invoke;
namespace fs = std::filesystem;

namespace {

constexpr auto catalogue_path = "/v3/assets/latest/17/hotspot";
constexpr auto jdk_path = "/adoptium/releases/download/OpenJDK17U-jdk_x64_linux_hotspot.tar.gz";
constexpr auto manifest_path = "/mc/game/version_manifest_v2.json";
constexpr auto document_path = "/v1/packages/2.0.1.json";
constexpr auto jar_path = "/v1/objects/2.0.1/client.jar";

// Gives the backend a JDK and a game version to install, both from one fake. The last file of each
// is a held reply, which keeps its job in mid-transfer until the backend is shut down.
class LauncherExit : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The first two hosts serve the JDK installation, the other two the version's documents
        // and its jar.
        auto server = fakes::FakeServer::start({ fakes::Transport::Tls,
            { "api.adoptium.net", "github.com", "piston-meta.mojang.com", "piston-data.mojang.com" } });
        ASSERT_TRUE(server) << server.error().message();
        fake = std::move(*server);
        publish_jdk();
        publish_version();
    }

    void publish_jdk()
    {
        auto const body = std::string(600'000, 'j');
        // The checksum is 64 times "a" and not the body's digest. That does no harm here, as the
        // transfer stops halfway and there is never a complete file to compare.
        fake->script(catalogue_path, { FakeReply::ok(fmt::format(R"([{{
  "binary": {{"architecture": "x64", "os": "linux", "image_type": "jdk",
    "package": {{"name": "jdk.tar.gz", "size": {}, "checksum": "{}", "link": "https://github.com{}"}}}},
  "release_name": "jdk-17.0.10+7", "vendor": "eclipse"}}])",
                                                                 body.size(), std::string(64, 'a'), jdk_path)) });
        auto held = FakeReply::ok(body);
        // Of 600,000 bytes the fake sends 300,000 and then holds the connection, so the job has
        // part of the file and waits for the rest.
        held.hold_after = 300'000;
        fake->script(jdk_path, { held });
    }

    void publish_version()
    {
        auto const jar = std::string(600'000, 'c');
        // Built from the inside out: the document quotes the jar's SHA-1 and the manifest quotes
        // the document's. A change to the document therefore has to come before the manifest is
        // formatted.
        auto const document = fmt::format(
            R"({{"id": "2.0.1", "type": "release", "downloads": {{"client": {{"url": "https://piston-data.mojang.com{}",
            "sha1": "{}", "size": {}}}}}}})",
            jar_path, core::sha1_hex(jar), jar.size());
        // Two replies, as the test sends two installs of this version.
        fake->script(document_path, { FakeReply::ok(document), FakeReply::ok(document) });
        fake->script(manifest_path,
                     { FakeReply::ok(fmt::format(R"({{"latest": {{"release": "2.0.1", "snapshot": "2.0.1"}},
            "versions": [{{"id": "2.0.1", "type": "release", "url": "https://piston-meta.mojang.com{}",
            "sha1": "{}"}}]}})",
                                                 document_path, core::sha1_hex(document))) });
        auto held = FakeReply::ok(jar);
        held.hold_after = 300'000;
        fake->script(jar_path, { held });
    }

    StateOptions options() const
    {
        StateOptions options;
        options.layout = layout();
        // The key file is kept in the temporary folder too, so the test does not touch the user's
        // own configuration.
        options.token_key_file = m_dir.path() / "config/token-key";
        options.detector = std::make_shared<launcher::testing::ScriptedDetector>();
        launcher::testing::route_to(options, *fake);
        return options;
    }

    core::DataLayout layout() const { return { m_dir.path() / "data" }; }

    // Only checks that the backend accepted the call. The outcome arrives later in answers, which
    // is what lets several jobs run at once.
    void send(LauncherBackend& backend, std::string command, std::string arguments,
              std::shared_ptr<Answers> const& answers)
    {
        EXPECT_TRUE(backend.dispatch_command(make_invoke(std::move(command), std::move(arguments), answers)));
    }

    // Gives the code of a rejected answer. A resolved answer or the code "internal" fails the test
    // here, whatever the caller compares the code with.
    static std::string code_of(launcher::testing::Answer const& answer)
    {
        EXPECT_FALSE(answer.resolved) << answer.json;
        auto const error = json::from_json<CommandError>(answer.json).value_or(CommandError {});
        EXPECT_NE(error.code, "internal") << answer.json;
        return error.code;
    }

    orvane::testing::TempDir m_dir;
    std::unique_ptr<fakes::FakeServer> fake;
    launcher::testing::EventLog sink; // Outlives the backend, which delivers to it until its end.
};

TEST_F(LauncherExit, HeldInstallsAndAJavaInstallStopAndAnswerBeforeTheEndReturns)
{
    LauncherBackend backend(sink, {}, core::RuntimeOptions { .worker_threads = 2 });
    ASSERT_TRUE(backend.start(options()));
    // One collector per command, so that positions in each can be relied on without the other's
    // answers in between.
    auto const java = std::make_shared<Answers>();
    auto const installs = std::make_shared<Answers>();

    send(backend, "java_install", R"({"major": 17})", java);
    send(backend, "java_install", R"({"major": 17})", java);
    // Whichever of the two calls got the lock is held in its transfer, so the first answer to
    // arrive has to be the refusal.
    EXPECT_EQ(code_of(java->wait_for(1).at(0)), "java_install_in_progress");
    // Shutting down before the transfer has reached its hold would test a job that had hardly
    // begun.
    fake->wait_for_holds(jdk_path);
    // Two installs of one version: one is held in its transfer, the other waits at the version's gate.
    send(backend, "version_install", R"({"mcVersion": "2.0.1"})", installs);
    send(backend, "version_install", R"({"mcVersion": "2.0.1"})", installs);
    fake->wait_for_holds(jar_path);
    // Both transfers have written to their `.part` files.
    sink.wait_for(events::java_progress, [](auto const& progress) { return !progress.empty(); });
    // A hold tells what the fake has sent, progress what the launcher has received. Reports with 0
    // bytes done are passed over, since they can come before any data.
    sink.wait_for(events::install_progress, [](std::vector<InstallProgress> const& progress) {
        return std::any_of(progress.begin(), progress.end(), [](auto const& p) { return p.bytes_done > 0; });
    });

    // An hour is far more than the jobs need to stop, so the time limit is not what ends them.
    ASSERT_TRUE(backend.shutdown(std::chrono::hours(1)));
    // Every job answered inside the end: no waiting here.
    ASSERT_EQ(java->count(), 2u);
    // count() is read as it stands, so an answer that came only after the shutdown would fail
    // here. It also makes sure that the positions used below exist.
    ASSERT_EQ(installs->count(), 2u);
    // Position 0 was the refusal, so position 1 is the installation that was held.
    EXPECT_EQ(code_of(java->wait_for(2).at(1)), "cancelled");
    std::size_t cancelled = 0;
    for (auto const& answer : installs->wait_for(2)) {
        // A call the runtime had not started yet is dropped by the end, and says so; a started one stops.
        if (answer.json.find("ended without an answer") != std::string::npos)
            continue;
        EXPECT_EQ(code_of(answer), "cancelled");
        ++cancelled;
    }
    // Which of the two installs had started is not fixed, but the hold on the jar proves that one
    // had, so at least one has to report "cancelled".
    EXPECT_GE(cancelled, 1u);
    EXPECT_FALSE(backend.state());

    // file_size throws if the file is missing, so this checks both that the part file was kept and
    // that it has data.
    EXPECT_GT(fs::file_size(net::part_path(layout().java_dir() / ".download" / "jdk-17.0.10_7.tar.gz")), 0u);
    EXPECT_GT(fs::file_size(net::part_path(layout().versions_dir() / "2.0.1" / "2.0.1.jar")), 0u);
    // An install stopped during its jar leaves no version document in the folder.
    EXPECT_FALSE(fs::exists(layout().versions_dir() / "2.0.1" / "2.0.1.json"));
}

} // namespace
