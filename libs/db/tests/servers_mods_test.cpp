/*
 * Writes server and mod rows through the fixture's db(), reads them back and compares them with
 * rows made by two small builders, so comparing a whole row also covers fields a test never names.
 * Raw SQL plants values the typed rows cannot hold, such as a port of 70000. The mod tests need
 * two instances in place first, because a mod belongs to one. One test stands apart: it opens its
 * own database under a file layer that reports syncs, to tell durable deletes from an ordinary
 * save.
 */
#include "db_fixture.hpp"
#include "sync_log_vfs.hpp"

#include <functional>
#include <vector>

using namespace orvane;
using namespace orvane::db;
using namespace orvane::db::testing;

namespace {

ServerRow server(std::string id, std::string name)
{
    ServerRow row;
    row.id = std::move(id);
    row.name = std::move(name);
    row.software = "paper";
    row.mc_version = "1.21.1";
    row.build = "120";
    // Built from row.id because id has already been moved from; "s" gives "/data/servers/s".
    row.dir = "/data/servers/" + row.id;
    row.port = 25566;
    row.memory_mb = 2048;
    row.jvm_args = { "-Xss1m" };
    row.auto_restart = true;
    row.created_at = "2025-03-01T10:00:00Z";
    return row;
}

// The row belongs to "inst", one of the two instances the Mods fixture inserts; in a database
// without that instance the upsert would fail on the foreign key.
ModRow mod(std::string id, std::string kind, std::string filename)
{
    ModRow row;
    row.id = std::move(id);
    row.instance_id = "inst";
    row.filename = std::move(filename);
    row.kind = std::move(kind);
    row.source = "local";
    row.installed_at = "2025-03-01T10:00:00Z";
    return row;
}

} // namespace

using Servers = DatabaseTest;

TEST_F(Servers, ListedByNameWithoutCase)
{
    // Saved in an order other than the expected one, so a listing in insertion order would fail.
    for (auto const* name : { "beta", "Alpha", "alpha2" })
        ASSERT_TRUE(db().save_server(server(std::string("id-") + name, name)));
    auto const rows = db().list_servers();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ(rows->at(0), server("id-Alpha", "Alpha"));
    EXPECT_EQ(rows->at(1).name, "alpha2");
    EXPECT_EQ(rows->at(2).name, "beta");
}

// A port outside 0 to 65535 is read as the nearest bound instead of wrapping: 70000 would wrap to
// 4464, but must read as 65535. A stored flag of 2 reads as true.
TEST_F(Servers, StoredNumbersAreClampedOnRead)
{
    struct Case {
        std::string_view port;
        std::string_view auto_restart;
        std::uint16_t read_port;
        bool read_auto_restart;
    };
    Case const cases[] = {
        { "70000", "2", 65535, true },
        { "-5", "0", 0, false },
        { "25565", "1", 25565, true },
    };
    ASSERT_TRUE(db().save_server(server("s", "S")));
    for (auto const& [port, auto_restart, read_port, read_auto_restart] : cases) {
        SCOPED_TRACE(port);
        // No WHERE is needed, as the table holds a single row. Going round save_server is the
        // point: its 16-bit port could not carry 70000 or -5.
        raw("UPDATE servers SET port = " + std::string(port) + ", auto_restart = " + std::string(auto_restart));
        auto const row = db().get_server("s");
        ASSERT_TRUE(row);
        EXPECT_EQ(row->port, read_port);
        EXPECT_EQ(row->auto_restart, read_auto_restart);
    }
}

TEST_F(Servers, SaveKeepsCreationTimeAndDeleteReportsMissing)
{
    ASSERT_TRUE(db().save_server(server("s", "S")));
    auto changed = server("s", "Renamed");
    changed.created_at = "2030-01-01T00:00:00Z";
    changed.build = std::nullopt;
    changed.jvm_args = {};
    changed.auto_restart = false;
    ASSERT_TRUE(db().save_server(changed));
    // The second save must replace everything but the creation time, so the expected row takes
    // back the first save's value while keeping the new name, the missing build and the empty
    // arguments.
    changed.created_at = "2025-03-01T10:00:00Z";
    EXPECT_EQ(db().get_server("s"), changed);

    ASSERT_TRUE(db().delete_server_durably("s"));
    EXPECT_EQ(db().delete_server_durably("s").error(), core::CoreError::not_found("server s"));
    EXPECT_EQ(db().get_server("s").error(), core::CoreError::not_found("server s"));
}

