// Two launchers sharing one data folder may fetch the same file at once (two installs of one version). One `.part`
// written by both once ended as a damaged file under the final name, counted as installed.
#include "download_child_process.hpp"
#include "file_text.hpp"
#include "temp_dir.hpp"
#include "test_client.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/core/unique_fd.hpp>
#include <orvane/net/download.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <future>
#include <thread>

using orvane::testing::file_text;
using orvane::testing::write_text;

namespace orvane::net {
namespace {

using namespace std::chrono_literals;
using fakes::RangeMode;
using fakes::Reply;
namespace fs = std::filesystem;

constexpr auto host = "piston-data.mojang.com";
constexpr auto url = "https://piston-data.mojang.com/client.jar";

std::size_t requests_of(fakes::FakeServer const& server, std::string_view path)
{
    auto const requests = server.requests();
    return static_cast<std::size_t>(
        std::ranges::count_if(requests, [&](auto const& request) { return request.path == path; }));
}

// The second writer used to resume at the first one's size and append while the first still wrote; the first then
// renamed the mixture as verified, its digest having followed only its own bytes. Now the second waits for the
// first, which is held by the fake mid-body until the second is seen waiting, and takes the file it verified.
TEST(DownloadSharedPart, ASecondProcessWaitsForTheWriterAndTakesItsVerifiedFile)
{
    auto const body = testing::client_jar_body();
    auto const sha1 = core::sha1_hex(body);
    auto server = testing::start_tls_fake({ host });
    ASSERT_TRUE(server);
    auto held = Reply::ok(body);
    held.range = RangeMode::Honour;
    held.hold_after = 256 * 1024;
    auto resumed = Reply::ok(body);
    resumed.range = RangeMode::Honour;
    server->script("/client.jar", { held, resumed });

    orvane::testing::TempDir temp;
    auto const dest = temp.path() / "versions" / "client.jar";
    testing::DownloadChild writer(
        { ORVANE_NET_DOWNLOAD_CHILD, url, dest.string(), sha1, server->connect_to().front(), server->ca_file().string() });
    ASSERT_TRUE(writer.started());
    std::optional<std::uint64_t> done;
    while ((done = writer.next_progress()) && *done < 256 * 1024) { }
    ASSERT_TRUE(done) << "the writer ended before its hold";

    // This process is the second launcher; its first progress report says it is under way.
    testing::RetryLog retries;
    auto const client = testing::client_for(*server, retries);
    std::promise<void> under_way;
    bool told = false;
    Status second;
    std::thread second_launcher([&] {
        second = download_file(Downloader(client), { url, dest, sha1, std::nullopt }, [&](std::uint64_t, auto) {
            if (!std::exchange(told, true))
                under_way.set_value();
        });
    });
    under_way.get_future().wait();
    server->release_holds();
    second_launcher.join();

    ASSERT_TRUE(second) << second.error().message();
    EXPECT_EQ(writer.exit_code(), 0);
    auto const installed = file_text(dest);
    EXPECT_EQ(installed.size(), body.size());
    EXPECT_EQ(core::sha1_hex(installed), sha1);
    EXPECT_EQ(requests_of(*server, "/client.jar"), 1u);
    EXPECT_FALSE(fs::exists(part_path(dest)));
}

// A `.part` another program keeps locked without writing to it ends the wait within the stall budget, or at once on
// cancel, with nothing requested and the part kept; once it is let go, the download resumes from it.
TEST(DownloadSharedPart, AHolderThatWritesNothingEndsTheWaitWithinTheStallBudgetOrOnCancel)
{
    auto const body = testing::client_jar_body();
    auto const sha1 = core::sha1_hex(body);
    auto server = testing::start_tls_fake({ host });
    ASSERT_TRUE(server);
    auto resumed = Reply::ok(body);
    resumed.range = RangeMode::Honour;
    server->script("/client.jar", { resumed });

    orvane::testing::TempDir temp;
    auto const dest = temp.path() / "versions" / "client.jar";
    auto const part = part_path(dest);
    auto const kept = body.substr(0, 100'000);
    write_text(part, kept);
    core::UniqueFd holder(::open(part.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(holder.valid());
    ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);

    struct Case {
        std::string_view name;
        std::chrono::milliseconds stall_budget;
        bool cancel_when_waiting;
        core::ErrorKind kind;
    };
    for (auto const& [name, stall_budget, cancel_when_waiting, kind] :
         { Case { "stalled holder", 200ms, false, core::ErrorKind::Other },
             Case { "cancelled", 60'000ms, true, core::ErrorKind::Cancelled } }) {
        SCOPED_TRACE(name);
        testing::RetryLog retries;
        auto timings = testing::fast_timings();
        timings.download_stall_budget = stall_budget;
        Downloader downloader(testing::client_for(*server, retries, {}, timings));
        auto const waited = download_file(downloader, { url, dest, sha1, std::nullopt }, [&](std::uint64_t size, auto) {
            EXPECT_EQ(size, kept.size()); // The holder's file, as this download's progress.
            if (cancel_when_waiting)
                downloader.cancel();
        });
        ASSERT_FALSE(waited);
        EXPECT_EQ(waited.error().kind(), kind);
        if (kind == core::ErrorKind::Other) {
            EXPECT_EQ(waited.error().message().find(fmt::format("{} is held by another program", part.string())), 0u)
                << waited.error().message();
        }
        EXPECT_EQ(requests_of(*server, "/client.jar"), 0u);
        EXPECT_EQ(file_text(part), kept);
    }

    holder.reset();
    testing::RetryLog retries;
    auto const result = download_file(Downloader(testing::client_for(*server, retries)), { url, dest, sha1, std::nullopt });
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(server->requests().back().header("range"), fmt::format("bytes={}-", kept.size()));
    EXPECT_EQ(core::sha1_hex(file_text(dest)), sha1);
}

} // namespace
} // namespace orvane::net
