#include "file_text.hpp"
#include "temp_dir.hpp"
#include "test_client.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/core/error.hpp>
#include <orvane/net/download.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <future>
#include <thread>

using orvane::testing::file_text;

namespace orvane::net {
namespace {

using namespace std::chrono_literals;
using core::ErrorKind;
using fakes::RangeMode;
using fakes::Reply;
using testing::client_for;
using testing::RetryLog;
namespace fs = std::filesystem;

constexpr auto asset_host = "resources.download.minecraft.net";

std::string patterned(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

void write_file(fs::path const& file, std::string_view bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

class DownloadTest : public ::testing::Test {
protected:
    std::string const body = patterned(300'000);
    std::string const sha1 = core::sha1_hex(body);
    std::unique_ptr<fakes::FakeServer> server = testing::start_tls_fake({ asset_host });
    RetryLog retries;
    HttpClient client = client_for(*server, retries);
    orvane::testing::TempDir temp;
    fs::path const dest = temp.path() / "objects" / "ab" / "client.jar";
    std::string const url = fmt::format("https://{}/ab/client.jar", asset_host);

    DownloadItem item() const { return { url, dest, sha1, std::nullopt }; }

    Reply honouring_ranges() const
    {
        auto reply = Reply::ok(body);
        reply.range = RangeMode::Honour;
        return reply;
    }

    void leave_part(std::string_view bytes) const
    {
        fs::create_directories(dest.parent_path());
        write_file(part_path(dest), bytes);
    }

    std::vector<std::string> ranges_asked() const
    {
        std::vector<std::string> ranges;
        for (auto const& request : server->requests())
            ranges.push_back(request.header("range"));
        return ranges;
    }
};

TEST(PartPath, SitsBesideTheDestination)
{
    EXPECT_EQ(part_path("/data/versions/1.20/client.jar"), fs::path("/data/versions/1.20/client.jar.part"));
    EXPECT_EQ(part_path("/data/versions/"), fs::path("/data/versions/download.part"));
}

TEST_F(DownloadTest, SkipsAVerifiedFileWithoutARequest)
{
    fs::create_directories(dest.parent_path());
    write_file(dest, body);
    std::uint64_t reported = 0;
    ASSERT_TRUE(download_file(Downloader(client), item(), [&](std::uint64_t done, auto) { reported = done; }));
    EXPECT_TRUE(server->requests().empty());
    EXPECT_EQ(reported, body.size());

    // Without a digest there is nothing to trust the file by: it is fetched again.
    server->script("/ab/client.jar", { Reply::ok(body) });
    ASSERT_TRUE(download_file(Downloader(client), { url, dest, std::nullopt, std::nullopt }));
    EXPECT_EQ(server->request_count("/ab/client.jar"), 1u);
}

// The in-place check opens the file before it knows its kind: a FIFO left where an asset belongs must not hang
// the install, and a file must match every digest given.
TEST_F(DownloadTest, InPlaceCheckTrustsOnlyARegularFileMatchingEveryDigest)
{
    fs::create_directories(dest.parent_path());
    write_file(temp.path() / "body", body);
    auto const sha256 = core::file_digest_hex(temp.path() / "body", core::DigestKind::Sha256);
    ASSERT_TRUE(sha256);
    auto const fifo = dest.parent_path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto const folder = dest.parent_path() / "folder";
    fs::create_directories(folder);
    write_file(dest, body);

    struct Case {
        std::string_view name;
        DownloadItem item;
        std::optional<std::uint64_t> size;
    };
    for (auto const& [name, checked, size] : {
             Case { "both digests match", { url, dest, sha1, *sha256 }, body.size() },
             Case { "SHA-256 differs", { url, dest, sha1, std::string(64, '0') }, std::nullopt },
             Case { "no digest to trust it by", { url, dest, std::nullopt, std::nullopt }, std::nullopt },
             Case { "a FIFO", { url, fifo, sha1, std::nullopt }, std::nullopt },
             Case { "a folder", { url, folder, sha1, std::nullopt }, std::nullopt },
             Case { "nothing", { url, dest.parent_path() / "missing", sha1, std::nullopt }, std::nullopt },
         }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(verified_in_place(checked), size);
    }
}

TEST_F(DownloadTest, ResumesAPartFileWithARangeRequest)
{
    leave_part(body.substr(0, 123'456));
    server->script("/ab/client.jar", { honouring_ranges() });
    std::vector<std::uint64_t> totals;
    auto const result = download_file(Downloader(client), item(), [&](auto, std::optional<std::uint64_t> total) {
        totals.push_back(total.value_or(0));
    });
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(ranges_asked(), std::vector<std::string> { "bytes=123456-" });
    EXPECT_EQ(file_text(dest), body);
    EXPECT_FALSE(fs::exists(part_path(dest)));
    ASSERT_FALSE(totals.empty());
    EXPECT_EQ(totals.front(), body.size()); // The starting count plus what the 206 announces.
}

// Each row leaves a `.part` file and scripts the answers to a resume; the result must be the whole, verified body.
TEST_F(DownloadTest, ResumeAnswersThatDoNotFitRestartFromZero)
{
    auto wrong_start = Reply::ok(body.substr(0, 1000));
    wrong_start.status = 206;
    wrong_start.headers.emplace_back("Content-Range", fmt::format("bytes 0-999/{}", body.size()));
    struct Case {
        std::string name;
        std::vector<Reply> replies;
        std::vector<std::string> ranges;
    };
    std::vector<Case> const cases {
        // A server that ignores the range sends the whole file with 200: the part is rewritten, not appended to.
        { "ignored-range", { Reply::ok(body) }, { "bytes=5000-" } },
        { "range-not-satisfiable", { Reply::with_status(416), Reply::ok(body) }, { "bytes=5000-", "" } },
        { "range-elsewhere", { wrong_start, Reply::ok(body) }, { "bytes=5000-", "" } },
        // The range fits, but the bytes before it are another program's: the digest fails, the file starts over.
        { "foreign-bytes-resumed", { honouring_ranges() }, { "bytes=5000-", "" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dest);
        leave_part(std::string(5000, '#')); // Bytes that are not the file's: appending to them fails the digest.
        auto const path = "/" + c.name;
        server->script(path, c.replies);
        auto const before = server->requests().size();
        auto const result = download_file(Downloader(client), { fmt::format("https://{}{}", asset_host, path), dest, sha1, {} });
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(file_text(dest), body);
        auto const ranges = ranges_asked();
        EXPECT_EQ(std::vector<std::string>(ranges.begin() + static_cast<long>(before), ranges.end()), c.ranges);
    }
}

TEST_F(DownloadTest, CutBodyIsResumedOnTheNextAttempt)
{
    auto cut = honouring_ranges();
    cut.cut_after = 100'000;
    server->script("/ab/client.jar", { cut, honouring_ranges() });
    auto const result = download_file(Downloader(client), item());
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(ranges_asked(), (std::vector<std::string> { "", "bytes=100000-" }));
    EXPECT_EQ(file_text(dest), body);
}

TEST_F(DownloadTest, DigestMismatchDeletesThePartAfterOneAttempt)
{
    auto wrong = body;
    wrong[1000] ^= 1;
    server->script("/ab/client.jar", { Reply::ok(wrong) });
    auto const result = download_file(Downloader(client), item());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              core::CoreError::integrity(part_path(dest), core::DigestKind::Sha1, sha1, core::sha1_hex(wrong)));
    EXPECT_EQ(server->request_count("/ab/client.jar"), 1u);
    EXPECT_FALSE(fs::exists(part_path(dest)));
    EXPECT_FALSE(fs::exists(dest));
}

// The digest follows the bytes as they are written, so the check must still see the very last one: a body whose
// final byte changed on the wire is refused and leaves neither the file nor its `.part`. Fetched whole, it is refused
// at once; appended to a `.part` from an earlier run, whose bytes might be at fault, it is fetched once more whole.
TEST_F(DownloadTest, ACorruptLastChunkIsRefusedAndNothingIsKept)
{
    auto corrupt = body;
    corrupt.back() ^= 0x20;
    auto const corrupt_sha1 = core::sha1_hex(corrupt);
    struct Case {
        std::string name;
        std::size_t left_in_part;
        std::vector<std::string> ranges;
    };
    Case const cases[] = {
        { "whole", 0, { "" } }, // The same server would send the same bytes: not asked again.
        { "resumed", 123'456, { "bytes=123456-", "" } },
    };
    for (auto const& [name, left_in_part, ranges] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(temp.path() / "objects");
        if (left_in_part > 0)
            leave_part(body.substr(0, left_in_part));
        auto reply = Reply::ok(corrupt);
        reply.range = RangeMode::Honour;
        auto const path = "/" + name;
        server->script(path, { reply });
        auto const before = server->requests().size();
        auto const result
            = download_file(Downloader(client), { fmt::format("https://{}{}", asset_host, path), dest, sha1, {} });
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(),
                  core::CoreError::integrity(part_path(dest), core::DigestKind::Sha1, sha1, corrupt_sha1));
        auto const asked = ranges_asked();
        EXPECT_EQ(std::vector<std::string>(asked.begin() + static_cast<long>(before), asked.end()), ranges);
        EXPECT_FALSE(fs::exists(dest));
        EXPECT_FALSE(fs::exists(part_path(dest)));
    }
}

TEST_F(DownloadTest, EveryGivenDigestMustMatch)
{
    server->script("/ab/client.jar", { Reply::ok(body) });
    fs::create_directories(temp.path() / "reference");
    write_file(temp.path() / "reference" / "body", body);
    auto const sha256 = core::file_digest_hex(temp.path() / "reference" / "body", core::DigestKind::Sha256);
    ASSERT_TRUE(sha256);

    auto const wrong_sha256 = std::string(64, '0');
    auto const refused = download_file(Downloader(client), { url, dest, sha1, wrong_sha256 });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), ErrorKind::Integrity);
    EXPECT_EQ(refused.error().digest_kind(), core::DigestKind::Sha256);
    EXPECT_FALSE(fs::exists(dest));
    auto const wrong_sha512
        = download_file(Downloader(client), { url, dest, sha1, std::nullopt, std::string(128, '0') });
    ASSERT_FALSE(wrong_sha512);
    EXPECT_EQ(wrong_sha512.error().digest_kind(), core::DigestKind::Sha512);
    EXPECT_FALSE(fs::exists(dest));

    auto const accepted = download_file(Downloader(client), { url, dest, sha1, *sha256 });
    ASSERT_TRUE(accepted) << accepted.error().message();
    EXPECT_EQ(file_text(dest), body);
}

TEST_F(DownloadTest, RetriesOnlyTransientFailures)
{
    server->script("/missing", { Reply::with_status(404) });
    auto const missing_url = fmt::format("https://{}/missing", asset_host);
    auto const missing = download_file(Downloader(client), { missing_url, dest, sha1, {} });
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), core::CoreError::http_status(missing_url, 404));
    EXPECT_EQ(server->request_count("/missing"), 1u);
    EXPECT_TRUE(retries.waits().empty());

    server->script("/busy", { Reply::with_status(503) });
    auto const busy_url = fmt::format("https://{}/busy", asset_host);
    auto const busy = download_file(Downloader(client), { busy_url, dest, sha1, {} });
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error(), core::CoreError::http_status(busy_url, 503));
    EXPECT_EQ(server->request_count("/busy"), 3u);
    // 5 ms stands for 400 ms: the pauses grow by one step per attempt, the last one included.
    EXPECT_EQ(retries.waits(), (std::vector<std::chrono::milliseconds> { 5ms, 10ms, 15ms }));
}

TEST_F(DownloadTest, IdleLimitEndsAStalledBodyAndTheRetryResumes)
{
    auto stalled = honouring_ranges();
    stalled.trickle_bytes = 50'000;
    stalled.trickle_interval = 60s;
    server->script("/ab/client.jar", { stalled, honouring_ranges() });
    auto const impatient = client_for(*server, retries, {}, testing::with_short_idle_limit());
    auto const result = download_file(Downloader(impatient), item());
    ASSERT_TRUE(result) << result.error().message();
    auto const notices = retries.notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].failure, fmt::format("network error: {}: no data received for 1000 ms", url));
    EXPECT_EQ(ranges_asked(), (std::vector<std::string> { "", "bytes=50000-" }));
    EXPECT_EQ(file_text(dest), body);
}