// The deletion of a row whose files are removed next must be on the disk when it returns. At synchronous NORMAL
// the commit waited in the write-ahead log for a later checkpoint, and a power cut could bring the row back over a
// half-removed folder.
TEST(DurableDeletes, SyncTheDatabaseBeforeTheyReturn)
{
    // The order of these locals matters: they are destroyed in reverse, so the database closes
    // while the VFS, the folder and this list, which the callback writes to, still exist.
    std::vector<std::string> synced;
    orvane::testing::SyncLogVfs const vfs([&](std::string const& file) { synced.push_back(file); });
    ASSERT_TRUE(vfs.registered());
    TempFolder folder;
    auto database = Database::open(folder.path() / "orvane.db");
    ASSERT_TRUE(database) << database.error().message();
    ASSERT_TRUE(database->save_server(server("s", "S")));
    InstanceRow row;
    row.id = "i";
    row.name = "I";
    row.mc_version = "1.21.1";
    row.loader = "vanilla";
    row.dir = "/data/instances/i";
    row.memory_mb = 2048;
    row.created_at = "2025-03-01T10:00:00Z";
    row.updated_at = row.created_at;
    ASSERT_TRUE(database->upsert_instance(row));

    struct Case {
        char const* name;
        std::function<Status()> remove;
    };
    for (auto const& [name, remove] : {
             Case { "instance", [&] { return database->delete_instance_durably("i"); } },
             Case { "server", [&] { return database->delete_server_durably("s"); } },
         }) {
        SCOPED_TRACE(name);
        // Forgets the syncs of the open, the saves and the previous case, so whatever is listed
        // afterwards came from this delete.
        synced.clear();
        ASSERT_TRUE(remove());
        EXPECT_FALSE(synced.empty());
    }
    // Only those: every other write keeps the cheaper setting.
    synced.clear();
    // Uses the same open database after the durable deletes, so a stricter sync setting left on by
    // them would show up here.
    ASSERT_TRUE(database->save_server(server("t", "T")));
    EXPECT_TRUE(synced.empty());
}

class Mods : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        raw("INSERT INTO instances (id, name, mc_version, loader, dir, memory_mb, created_at, updated_at) VALUES "
            "('inst', 'I', '1.21', 'fabric', '/i', 2048, 't', 't'), "
            "('other', 'O', '1.21', 'fabric', '/o', 2048, 't', 't')");
    }
};

// Kind outranks file name: "a.jar" comes last because its kind is k2. The rows are inserted in
// exactly the reverse of the expected order. An unknown instance gives an empty list, not an
// error.
TEST_F(Mods, ListedByKindThenFileName)
{
    for (auto const& row : { mod("1", "k2", "a.jar"), mod("2", "k1", "c.zip"), mod("3", "k1", "B.jar") })
        ASSERT_TRUE(db().upsert_mod(row));
    auto const rows = db().list_mods("inst");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ(rows->at(0), mod("3", "k1", "B.jar"));
    EXPECT_EQ(rows->at(1).filename, "c.zip");
    EXPECT_EQ(rows->at(2).filename, "a.jar");
    EXPECT_EQ(db().list_mods("nowhere"), std::vector<ModRow> {});
}

TEST_F(Mods, UpsertNeverMovesARowToAnotherInstance)
{
    ASSERT_TRUE(db().upsert_mod(mod("1", "mod", "a.jar")));
    auto moved = mod("1", "mod", "b.jar");
    moved.instance_id = "other";
    moved.installed_at = "2030-01-01T00:00:00Z";
    moved.sha1 = "0123";
    moved.verified = true;
    ASSERT_TRUE(db().upsert_mod(moved));
    auto const rows = db().list_mods("inst");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    // The upsert took the new file name, hash and verified flag, but the instance and the
    // installation time stay as first stored, so both are put back before comparing.
    moved.instance_id = "inst";
    moved.installed_at = "2025-03-01T10:00:00Z";
    EXPECT_EQ(rows->front(), moved);

    // A new id has no stored instance to fall back on, so the unknown one reaches the foreign key
    // and the insert is refused.
    auto orphan = mod("2", "mod", "x.jar");
    orphan.instance_id = "nowhere";
    EXPECT_EQ(db().upsert_mod(orphan).error().kind(), core::ErrorKind::Database);
}

TEST_F(Mods, EnableDisableAndDelete)
{
    ASSERT_TRUE(db().upsert_mod(mod("1", "mod", "a.jar")));
    EXPECT_TRUE(db().set_mod_enabled("1", false));
    EXPECT_TRUE(db().set_mod_enabled("1", false)); // Already disabled: the row still matches.
    EXPECT_FALSE(db().list_mods("inst")->front().enabled);
    EXPECT_EQ(db().set_mod_enabled("9", true).error(), core::CoreError::not_found("mod 9"));

    // Any non-zero number should read as true, and 5 is one that a bool never writes.
    raw("UPDATE mods SET verified = 5");
    EXPECT_TRUE(db().list_mods("inst")->front().verified);

    ASSERT_TRUE(db().delete_mod("1"));
    EXPECT_EQ(db().delete_mod("1").error(), core::CoreError::not_found("mod 1"));
}
