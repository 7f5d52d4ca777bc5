// A launcher killed in the middle of a download (power cut, task manager) must leave no unverified file under the
// final name, and the next run must pick up where it stopped.
#include "download_child_process.hpp"
#include "file_text.hpp"
#include "temp_dir.hpp"
#include "test_client.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/net/download.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

using orvane::testing::file_text;

namespace orvane::net {
namespace {

using namespace std::chrono_literals;
using fakes::RangeMode;
using fakes::Reply;
namespace fs = std::filesystem;

constexpr auto host = "piston-data.mojang.com";

TEST(DownloadKill, KilledChildLeavesOnlyAResumablePart)
{
    auto const body = testing::client_jar_body();
    auto const sha1 = core::sha1_hex(body);
    auto server = testing::start_tls_fake({ host });
    ASSERT_TRUE(server);
    auto trickle = Reply::ok(body);
    trickle.range = RangeMode::Honour;
    trickle.trickle_bytes = 64 * 1024;
    trickle.trickle_interval = 50ms; // The whole body takes 1.5 s: the kill comes long before the end.
    server->script("/client.jar", { trickle });

    orvane::testing::TempDir temp;
    auto const dest = temp.path() / "versions" / "client.jar";
    auto const url = fmt::format("https://{}/client.jar", host);
    {
        testing::DownloadChild child({ ORVANE_NET_DOWNLOAD_CHILD, url, dest.string(), sha1, server->connect_to().front(),
                      server->ca_file().string() });
        ASSERT_TRUE(child.started());
        std::optional<std::uint64_t> done;
        while ((done = child.next_progress()) && *done < 256 * 1024) { }
        ASSERT_TRUE(done) << "the child ended before it had written 256 KiB";
        child.kill_and_wait();
    }
    EXPECT_FALSE(fs::exists(dest));
    auto const kept = fs::file_size(part_path(dest));
    EXPECT_GE(kept, 256u * 1024);

    auto resumed = Reply::ok(body);
    resumed.range = RangeMode::Honour;
    server->script("/client.jar", { resumed });
    testing::RetryLog retries;
    auto const client = testing::client_for(*server, retries);
    auto const result = download_file(Downloader(client), { url, dest, sha1, std::nullopt });
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(server->requests().back().header("range"), fmt::format("bytes={}-", kept));
    EXPECT_EQ(file_text(dest), body);
}

} // namespace
} // namespace orvane::net
