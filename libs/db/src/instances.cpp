/*
 * Reads and writes the rows of instances. Every full-row write goes through write_instance, which
 * works on a session its caller has already locked, so it can stand alone or be one step of a
 * transaction. change_instance and save_instance_with_mods use it in that second way. JVM
 * arguments pass through encode_jvm_args on the way in and decode_jvm_args on the way out.
 */
#include "connection.hpp"
#include "jvm_args.hpp"
#include "upserts.hpp"

#include <algorithm>

namespace orvane::db {

namespace {

// The order is shared with read_instance, which reads by position from 0 to 14.
constexpr std::string_view select_instances
    = "SELECT id, name, mc_version, loader, loader_version, dir, memory_mb, java_path, jvm_args, icon, notes, "
      "created_at, updated_at, last_played_at, playtime_seconds FROM instances";

core::CoreError instance_not_found(std::string_view id)
{
    return core::CoreError::not_found("instance " + std::string(id));
}

Result<InstanceRow> read_instance(Row const& row)
{
    auto const jvm_args = ORVANE_TRY(row.text(8));
    InstanceRow instance;
    instance.id = ORVANE_TRY(row.text(0));
    instance.name = ORVANE_TRY(row.text(1));
    instance.mc_version = ORVANE_TRY(row.text(2));
    instance.loader = ORVANE_TRY(row.text(3));
    instance.loader_version = ORVANE_TRY(row.optional_text(4));
    instance.dir = ORVANE_TRY(row.text(5));
    auto const memory_mb = ORVANE_TRY(row.integer(6));
    instance.java_path = ORVANE_TRY(row.optional_text(7));
    instance.jvm_args = decode_jvm_args(jvm_args);
    instance.icon = ORVANE_TRY(row.optional_text(9));
    instance.notes = ORVANE_TRY(row.optional_text(10));
    instance.created_at = ORVANE_TRY(row.text(11));
    instance.updated_at = ORVANE_TRY(row.text(12));
    instance.last_played_at = ORVANE_TRY(row.optional_text(13));
    auto const playtime = ORVANE_TRY(row.integer(14));
    // Negative values are another program's doing; they read as nothing rather than wrapping to huge numbers.
    instance.memory_mb = static_cast<std::uint32_t>(std::max<std::int64_t>(memory_mb, 0));
    instance.playtime_seconds = static_cast<std::uint64_t>(std::max<std::int64_t>(playtime, 0));
    return instance;
}

} // namespace

// Takes no lock and starts no transaction; both are the caller's part.
Status write_instance(Session& session, InstanceRow const& row)
{
    auto const jvm_args = encode_jvm_args(row.jvm_args);
    // created_at is missing from the SET list, so an existing row keeps its first value whatever
    // `row` holds. ON CONFLICT updates the row in place; INSERT OR REPLACE would delete and insert
    // it again, giving it a new rowid and setting off any foreign-key delete actions.
    return session.execute(
        "INSERT INTO instances (id, name, mc_version, loader, loader_version, dir, memory_mb, java_path, jvm_args, "
        "icon, notes, created_at, updated_at, last_played_at, playtime_seconds) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15) "
        "ON CONFLICT(id) DO UPDATE SET name = excluded.name, mc_version = excluded.mc_version, "
        "loader = excluded.loader, loader_version = excluded.loader_version, dir = excluded.dir, "
        "memory_mb = excluded.memory_mb, java_path = excluded.java_path, jvm_args = excluded.jvm_args, "
        "icon = excluded.icon, notes = excluded.notes, updated_at = excluded.updated_at, "
        "last_played_at = excluded.last_played_at, playtime_seconds = excluded.playtime_seconds",
        row.id, row.name, row.mc_version, row.loader, row.loader_version, row.dir, row.memory_mb, row.java_path,
        jvm_args, row.icon, row.notes, row.created_at, row.updated_at, row.last_played_at, row.playtime_seconds);
}

Result<std::vector<InstanceRow>> Database::list_instances()
{
    auto session = ORVANE_TRY(m_connection->lock());
    // "last_played_at IS NULL" is 0 for played instances and 1 for the others, so the played ones
    // come first, latest first, followed by the never played ones by creation time.
    auto statement = ORVANE_TRY(session.query(
        std::string(select_instances)
        // Times are whole seconds: of two rows made in one, the later written (the higher rowid) is the newer.
        + " ORDER BY last_played_at IS NULL, last_played_at DESC, created_at DESC, rowid DESC"));
    return statement.read_all(read_instance);
}

Result<InstanceRow> Database::get_instance(std::string_view id)
{
    auto session = ORVANE_TRY(m_connection->lock());
    auto statement = ORVANE_TRY(session.query(std::string(select_instances) + " WHERE id = ?1", id));
    auto instance = ORVANE_TRY(statement.read_first(read_instance));
    if (!instance)
        return fail(instance_not_found(id));
    return std::move(*instance);
}

Status Database::upsert_instance(InstanceRow const& row)
{
    auto session = ORVANE_TRY(m_connection->lock());
    return write_instance(session, row);
}

// Runs `change` between the read and the write, inside one write transaction, so no other writer
// can alter the row in between. An error from `change` is returned before write_instance is
// reached. The write goes by the id in the returned row, so `change` must keep it: a different id
// would insert a second row and leave the old one as it was.
Result<InstanceRow> Database::change_instance(std::string_view id,
                                             std::function<Result<InstanceRow>(InstanceRow)> const& change)
{
    auto session = ORVANE_TRY(m_connection->lock());
    // Declared outside the lambda because the lambda returns only a Status; it is handed out only
    // once the transaction has succeeded.
    InstanceRow changed;
    // Named rather than written inside ORVANE_TRY's argument, where its own ORVANE_TRYs would shadow that one's.
    auto const read_change_write = [&]() -> Status {
        // Outlives the inner block, which destroys the statement before the write begins.
        std::optional<InstanceRow> row;
        {
            auto statement = ORVANE_TRY(session.query(std::string(select_instances) + " WHERE id = ?1", id));
            row = ORVANE_TRY(statement.read_first(read_instance));
        }
        if (!row)
            return fail(instance_not_found(id));
        changed = ORVANE_TRY(change(std::move(*row)));
        return write_instance(session, changed);
    };
    ORVANE_TRY(session.write_transaction(read_change_write));
    return changed;
}

Status Database::delete_instance_durably(std::string_view id)
{
    auto session = ORVANE_TRY(m_connection->lock());
    // Under WAL with synchronous = NORMAL, which apply_pragmas sets, a power cut can undo a recent
    // commit, so this delete goes through synced_to_disk rather than a plain execute.
    return session.synced_to_disk([&]() -> Status {
        ORVANE_TRY(session.execute("DELETE FROM instances WHERE id = ?1", id));
        if (session.changes() == 0)
            return fail(instance_not_found(id));
        return {};
    });
}

Status Database::mark_instance_played(std::string_view id, std::string_view at, std::int64_t session_seconds)
{
    auto session = ORVANE_TRY(m_connection->lock());
    // The sum is made inside the UPDATE, so no earlier read can go stale: 100 stored seconds and a
    // session of 60 give 160. An id that matches no row is not an error here.
    return session.execute("UPDATE instances SET last_played_at = ?2, updated_at = ?2, "
                           "playtime_seconds = playtime_seconds + ?3 WHERE id = ?1",
                           id, at, session_seconds);
}

Status Database::save_instance_with_mods(InstanceRow const& row, std::vector<ModRow> const& mods)
{
    auto session = ORVANE_TRY(m_connection->lock());
    // The instance is written before its mods, so a mod row that refers to it finds it even when
    // the instance is new. The first failing write ends the loop and its error is returned through
    // the transaction. An empty list writes the instance alone.
    return session.transaction([&]() -> Status {
        ORVANE_TRY(write_instance(session, row));
        for (auto const& mod : mods)
            ORVANE_TRY(write_mod(session, mod));
        return {};
    });
}

} // namespace orvane::db
