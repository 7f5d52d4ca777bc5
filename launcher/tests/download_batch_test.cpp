/*
 * Runs the download phase against a loopback server and checks what it fetches, what it counts and
 * what it reports. The fixture plans three items and puts two on disk, so a correct phase fetches
 * just one but counts three. Some tests call the check for files in place directly or start it
 * ahead and hand it to the phase; others let the phase do its own checking. Progress comes through
 * the emitter into an event log, so the tests wait for the report they need before they look at
 * totals.
 */
#include "operations/install/download_batch.hpp"
#include "operations/install/transfer_pool.hpp"

#include "bridge/events.hpp"
#include "event_log.hpp"
#include "operations/install/check_ahead.hpp"
#include "state/cancel_flag.hpp"
#include "state_fixture.hpp"
#include "version_services.hpp"

#include <orvane/core/file_io.hpp>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stop_token>
#include <vector>

namespace {

using namespace orvane;
using namespace orvane::launcher;
using launcher::testing::Served;
namespace fs = std::filesystem;

// `items[i]` is the planned download of `objects[i]`, and the tests rely on that pairing:
// positions 0 and 2 are on disk, position 1 is missing.
class DownloadBatch : public launcher::testing::StateFixture {
protected:
    void SetUp() override
    {
        auto server = launcher::testing::start_version_services();
        ASSERT_TRUE(server) << server.error().message();
        fake = std::move(*server);
        state = build_routed_to(*fake);
        ASSERT_TRUE(state);
        for (auto const& object : objects) {
            launcher::testing::serve(*fake, object);
            auto const dest = layout().asset_objects_dir() / object.sha1();
            // The target file is named by the content hash, and the size is the published one that
            // the totals are built from.
            items.push_back({ { object.url(), dest, object.sha1(), std::nullopt, std::nullopt }, object.body.size(),
                              "asset " + object.body });
        }
        // The first and last are in place; the middle one is not.
        ASSERT_TRUE(core::create_folders(layout().asset_objects_dir()));
        // The bytes written are the same ones the hash and size were taken from, so a check
        // accepts these files.
        ASSERT_TRUE(core::write_file_bytes(items[0].item.dest, objects[0].body));
        ASSERT_TRUE(core::write_file_bytes(items[2].item.dest, objects[2].body));
    }

    // Each call makes an independent flag, so stopping one piece of work leaves the others
    // running. A default `stop_token` can never be stopped, which leaves `request()` as the only
    // trigger.
    CancelFlag stop_flag() const { return std::make_shared<StopRequest>(std::stop_token {}); }

    std::unique_ptr<fakes::FakeServer> fake;
    std::shared_ptr<AppState> state;
    std::vector<Served> const objects { { "resources.download.minecraft.net", "/a", "alpha" },
                                        { "resources.download.minecraft.net", "/b", "bravo two" },
                                        { "resources.download.minecraft.net", "/c", "charlie three" } };
    // A test may change its own copy before the phase starts, as the one without a published size
    // does.
    std::vector<minecraft::PlannedDownload> items;
    launcher::testing::EventLog sink;
    EventEmitter events { sink };
};

// Covers both results of the check: a full answer for each item, and a stopped check that still
// succeeds but has looked at nothing.
TEST_F(DownloadBatch, ACheckTellsEachItemAndAStoppedOneLeavesTheRestUnchecked)
{
    auto const checked = check_items_in_place(*state, items, stop_flag());
    ASSERT_TRUE(checked) << checked.error().message();
    // The middle item is missing, so the counts cover the other two: 2 files and 5 + 13 = 18
    // bytes.
    EXPECT_EQ(checked->items, (std::vector { ItemCheck::InPlace, ItemCheck::Missing, ItemCheck::InPlace }));
    EXPECT_EQ(checked->files, 2u);
    EXPECT_EQ(checked->bytes, objects[0].body.size() + objects[2].body.size());

    // Requested before the check begins, so no item is reached. They must come back as Unchecked,
    // because Missing would claim that the disk had been looked at.
    auto const stop = stop_flag();
    stop->request();
    auto const stopped = check_items_in_place(*state, items, stop);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->items, std::vector<ItemCheck>(3, ItemCheck::Unchecked));
    EXPECT_EQ(stopped->files, 0u);
}

