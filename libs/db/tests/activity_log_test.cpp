/*
 * Tests the activity log through the public database calls: order of reading, time stamps,
 * pruning, a failed write and parallel writers. Rows go in through insert_activity where the test
 * picks the time, through log_activity where the database does, and through raw SQL where
 * thousands are needed. Expected ids count from 1 because every test starts with a fresh database.
 */
#include "db_fixture.hpp"
#include "log_capture.hpp"

#include <orvane/core/time.hpp>

#include <atomic>
#include <chrono>
#include <thread>

using namespace orvane;
using namespace orvane::db;
using namespace orvane::db::testing;

using ActivityLog = DatabaseTest;

TEST_F(ActivityLog, RecentIsByInsertionNotByTime)
{
    EXPECT_EQ(db().recent_activity(10), std::vector<ActivityEntry> {});
    db().insert_activity("2025-03-01T10:00:00Z", "info", "install", "installed 1.21.1 (3 files)", "42 bytes");
    db().insert_activity("2025-03-01T09:00:00Z", "warn", "launch", "game exited (5s, code 1)", std::nullopt);
    db().insert_activity("2025-03-01T09:00:00Z", "error", "install", "fabric installer for x failed", std::nullopt);

    EXPECT_EQ(db().recent_activity(0)->size(), 0u);
    auto const entries = db().recent_activity(2);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    // The third row has an earlier time than the first and the same time as the second, yet it
    // leads. Sorting by time would have put id 1 in front.
    EXPECT_EQ(entries->at(0).id, 3);
    ActivityEntry const second { 2, "2025-03-01T09:00:00Z", "warn", "launch", "game exited (5s, code 1)", {} };
    EXPECT_EQ(entries->at(1), second);
    EXPECT_EQ(json::to_json(entries->at(1)),
              R"j({"id":2,"at":"2025-03-01T09:00:00Z","level":"warn","source":"launch",)j"
              R"j("message":"game exited (5s, code 1)","details":null})j");
}

TEST_F(ActivityLog, LogActivityStampsTheCurrentTime)
{
    // The second the call began in, and the instant it ended: the row's time lies between, at any hour of any year.
    auto const before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    db().log_activity("info", "server", "started S on port 25565", std::nullopt);
    auto const after = std::chrono::system_clock::now();
    auto const entries = db().recent_activity(1);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    auto const& at = entries->front().at;
    // RFC 3339 in whole seconds with Z, and now rather than some fixed time.
    ASSERT_EQ(at.size(), 20u) << at;
    EXPECT_EQ(at.back(), 'Z');
    auto const stamped = core::parse_rfc3339(at);
    ASSERT_TRUE(stamped) << at;
    // The stamp has no fraction, which is why the lower bound is floored: a call at 10:00:00.7 is
    // stamped 10:00:00 and would otherwise seem to precede its own start.
    EXPECT_GE(*stamped, before) << at;
    EXPECT_LE(*stamped, after) << at;
}

TEST_F(ActivityLog, PruneKeepsTheNewestAndIdsNeverComeBack)
{
    // One recursive statement plants ids 1 to 20005, far quicker than as many separate calls.
    raw("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20005) "
        "INSERT INTO activity_log (at, level, source, message) SELECT 't', 'info', 'mods', 'm' || i FROM n");
    // Keeping 20000 of 20005 rows removes ids 1 to 5, so the smallest id left is 6. A second prune
    // finds nothing above the limit.
    EXPECT_EQ(db().prune_activity_log(20000), 5u);
    EXPECT_EQ(query_raw(file(), "SELECT MIN(id) FROM activity_log"), "6");
    EXPECT_EQ(db().prune_activity_log(20000), 0u);
    EXPECT_EQ(db().prune_activity_log(0), 20000u);

    db().log_activity("info", "ai", "answered a question", "model: m · conversation: c");
    auto const entries = db().recent_activity(5);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    // The table was empty before this insert, and a plain SQLite rowid would have started again at
    // 1. The numbering goes on after 20005 instead.
    EXPECT_EQ(entries->front().id, 20006);
    EXPECT_EQ(entries->front().details, "model: m · conversation: c");
}

// Every caller goes on after an activity row it could not write: the failure is logged, and the connection (and
// its lock) serve the next call.
TEST_F(ActivityLog, AnUnwritableRowIsLoggedAndTheDatabaseGoesOn)
{
    raw("DROP TABLE activity_log");
    // Must exist before the call under test, since it returns only what is logged after its
    // construction.
    LogCapture log;
    db().log_activity("info", "server", "started S on port 25565", std::nullopt);
    EXPECT_NE(log.text().find("an activity row was not written"), std::string::npos) << log.text();
    // Reading hands the error to its caller, whereas log_activity only logs it.
    EXPECT_FALSE(db().recent_activity(1));
    EXPECT_TRUE(db().schema_version());
}

// The connection is opened without the engine's own mutex: only the database lock keeps these writers apart.
TEST_F(ActivityLog, ConcurrentWritersAreSerialised)
{
    constexpr int writers = 4;
    constexpr int entries_each = 200;
    std::vector<std::thread> threads;
    // Atomic because all the writer threads may increment it; it is checked after they have
    // joined.
    std::atomic<int> failures = 0;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < entries_each; ++i) {
                db().log_activity("info", "mods", "writer " + std::to_string(w), std::nullopt);
                if (!db().recent_activity(1))
                    ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    // Asks for 801 rows where 800 are expected, so that a surplus row would show up in the size.
    auto const entries = db().recent_activity(writers * entries_each + 1);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), std::size_t { writers * entries_each });
    // Newest first, 800 rows that run from id 800 down to id 1 leave no room for a gap: no write
    // was lost.
    EXPECT_EQ(entries->front().id, writers * entries_each);
    EXPECT_EQ(entries->back().id, 1);
}
