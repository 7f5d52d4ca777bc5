#include "log_capture.hpp"
#include "state/accessors.hpp"
#include "state_fixture.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/fakes/fake_server.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <future>
#include <optional>
#include <thread>
#include <vector>

using namespace orvane;
using namespace orvane::launcher;
using namespace std::chrono_literals;
using orvane::fakes::FakeServer;
using orvane::fakes::Reply;
using orvane::launcher::testing::StateFixture;

namespace {

using StateAccessors = StateFixture;

constexpr auto manifest_path = "/mc/game/version_manifest_v2.json";

std::string manifest_with(std::string const& release)
{
    return fmt::format(R"({{"latest":{{"release":"{0}","snapshot":"{0}"}},"versions":[{{"id":"{0}","type":"release",)"
                       R"("url":"https://piston-meta.mojang.com/v/{0}.json"}}]}})",
        release);
}

} // namespace

TEST_F(StateAccessors, AllowsOneOperationPerServerAtATime)
{
    auto const state = build();
    {
        auto const first = begin_server_operation(*state, "alpha");
        ASSERT_TRUE(first);
        auto const second = begin_server_operation(*state, "alpha");
        ASSERT_FALSE(second);
        auto const* refusal = std::get_if<minecraft::Refusal>(&second.error());
        ASSERT_NE(refusal, nullptr);
        EXPECT_EQ(*refusal, (minecraft::Refusal { "server_busy", "another operation is in progress for this server" }));
        EXPECT_TRUE(begin_server_operation(*state, "beta"));
        // The stop routine's own hold on the lock is the same lock the operation holds.
        EXPECT_EQ(server_operation_lock(*state, "alpha")->try_acquire(), std::nullopt);
    }
    EXPECT_TRUE(begin_server_operation(*state, "alpha"));
}

TEST_F(StateAccessors, ACancelReachesEveryJobOfItsKeyAndEachJobRemovesOnlyItsOwn)
{
    auto const state = build();
    EXPECT_FALSE(request_cancel(*state, "install:1.20.4:fabric"));

    auto const first = begin_cancellable(*state, "install:1.20.4:fabric");
    auto const second = begin_cancellable(*state, "install:1.20.4:fabric");
    auto const other = begin_cancellable(*state, "install:1.21:fabric");
    EXPECT_TRUE(request_cancel(*state, "install:1.20.4:fabric"));
    EXPECT_TRUE(first->requested());
    EXPECT_TRUE(second->requested());
    EXPECT_FALSE(other->requested());

    // The first job ends while a third of its key starts: the third stays reachable by its cancel command.
    end_cancellable(*state, "install:1.20.4:fabric", first);
    end_cancellable(*state, "install:1.20.4:fabric", first); // Twice: still only its own.
    auto const third = begin_cancellable(*state, "install:1.20.4:fabric");
    EXPECT_TRUE(request_cancel(*state, "install:1.20.4:fabric"));
    EXPECT_TRUE(third->requested());

    end_cancellable(*state, "install:1.20.4:fabric", second);
    end_cancellable(*state, "install:1.20.4:fabric", third);
    EXPECT_FALSE(request_cancel(*state, "install:1.20.4:fabric"));
    EXPECT_TRUE(request_cancel(*state, "install:1.21:fabric"));
}

TEST_F(StateAccessors, TheExitStopsEveryJobMadeBeforeOrAfterIt)
{
    auto const state = build();
    auto const before = begin_cancellable(*state, "install:1.20.4:vanilla");
    EXPECT_FALSE(before->requested());
    state->exit.request_stop();
    EXPECT_TRUE(before->requested());
    EXPECT_TRUE(before->token().stop_requested());
    auto const after = begin_cancellable(*state, "install:1.21:vanilla");
    EXPECT_TRUE(after->requested());
}