// A check ahead stopped before it reached the items leaves them to the phase, which checks them itself.
TEST_F(DownloadBatch, APhaseTakingOverAStoppedCheckChecksTheRestAndFetchesOnlyWhatIsMissing)
{
    // The check and the phase read the same list, so a position means the same item to both.
    auto const shared_items = std::make_shared<std::vector<minecraft::PlannedDownload> const>(items);
    // Only the check gets the stopped flag. The phase and the pool share a second one that is
    // never requested, so they run to the end.
    auto const stopped = stop_flag();
    stopped->request();
    CheckAhead ahead(*state, shared_items, stopped);
    auto const stop = stop_flag();
    TransferPool pool(*state, events, stop);
    auto const done = run_download_phase(*state, events, pool, "1.21", "assets", *shared_items, stop, ahead);
    ASSERT_TRUE(done) << done.error().message();
    // Counts the two files already in place as well as the one fetched.
    EXPECT_EQ(*done, 3u);
    // The sum is zero only if neither file in place was requested.
    EXPECT_EQ(fake->request_count("/a") + fake->request_count("/c"), 0u);
    EXPECT_EQ(fake->request_count("/b"), 1u);
    EXPECT_EQ(core::read_file_bytes(items[1].item.dest), objects[1].body);

    // Reports are delivered apart from the phase's return, so the last one may still be on its way
    // here. The emptiness test must come first, since `back()` on an empty vector is undefined.
    auto const progress = sink.wait_for(events::install_progress, [](auto const& reports) {
        return !reports.empty() && reports.back().files_done == 3;
    });
    // 5 + 9 + 13 = 27 bytes, the files in place included.
    std::uint64_t bytes = 0;
    for (auto const& object : objects)
        bytes += object.body.size();
    EXPECT_EQ(progress.back().bytes_done, bytes);
    EXPECT_EQ(progress.back().bytes_total, bytes);
}

// The asset phase takes over a check begun during the version phase: what the check found before the phase showed
// itself and what it finds after must each be counted once, or the progress runs past the phase's total.
TEST_F(DownloadBatch, APhaseTakingOverACheckAheadCountsEachItemOnceAndFetchesOnlyWhatIsMissing)
{
    auto const shared_items = std::make_shared<std::vector<minecraft::PlannedDownload> const>(items);
    // This check is not stopped, so it may be anywhere between start and finish when the phase
    // takes over. The assertions hold for every such timing.
    CheckAhead ahead(*state, shared_items, stop_flag());
    TransferPool pool(*state, events, stop_flag());
    auto const done = run_download_phase(*state, events, pool, "1.21", "assets", *shared_items, stop_flag(), ahead);
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(*done, 3u);
    EXPECT_EQ(fake->request_count("/a") + fake->request_count("/c"), 0u);
    EXPECT_EQ(fake->request_count("/b"), 1u);

    std::uint64_t bytes = 0;
    for (auto const& object : objects)
        bytes += object.body.size();
    auto const progress = sink.wait_for(events::install_progress, [](auto const& reports) {
        return !reports.empty() && reports.back().files_done == 3;
    });
    // Looks at every report, not just the last. Counting the two files in place twice would give 5
    // files and 27 + 18 = 45 bytes, above both limits.
    for (auto const& report : progress) {
        EXPECT_LE(report.files_done, 3u);
        EXPECT_LE(report.bytes_done, bytes);
    }
    EXPECT_EQ(progress.back().bytes_done, bytes);
}

