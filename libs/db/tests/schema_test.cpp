#include "db_fixture.hpp"

#include <fstream>
#include <iterator>

using namespace orvane::db;
using namespace orvane::db::testing;

namespace {

// Every schema object as "<type> <name> on <table>" and its SQL (or "(none)" for the engine's own indexes).
std::string describe_schema(std::filesystem::path const& file)
{
    sqlite3* handle = nullptr;
    sqlite3_open(file.c_str(), &handle);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(handle, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid", -1, &statement,
                       nullptr);
    std::string out;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        auto const column = [&](int index) {
            auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(statement, index));
            return std::string(text != nullptr ? text : "(none)");
        };
        out += "-- " + column(0) + " " + column(1) + " on " + column(2) + "\n" + column(3) + "\n\n";
    }
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return out;
}

} // namespace

using SchemaTest = DatabaseTest;

// The committed snapshot is the reviewed schema: any change to a table, column, constraint or index, or to
// their order, shows up here and must be a new migration.
TEST_F(SchemaTest, FreshDatabaseMatchesTheSnapshot)
{
    std::ifstream snapshot(std::filesystem::path(ORVANE_DB_TEST_DATA) / "schema_v1.txt");
    ASSERT_TRUE(snapshot.is_open());
    std::string const expected((std::istreambuf_iterator<char>(snapshot)), {});
    EXPECT_EQ(describe_schema(file()), expected);
}

TEST_F(SchemaTest, DeletingRowsFollowsTheForeignKeys)
{
    raw("INSERT INTO instances (id, name, mc_version, loader, dir, memory_mb, created_at, updated_at) "
        "VALUES ('i', 'I', '1.21', 'vanilla', '/i', 2048, 't', 't');"
        "INSERT INTO mods (id, instance_id, filename, kind, source, installed_at) "
        "VALUES ('m', 'i', 'a.jar', 'mod', 'local', 't');"
        "INSERT INTO modpacks (id, name, source, instance_id, imported_at) VALUES ('p', 'Pack', 'modrinth', 'i', 't');"
        "INSERT INTO ai_conversations VALUES ('c', 'T', NULL, 't', 't');"
        "INSERT INTO ai_messages (conversation_id, role, content, created_at) VALUES ('c', 'user', 'hi', 't');");

    ASSERT_TRUE(db().delete_instance_durably("i"));
    ASSERT_TRUE(db().delete_ai_conversation("c"));

    EXPECT_EQ(query_raw(file(), "SELECT COUNT(*) FROM mods"), "0");
    EXPECT_EQ(query_raw(file(), "SELECT name || '/' || IFNULL(instance_id, 'null') FROM modpacks"), "Pack/null");
    EXPECT_EQ(query_raw(file(), "SELECT COUNT(*) FROM ai_messages"), "0");
}