TEST_F(StateAccessors, ReusesTheManifestForTenMinutesAndServesTheStaleCopyWhenARefetchFails)
{
    auto server = FakeServer::start({ .transport = fakes::Transport::Tls, .hosts = { "piston-meta.mojang.com" } });
    ASSERT_TRUE(server) << server.error().message();
    (*server)->script(manifest_path,
        { Reply::ok(manifest_with("1.20.4")), Reply::with_status(404), Reply::ok(manifest_with("1.21")) });
    auto options = this->options();
    options.http.connect_to = (*server)->connect_to();
    options.http.extra_ca_file = (*server)->ca_file();
    auto const state = build(std::move(options));

    EXPECT_EQ(version_manifest(*state)->latest.release, "1.20.4");
    advance(599s);
    EXPECT_EQ(version_manifest(*state)->latest.release, "1.20.4");
    EXPECT_EQ((*server)->request_count(manifest_path), 1U);

    advance(1s);
    db::testing::LogCapture log;
    auto const stale = version_manifest(*state);
    ASSERT_TRUE(stale) << stale.error().message();
    EXPECT_EQ(stale->latest.release, "1.20.4");
    EXPECT_EQ((*server)->request_count(manifest_path), 2U);
    EXPECT_NE(log.text().find("WARN orvane::state: version manifest refresh failed, using the cached copy: HTTP 404 from "
                              "https://piston-meta.mojang.com/mc/game/version_manifest_v2.json"),
        std::string::npos)
        << log.text();

    // The failed refetch left the old instant: the next call tries again at once.
    EXPECT_EQ(version_manifest(*state)->latest.release, "1.21");
    EXPECT_EQ((*server)->request_count(manifest_path), 3U);
}

TEST_F(StateAccessors, ReportsAManifestFailureWhenNothingIsCached)
{
    auto server = FakeServer::start({ .transport = fakes::Transport::Tls, .hosts = { "piston-meta.mojang.com" } });
    ASSERT_TRUE(server) << server.error().message();
    (*server)->script(manifest_path, { Reply::ok("<html>busy</html>") });
    auto options = this->options();
    options.http.connect_to = (*server)->connect_to();
    options.http.extra_ca_file = (*server)->ca_file();
    auto const state = build(std::move(options));

    auto const manifest = version_manifest(*state);
    ASSERT_FALSE(manifest);
    EXPECT_EQ(manifest.error().kind(), core::ErrorKind::Http);
    EXPECT_TRUE(manifest.error().text().starts_with(
        "https://piston-meta.mojang.com/mc/game/version_manifest_v2.json: unexpected response body ("))
        << manifest.error().text();
    EXPECT_TRUE(manifest.error().text().ends_with(")"));
    EXPECT_EQ(state->manifest_cache.copy().has_value(), false);
}

// The memory cache dies with the process; the copy in the data folder's cache lets a start without the network
// still list the versions. A copy that is not a manifest is ignored, and the fetch's own error is reported.
TEST_F(StateAccessors, ServesTheManifestKeptOnDiskWhenAFetchFailsAfterARestart)
{
    auto server = FakeServer::start({ .transport = fakes::Transport::Tls, .hosts = { "piston-meta.mojang.com" } });
    ASSERT_TRUE(server) << server.error().message();
    (*server)->script(manifest_path, { Reply::ok(manifest_with("1.20.4")), Reply::with_status(503) });
    auto routed = [&] {
        auto options = this->options();
        launcher::testing::route_to(options, **server);
        return options;
    };
    EXPECT_EQ(version_manifest(*build(routed()))->latest.release, "1.20.4");

    auto const restarted = build(routed());
    db::testing::LogCapture log;
    auto const offline = version_manifest(*restarted);
    ASSERT_TRUE(offline) << offline.error().message();
    EXPECT_EQ(offline->latest.release, "1.20.4");
    EXPECT_NE(log.text().find("WARN orvane::state: version manifest refresh failed, using the cached copy: HTTP 503"),
        std::string::npos)
        << log.text();
    EXPECT_FALSE(restarted->manifest_cache.copy().has_value()); // So the next call asks the network again.

    ASSERT_TRUE(core::write_file_bytes(layout().cache_dir() / "version_manifest_v2.json", "{\"latest\":"));
    auto const unreadable = version_manifest(*restarted);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error(),
        core::CoreError::http_status("https://piston-meta.mojang.com/mc/game/version_manifest_v2.json", 503));
}