// A transfer the server holds sends nothing more, so a report the throttle held back for following the one before
// too closely must still be sent: else the bar stays short of what has arrived for as long as the hold lasts.
TEST_F(DownloadBatch, AReportHeldBackJustBeforeATransferStallsIsSentWhenItsWindowCloses)
{
    // Settings are changed on a copy and then replaced as a whole. This happens before the pool is
    // made, so the pool starts out with the new limit.
    auto settings = state->settings.copy();
    settings.download_concurrency = 1; // The small item ends before the large one starts.
    state->settings.replace(std::move(settings));
    Served const small { "resources.download.minecraft.net", "/small", std::string(1024, 's') };
    Served const large { "resources.download.minecraft.net", "/large", std::string(640 * 1024, 'l') };
    auto small_reply = fakes::Reply::ok(small.body);
    // Held from the start, so the test decides when the small item may finish.
    small_reply.hold_after = 0;
    fake->script(small.path, { small_reply });
    auto large_reply = fakes::Reply::ok(large.body);
    large_reply.hold_after = 300'000; // Past the first report of its bytes, which follows the small item's report.
    fake->script(large.path, { large_reply });
    std::vector<minecraft::PlannedDownload> held;
    // The small item is listed first, and with one transfer at a time the large one waits for it.
    for (auto const* file : { &small, &large })
        held.push_back({ { file->url(), layout().asset_objects_dir() / file->sha1(), file->sha1(), std::nullopt,
                           std::nullopt },
                         file->body.size(), "asset" });

    auto const stop = stop_flag();
    TransferPool pool(*state, events, stop);
    // The phase does not return while a transfer is held, so it runs on its own thread and this
    // one releases the holds. It uses the locals by reference; the future is declared after them,
    // and its destructor waits for the thread before they go.
    auto phase = std::async(std::launch::async,
                            [&] { return run_download_phase(*state, events, pool, "1.21", "assets", held, stop); });
    // Each hold is awaited before it is released, so the test knows exactly which transfer is
    // stalled.
    fake->wait_for_holds(small.path);
    fake->release_holds();
    fake->wait_for_holds(large.path);
    // Asks for at least 1,024 + 262,144 bytes with one file done, while the large transfer stands
    // still at 300,000 of its 655,360 bytes. No further data can prompt this report, so it has to
    // be sent without any.
    sink.wait_for(events::install_progress, [&](auto const& reports) {
        return !reports.empty() && reports.back().files_done == 1
            && reports.back().bytes_done > small.body.size() + 262'143;
    });
    // Comes after the wait, since new bytes would bring new reports and hide a missing one.
    // Without it `phase.get()` would not return.
    fake->release_holds();
    auto const done = phase.get();
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(*done, 2u);
}

// Adding up only the known sizes would give 5 + 13 = 18, less than the 27 bytes done at the end.
TEST_F(DownloadBatch, AnItemWithoutAPublishedSizeLeavesTheTotalUnknownRatherThanShortOfTheBytesDone)
{
    items[1].size.reset();
    auto const stop = stop_flag();
    TransferPool pool(*state, events, stop);
    // Called without a check ahead, so the phase finds out by itself which files are in place.
    auto const done = run_download_phase(*state, events, pool, "1.21", "libraries", items, stop);
    ASSERT_TRUE(done) << done.error().message();
    std::uint64_t bytes = 0;
    for (auto const& object : objects)
        bytes += object.body.size();
    auto const progress = sink.wait_for(events::install_progress, [](auto const& reports) {
        return !reports.empty() && reports.back().files_done == 3;
    });
    EXPECT_EQ(progress.back().bytes_done, bytes);
    // The event shows an unknown total as 0, while the stored row below leaves it empty.
    EXPECT_EQ(progress.back().bytes_total, 0u);
    // The limit is well above the one row expected, so an extra row would be noticed.
    auto const rows = state->db.recent_download_tasks(10);
    ASSERT_TRUE(rows && rows->size() == 1);
    EXPECT_EQ(rows->front().bytes_done, bytes);
    EXPECT_EQ(rows->front().bytes_total, std::nullopt);
}

} // namespace
