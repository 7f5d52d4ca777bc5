/*
 * Checks that each update request gets one lasting outcome, that the history comes back newest
 * first within its limit, and that a row without a from-version serializes as null. Tests write
 * rows through db() or raw SQL and read them back with recent_update_history. They count on an
 * empty table at the start: one expects no entries, another expects id 1.
 */
#include "db_fixture.hpp"

using namespace orvane;
using namespace orvane::db;
using namespace orvane::db::testing;

using UpdateHistory = DatabaseTest;

TEST_F(UpdateHistory, EachRequestIsDecidedOnce)
{
    auto const installed = db().insert_update_request("2025-03-01T10:00:00Z", "1.3.2", "1.4.0", "stable");
    auto const not_seen = db().insert_update_request("2025-03-01T10:01:00Z", "1.3.2", "1.5.0", "experimental");
    auto const failed = db().insert_update_request("2025-03-01T10:02:00Z", "1.3.2", "1.4.0", "stable");
    ASSERT_TRUE(installed && not_seen && failed);
    // Aims at 1.4.0 like `installed`, so only the outcome set here keeps the reconcile below from
    // counting it as installed.
    ASSERT_TRUE(db().mark_update_installer_failed(*failed));
    ASSERT_TRUE(db().mark_update_installer_failed(9999)); // No such row: nothing happens.

    ASSERT_TRUE(db().reconcile_update_history("1.4.0"));
    // 1.5.0 is the target of `not_seen`, so this call would turn it into "installed" if decided
    // rows could change.
    ASSERT_TRUE(db().reconcile_update_history("1.5.0")); // A later start decides nothing again.

    auto const history = db().recent_update_history(10);
    ASSERT_TRUE(history);
    ASSERT_EQ(history->size(), 3u);
    EXPECT_EQ((*history)[0], (UpdateHistoryEntry { *failed, "2025-03-01T10:02:00Z", "1.3.2", "1.4.0", "stable",
                                                   "installer_failed" }));
    EXPECT_EQ((*history)[1].outcome, "not_observed");
    EXPECT_EQ((*history)[2].outcome, "installed");
}

TEST_F(UpdateHistory, RecentIsNewestFirstAndLimited)
{
    EXPECT_EQ(db().recent_update_history(10), std::vector<UpdateHistoryEntry> {});
    // Every row has the same time, so the time alone cannot give the order. Of 1.0.0 to 1.0.11,
    // the limit of 10 drops 1.0.0 and 1.0.1.
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(db().insert_update_request("t", "1.0.0", "1.0." + std::to_string(i), "stable"));
    auto const history = db().recent_update_history(10);
    ASSERT_TRUE(history);
    ASSERT_EQ(history->size(), 10u);
    EXPECT_EQ(history->front().to_version, "1.0.11");
    EXPECT_EQ(history->back().to_version, "1.0.2");
}

TEST_F(UpdateHistory, JsonFormCarriesAMissingFromVersionAsNull)
{
    raw("INSERT INTO update_history (at, to_version, channel, outcome) VALUES ('t', '2.0.0', 'stable', 'installed')");
    auto const history = db().recent_update_history(1);
    ASSERT_TRUE(history);
    ASSERT_EQ(history->size(), 1u);
    EXPECT_EQ(json::to_json(history->front()),
              R"({"id":1,"at":"t","fromVersion":null,"toVersion":"2.0.0","channel":"stable","outcome":"installed"})");
}
