/*
 * Tests the stored download tasks: what a repeated upsert may change, the order of recent tasks,
 * which tasks pruning may remove, and how odd stored values are read. Tasks are built by one
 * helper and given times by another, so that each test varies only what it checks. Raw SQL plants
 * values that the typed calls do not produce and reads back what remains in the table.
 */
#include "db_fixture.hpp"

#include <fmt/format.h>

using namespace orvane;
using namespace orvane::db;
using namespace orvane::db::testing;

namespace {

// Leaves the total size, the expected hash and the error unset; the JSON test below depends on
// these three being null.
DownloadTask task(std::string id, DownloadStatus status, std::string created_at, std::string updated_at)
{
    DownloadTask row;
    row.id = std::move(id);
    row.kind = "version";
    row.label = "Minecraft 1.21.1";
    row.url = "https://piston-data.mojang.com/v1/objects/abc/client.jar";
    row.dest = "/data/minecraft/versions/1.21.1/1.21.1.jar";
    row.bytes_done = 10;
    row.status = status;
    row.created_at = std::move(created_at);
    row.updated_at = std::move(updated_at);
    return row;
}

// Zero-padded, so that text order is time order. stamp(1100) is 00:18:20 on the fixed day; keep
// second below 86400 or the hour passes 23.
std::string stamp(int second)
{
    return fmt::format("2025-03-01T{:02}:{:02}:{:02}Z", second / 3600, second / 60 % 60, second % 60);
}

} // namespace

using DownloadTasks = DatabaseTest;

TEST_F(DownloadTasks, UpsertKeepsWhatTheFirstInsertFixed)
{
    ASSERT_TRUE(db().upsert_download_task(task("t", DownloadStatus::Queued, "c1", "u1")));
    auto second = task("t", DownloadStatus::Failed, "c2", "u2");
    second.kind = "server";
    second.label = "Other";
    second.bytes_total = 1000;
    second.error = "HTTP 404";
    ASSERT_TRUE(db().upsert_download_task(second));

    auto const rows = db().recent_download_tasks(10);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    // Kind, label and creation time stay from the first insert, while status, total size, error
    // and update time follow the second.
    auto expected = second;
    expected.kind = "version";
    expected.label = "Minecraft 1.21.1";
    expected.created_at = "c1";
    EXPECT_EQ(rows->front(), expected);
}

TEST_F(DownloadTasks, RecentIsNewestCreatedFirst)
{
    // i / 2 gives t248 and t249 the same second, 124, so only the order of insertion can separate
    // them.
    for (int i = 0; i < 250; ++i)
        ASSERT_TRUE(db().upsert_download_task(task(fmt::format("t{}", i), DownloadStatus::Done, stamp(i / 2), "u")));
    EXPECT_EQ(db().recent_download_tasks(0)->size(), 0u);
    auto const rows = db().recent_download_tasks(100);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 100u);
    // Two tasks share each second: the one inserted later comes first.
    EXPECT_EQ(rows->at(0).id, "t249");
    EXPECT_EQ(rows->at(1).id, "t248");
    EXPECT_EQ(rows->at(99).id, "t150");
}

TEST_F(DownloadTasks, PruneKeepsActiveAndNewestFinished)
{
    // The active tasks get older update times than any finished one, 0 to 149 against 1000 and up.
    // A prune that went by age alone would remove them first.
    for (int i = 0; i < 150; ++i)
        ASSERT_TRUE(db().upsert_download_task(task(fmt::format("r{}", i), DownloadStatus::Running, "c", stamp(i))));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(db().upsert_download_task(task(fmt::format("q{}", i), DownloadStatus::Queued, "c", stamp(i))));
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(db().upsert_download_task(task(fmt::format("d{}", i), DownloadStatus::Done, "c", stamp(1000 + i))));

    // Of 300 finished tasks the newest 200 stay, so d0 to d99 go and the oldest left is d100, at
    // stamp(1100). The 150 running and 5 queued tasks are not counted against the limit.
    EXPECT_EQ(db().prune_download_tasks(200), 100u);
    EXPECT_EQ(query_raw(file(), "SELECT MIN(updated_at) FROM download_tasks WHERE status = 'done'"), stamp(1100));
    EXPECT_EQ(db().active_download_tasks()->size(), 155u);
    EXPECT_EQ(db().prune_download_tasks(0), 200u);
    EXPECT_EQ(query_raw(file(), "SELECT COUNT(*) FROM download_tasks"), "155");
}

TEST_F(DownloadTasks, UnknownStatusReadsAsQueuedButCountsAsNeither)
{
    ASSERT_TRUE(db().upsert_download_task(task("odd", DownloadStatus::Done, "c", "u")));
    // Negative sizes read as 0, and a total of -1 is a known 0 rather than an unset one.
    raw("UPDATE download_tasks SET status = 'paused', bytes_done = -3, bytes_total = -1");
    auto const rows = db().recent_download_tasks(1);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->front().status, DownloadStatus::Queued);
    EXPECT_EQ(rows->front().bytes_done, 0u);
    EXPECT_EQ(rows->front().bytes_total, 0u);
    // The row is shown as queued, yet it is neither listed as active nor pruned as finished.
    EXPECT_EQ(db().active_download_tasks()->size(), 0u);
    EXPECT_EQ(db().prune_download_tasks(0), 0u);
}

TEST_F(DownloadTasks, JsonFormCarriesUnknownSizeAsNull)
{
    auto row = task("t", DownloadStatus::Running, "c", "u");
    // Compared as one exact string, so the names and the order of the keys count, and unset values
    // must appear as null instead of being left out.
    EXPECT_EQ(json::to_json(row),
              R"({"id":"t","kind":"version","label":"Minecraft 1.21.1",)"
              R"("url":"https://piston-data.mojang.com/v1/objects/abc/client.jar",)"
              R"("dest":"/data/minecraft/versions/1.21.1/1.21.1.jar","expectedSha1":null,"bytesTotal":null,)"
              R"("bytesDone":10,"status":"running","error":null,"createdAt":"c","updatedAt":"u"})");
}