// A few bytes now and then never trip the idle limit, but they cannot keep a transfer alive either: the window
// below the minimum rate ends it, and the retry finishes the file.
TEST_F(DownloadTest, ATrickleBelowTheMinimumRateIsStalledAndTheRetryResumes)
{
    auto trickle = honouring_ranges();
    trickle.trickle_bytes = 10;
    trickle.trickle_interval = 10ms;
    server->script("/ab/client.jar", { trickle, honouring_ranges() });
    auto const impatient = client_for(*server, retries, {}, testing::with_short_rate_window());
    auto const result = download_file(Downloader(impatient), item());
    ASSERT_TRUE(result) << result.error().message();
    auto const notices = retries.notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].failure,
              fmt::format("network error: {}: fewer than 20000 bytes per second received for 1000 ms", url));
    EXPECT_EQ(server->request_count("/ab/client.jar"), 2u);
    EXPECT_EQ(file_text(dest), body);
}

// One budget of stall time serves all attempts of a download (a trickling server held an install 183 s: a 60 s
// window per attempt, three attempts). With the budget one window long, as in production, a trickle fails after
// that window without a retry and keeps its `.part`; a trickle that drops the connection before its window ends
// leaves the retry only what is left, and no third attempt.
TEST_F(DownloadTest, StallsShareOneBudgetOverTheAttempts)
{
    auto timings = testing::with_short_rate_window();
    timings.download_stall_budget = timings.min_rate_window;
    auto const impatient = client_for(*server, retries, {}, timings);
    auto trickle = honouring_ranges();
    trickle.trickle_bytes = 10;
    trickle.trickle_interval = 10ms;
    auto const window_failure = fmt::format("{}: fewer than 20000 bytes per second received for ", url);

    server->script("/ab/client.jar", { trickle, honouring_ranges() });
    auto const stalled = download_file(Downloader(impatient), item());
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error(), core::CoreError::http(window_failure + "1000 ms"));
    EXPECT_EQ(server->request_count("/ab/client.jar"), 1u);
    EXPECT_TRUE(retries.notices().empty());
    EXPECT_GT(fs::file_size(part_path(dest)), 0u);
    EXPECT_FALSE(fs::exists(dest));

    fs::remove(part_path(dest));
    auto dropped = trickle;
    // 10 pieces, at least 90 ms below the minimum rate: far inside the window even when a loaded machine stretches
    // the fake's pauses, so the cut, not the window, ends the first attempt.
    dropped.cut_after = 100;
    server->script("/ab/client.jar", { dropped, trickle, honouring_ranges() });
    auto const before = server->request_count("/ab/client.jar");
    auto const cut_short = download_file(Downloader(impatient), item());
    ASSERT_FALSE(cut_short);
    EXPECT_EQ(server->request_count("/ab/client.jar"), before + 2);
    ASSERT_EQ(retries.notices().size(), 1u);
    auto const& text = cut_short.error().text();
    ASSERT_TRUE(text.starts_with(window_failure)) << text;
    auto const window_ms = std::stoi(text.substr(window_failure.size()));
    EXPECT_GT(window_ms, 0);
    EXPECT_LE(window_ms, 910);
}