TEST_F(StateAccessors, AManifestFetchIsSharedHoldsNoLockOfTheStateAndStopsAtTheExit)
{
    auto server = FakeServer::start({ .transport = fakes::Transport::Tls, .hosts = { "piston-meta.mojang.com" } });
    ASSERT_TRUE(server) << server.error().message();
    auto held = Reply::ok(manifest_with("1.20.4"));
    held.hold_after = 0;
    (*server)->script(manifest_path, { held, held });
    auto options = this->options();
    options.http.connect_to = (*server)->connect_to();
    options.http.extra_ca_file = (*server)->ca_file();
    auto const state = build(std::move(options));

    std::optional<Result<minecraft::VersionManifest>> first;
    std::optional<Result<minecraft::VersionManifest>> second;
    {
        std::jthread first_caller([&] { first = version_manifest(*state); });
        (*server)->wait_for_holds(manifest_path);
        // The cache's own lock is free while the fetch waits on the network.
        EXPECT_FALSE(state->manifest_cache.copy().has_value());
        std::jthread second_caller([&] { second = version_manifest(*state); });
        (*server)->release_holds();
    }
    for (auto const* answer : { &first, &second }) {
        ASSERT_TRUE(*answer && **answer);
        EXPECT_EQ((**answer)->latest.release, "1.20.4");
    }
    EXPECT_EQ((*server)->request_count(manifest_path), 1U); // The second caller reused the first's copy.

    // A refetch held at the exit ends at once and falls back to the copy it had.
    advance(600s);
    std::optional<Result<minecraft::VersionManifest>> at_exit;
    {
        std::jthread caller([&] { at_exit = version_manifest(*state); });
        (*server)->wait_for_holds(manifest_path, 2);
        state->exit.request_stop();
    }
    ASSERT_TRUE(at_exit && *at_exit);
    EXPECT_EQ((*at_exit)->latest.release, "1.20.4");
}

// On a stalled network every caller that queued behind a failing fetch used to ask again after it, so a stall was
// waited out once per caller. Now they share the one request and its failure. The fetch in flight is the test's
// own and stays until every caller has answered, so each caller comes during it whenever its thread runs.
TEST_F(StateAccessors, CallersThatComeDuringAFetchTakeItsOutcomeFailureIncluded)
{
    auto server = FakeServer::start({ .transport = fakes::Transport::Tls, .hosts = { "piston-meta.mojang.com" } });
    ASSERT_TRUE(server) << server.error().message();
    (*server)->script(manifest_path, { Reply::ok("<html>busy</html>"), Reply::ok(manifest_with("1.21")) });
    auto options = this->options();
    launcher::testing::route_to(options, **server);
    auto const state = build(std::move(options));

    std::promise<Result<minecraft::VersionManifest>> in_flight;
    state->manifest_fetch.replace(ManifestFetch { in_flight.get_future().share() });
    constexpr std::size_t callers = 3;
    std::vector<std::optional<Result<minecraft::VersionManifest>>> answers(callers);
    {
        std::vector<std::jthread> threads;
        for (auto& answer : answers)
            threads.emplace_back([&] { answer = version_manifest(*state); });
        in_flight.set_value(fail(core::CoreError::http_status("https://piston-meta.mojang.com/busy", 503)));
    }
    for (auto const& answer : answers) {
        ASSERT_TRUE(answer && !*answer);
        EXPECT_EQ(answer->error(), core::CoreError::http_status("https://piston-meta.mojang.com/busy", 503));
    }
    EXPECT_EQ((*server)->request_count(manifest_path), 0U);

    // A fetch of its own, failed, is not kept: the next caller asks the service again.
    state->manifest_fetch.replace(std::nullopt);
    auto const failed = version_manifest(*state);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().text().find("unexpected response body"), std::string::npos) << failed.error().text();
    EXPECT_EQ(version_manifest(*state)->latest.release, "1.21");
    EXPECT_EQ((*server)->request_count(manifest_path), 2U);
}

TEST_F(StateAccessors, DetectsJavaOnFirstNeedOnly)
{
    auto const state = build();
    EXPECT_EQ(java_runtimes(*state), m_detector->java);
    EXPECT_EQ(java_runtimes(*state), m_detector->java);
    EXPECT_EQ(m_detector->java_calls, 1);
    EXPECT_EQ(m_detector->searched, std::vector { layout().java_dir() });
}

TEST_F(StateAccessors, KeepsAnEmptyJavaListWhenDetectionFails)
{
    m_detector->fail_java = true;
    auto const state = build();
    EXPECT_TRUE(java_runtimes(*state).empty());
    EXPECT_EQ(state->java.copy(), std::vector<core::JavaRuntime> {});
}
