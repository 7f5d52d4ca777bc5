/*
 * Tests instances together with the mods that belong to them, and the replacement of a version
 * row. Helpers build complete rows, which lets a test compare a whole row after storing and
 * reading it. The tests cover list order, upserts, play time, deletion and the all-or-nothing
 * save; raw SQL plants damaged values to show which are read as empty or zero and which fail the
 * read.
 */
#include "db_fixture.hpp"

#include <gmock/gmock.h>

using namespace orvane;
using namespace orvane::db;
using namespace orvane::db::testing;

namespace {

InstanceRow instance(std::string id, std::string created_at, std::optional<std::string> last_played_at = {})
{
    InstanceRow row;
    // Copied, not moved, because the name and the folder below are built from id as well.
    row.id = id;
    row.name = "Instance " + id;
    row.mc_version = "1.21.1";
    row.loader = "fabric";
    row.loader_version = "0.16.0";
    row.dir = "/data/instances/" + id;
    row.memory_mb = 4096;
    // The quotes inside the second argument check that the stored JSON is escaped and read back
    // unchanged.
    row.jvm_args = { "-XX:+UseG1GC", "-Dtext=\"quoted\"" };
    row.created_at = std::move(created_at);
    // Has to follow the line above, as it copies the time from the row and not from the parameter,
    // which has been moved from.
    row.updated_at = row.created_at;
    row.last_played_at = std::move(last_played_at);
    return row;
}

ModRow mod(std::string id, std::string instance_id)
{
    ModRow row;
    row.id = std::move(id);
    row.instance_id = std::move(instance_id);
    // Uses row.id because the parameter id is already moved from.
    row.filename = row.id + ".jar";
    row.kind = "mod";
    row.source = "modrinth";
    row.installed_at = "2025-03-01T10:00:00Z";
    return row;
}

std::vector<std::string> ids(std::vector<InstanceRow> const& rows)
{
    std::vector<std::string> out;
    for (auto const& row : rows)
        out.push_back(row.id);
    return out;
}

} // namespace

using Instances = DatabaseTest;

TEST_F(Instances, ListsPlayedMostRecentFirstThenNewest)
{
    ASSERT_TRUE(db().upsert_instance(instance("A", "2025-03-01T08:00:00Z", "2025-03-01T10:00:00Z")));
    ASSERT_TRUE(db().upsert_instance(instance("B", "2025-03-01T08:00:00Z", "2025-03-01T12:00:00Z")));
    ASSERT_TRUE(db().upsert_instance(instance("C", "2025-03-01T09:00:00Z")));
    ASSERT_TRUE(db().upsert_instance(instance("D", "2025-03-01T11:00:00Z")));
    // Made in the same second as D, and after it: the newer of the two.
    ASSERT_TRUE(db().upsert_instance(instance("E", "2025-03-01T11:00:00Z")));
    auto const rows = db().list_instances();
    ASSERT_TRUE(rows);
    // Played instances come first by last play, B at 12:00 before A at 10:00. The others follow by
    // creation: E and D at 11:00, then C at 09:00. D was made after A was last played and still
    // comes behind it, so the two times are not merged into one order.
    EXPECT_EQ(ids(*rows), (std::vector<std::string> { "B", "A", "E", "D", "C" }));
    EXPECT_EQ(rows->front(), instance("B", "2025-03-01T08:00:00Z", "2025-03-01T12:00:00Z"));
}

TEST_F(Instances, UpsertKeepsTheFirstCreationTime)
{
    ASSERT_TRUE(db().upsert_instance(instance("A", "2025-01-01T00:00:00Z")));
    auto changed = instance("A", "2030-01-01T00:00:00Z");
    changed.name = "Renamed";
    changed.updated_at = "2025-02-02T00:00:00Z";
    changed.jvm_args = {};
    ASSERT_TRUE(db().upsert_instance(changed));

    auto const stored = db().get_instance("A");
    ASSERT_TRUE(stored);
    // The only field in which the stored row may differ from the one passed to the second upsert.
    changed.created_at = "2025-01-01T00:00:00Z";
    EXPECT_EQ(*stored, changed);
    // An empty list is stored as an empty JSON array, not as NULL or empty text.
    EXPECT_EQ(query_raw(file(), "SELECT jvm_args FROM instances"), "[]");
}

TEST_F(Instances, DamagedStoredValuesReadAsNothing)
{
    struct Case {
        std::string_view jvm_args;
        std::vector<std::string> read;
    };
    // Arguments are read only if the whole text is a JSON array of strings. An object, a number in
    // the array or text after the closing bracket makes the list empty, but the instance itself
    // still loads.
    Case const cases[] = {
        { "not json", {} },
        { R"({"a":"b"})", {} },
        { R"([1])", {} },
        { R"(["-Xss4m"] x)", {} },
        { R"(["-Xss4m"])", { "-Xss4m" } },
    };
    ASSERT_TRUE(db().upsert_instance(instance("A", "t")));
    for (auto const& [jvm_args, read] : cases) {
        SCOPED_TRACE(jvm_args);
        // The case text is pasted between single quotes, so it must not contain one. The negative
        // numbers belong to unsigned fields and have to read as 0, not wrap round to huge values.
        raw("UPDATE instances SET jvm_args = '" + std::string(jvm_args) + "', playtime_seconds = -5, memory_mb = -1");
        auto const stored = db().get_instance("A");
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->jvm_args, read);
        EXPECT_EQ(stored->playtime_seconds, 0u);
        EXPECT_EQ(stored->memory_mb, 0u);
    }
}