// A body longer than the size its document publishes stops at the first byte too many and is not asked again:
// an endless answer would otherwise fill the disk.
TEST_F(DownloadTest, ABodyPastThePublishedSizeIsRefused)
{
    auto endless = Reply::ok(body);
    endless.endless = true;
    struct Case {
        std::string name;
        Reply reply;
        std::uint64_t size;
        bool refused;
    };
    Case const cases[] = {
        { "exact", Reply::ok(body), body.size(), false },
        { "announced longer", Reply::ok(body + "x"), body.size(), true },
        { "endless", endless, body.size(), true },
        { "endless, smaller size", endless, 1000, true },
    };
    for (auto const& [name, reply, size, refused] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(temp.path() / "objects");
        server->script("/ab/client.jar", { reply });
        auto const before = server->request_count("/ab/client.jar");
        auto published = item();
        published.size = size;
        auto const result = download_file(Downloader(client), published);
        EXPECT_EQ(server->request_count("/ab/client.jar"), before + 1);
        if (!refused) {
            ASSERT_TRUE(result) << result.error().message();
            EXPECT_EQ(file_text(dest), body);
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), core::CoreError::invalid_input(fmt::format(
                                      "{}: the server sent more than the {} bytes published for it", url, size)));
        EXPECT_FALSE(fs::exists(dest));
        EXPECT_FALSE(fs::exists(part_path(dest)));
    }

    // The same refusal told apart from every other failure, for callers that answer it on their own.
    auto published = item();
    published.size = body.size();
    server->script("/ab/client.jar", { endless });
    auto const refused = download_file_or_refusal(Downloader(client), published);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().refusal, DownloadRefusal::LargerThanPublished);
    EXPECT_EQ(refused.error().error.kind(), core::ErrorKind::InvalidInput);
    server->script("/ab/client.jar", { Reply::with_status(404) });
    auto const missing = download_file_or_refusal(Downloader(client), published);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().refusal, DownloadRefusal::None);
    EXPECT_EQ(missing.error().error.kind(), core::ErrorKind::HttpStatus);
}

TEST_F(DownloadTest, CancelDuringATrickleKeepsThePart)
{
    auto trickle = Reply::ok(body);
    trickle.trickle_bytes = 1000;
    trickle.trickle_interval = 20ms;
    server->script("/ab/client.jar", { trickle });
    Downloader downloader(client);
    std::promise<void> started;
    std::once_flag once;
    auto running = std::async(std::launch::async, [&] {
        return download_file(downloader, item(), [&](std::uint64_t done, auto) {
            if (done > 0)
                std::call_once(once, [&] { started.set_value(); });
        });
    });
    started.get_future().wait();
    downloader.cancel();
    auto const result = running.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::Cancelled);
    EXPECT_GT(fs::file_size(part_path(dest)), 0u);
    EXPECT_FALSE(fs::exists(dest));
}

TEST_F(DownloadTest, RefusedSourceWritesNothing)
{
    auto const checked = client.with_source_check(allow_https_hosts({ "piston-data.mojang.com" }));
    auto const result = download_file(Downloader(checked), item());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), core::CoreError::invalid_input("download source is not allowed"));
    EXPECT_TRUE(server->requests().empty());
    EXPECT_FALSE(fs::exists(temp.path() / "objects"));
}

TEST_F(DownloadTest, OneWriterPerDestination)
{
    auto slow = Reply::ok(body);
    slow.trickle_bytes = 30'000;
    slow.trickle_interval = 5ms;
    server->script("/ab/client.jar", { slow });
    Downloader const downloader(client);
    auto first = std::async(std::launch::async, [&] { return download_file(downloader, item()); });
    auto second = std::async(std::launch::async, [&] { return download_file(downloader, item()); });
    auto const a = first.get();
    auto const b = second.get();
    ASSERT_TRUE(a) << a.error().message();
    ASSERT_TRUE(b) << b.error().message();
    // The second waited for the first and then found the file verified.
    EXPECT_EQ(server->request_count("/ab/client.jar"), 1u);
    EXPECT_EQ(server->max_in_flight(), 1);
    EXPECT_EQ(file_text(dest), body);
}

TEST_F(DownloadTest, FileInTheWayOfTheFolderIsAnIoError)
{
    write_file(temp.path() / "objects", "not a folder");
    server->script("/ab/client.jar", { Reply::ok(body) });
    auto const result = download_file(Downloader(client), item());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::Io);
    EXPECT_EQ(result.error().path(), dest.parent_path());
}

} // namespace
} // namespace orvane::net