TEST_F(Instances, ARowOfTheWrongStorageClassFailsTheWholeList)
{
    ASSERT_TRUE(db().upsert_instance(instance("A", "2025-03-01T09:00:00Z")));
    ASSERT_TRUE(db().upsert_instance(instance("B", "2025-03-01T08:00:00Z")));
    // With no play times the newest creation comes first, so C, damaged below, is last. Two good
    // rows ahead of it do not turn the failure into a shorter list.
    ASSERT_TRUE(db().upsert_instance(instance("C", "2025-03-01T07:00:00Z")));
    // NOT NULL keeps NULL out of the required columns, but a blob still gets in; it is read as no text either.
    raw("UPDATE instances SET name = x'41' WHERE id = 'C'");
    auto const rows = db().list_instances();
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().kind(), core::ErrorKind::Database);
    EXPECT_THAT(rows.error().message(), ::testing::HasSubstr("column 1"));
}

TEST_F(Instances, PlaySessionsAddUp)
{
    ASSERT_TRUE(db().upsert_instance(instance("A", "t")));
    ASSERT_TRUE(db().mark_instance_played("A", "2025-03-01T10:00:00Z", 60));
    ASSERT_TRUE(db().mark_instance_played("A", "2025-03-01T11:00:00Z", 90));
    // A play session for an unknown instance is accepted without effect.
    ASSERT_TRUE(db().mark_instance_played("missing", "2025-03-01T11:00:00Z", 90));
    auto const stored = db().get_instance("A");
    ASSERT_TRUE(stored);
    // Seconds are added, 60 + 90 = 150, while the last play and update times are replaced by those
    // of the later session.
    EXPECT_EQ(stored->playtime_seconds, 150u);
    EXPECT_EQ(stored->last_played_at, "2025-03-01T11:00:00Z");
    EXPECT_EQ(stored->updated_at, "2025-03-01T11:00:00Z");
}

TEST_F(Instances, MissingIdsAreNotFound)
{
    ASSERT_TRUE(db().upsert_instance(instance("A", "t")));
    ASSERT_TRUE(db().upsert_mod(mod("m1", "A")));
    ASSERT_TRUE(db().delete_instance_durably("A"));
    // Deleting the instance took its mod along, and listing the mods of a missing instance gives
    // an empty list, not an error.
    EXPECT_EQ(db().list_mods("A"), std::vector<ModRow> {});
    EXPECT_EQ(db().delete_instance_durably("A").error(), core::CoreError::not_found("instance A"));
    EXPECT_EQ(db().get_instance("A").error(), core::CoreError::not_found("instance A"));
}

TEST_F(Instances, SaveWithModsStoresAllOrNothing)
{
    ASSERT_TRUE(db().save_instance_with_mods(instance("A", "t"), { mod("m1", "A"), mod("m2", "A") }));
    EXPECT_EQ(db().list_mods("A")->size(), 2u);

    // B and m3 are valid by themselves; m4 names an instance that does not exist and fails the
    // whole save. Neither B nor m3 may remain afterwards.
    auto const failed = db().save_instance_with_mods(instance("B", "t"), { mod("m3", "B"), mod("m4", "nowhere") });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), core::ErrorKind::Database);
    EXPECT_EQ(db().get_instance("B").error().kind(), core::ErrorKind::NotFound);
    EXPECT_EQ(db().list_mods("B"), std::vector<ModRow> {});
    // The connection left the failed transaction: later writes still work.
    EXPECT_TRUE(db().upsert_instance(instance("C", "t")));
}

TEST_F(Instances, VersionReinstallReplacesTheRow)
{
    VersionRow version { "fabric-1.21.1", "1.21.1", "release", "fabric", "0.16.0", 21, "t1", "abc", std::nullopt };
    ASSERT_TRUE(db().upsert_version(version));
    version.installed_at = "t2";
    // Goes from 21 to no value, to show that a reinstall clears an optional column instead of
    // keeping the old number.
    version.java_major = std::nullopt;
    version.verified_at = "t2";
    ASSERT_TRUE(db().upsert_version(version));
    // Joins the checks into one text: row count 1, installed at t2, "-" for the cleared Java
    // version, verified at t2. IFNULL is needed because joining a NULL with || would make the
    // whole result NULL.
    EXPECT_EQ(
        query_raw(file(), "SELECT COUNT(*) || installed_at || IFNULL(java_major, '-') || verified_at FROM versions"),
        "1t2-t2");
}
