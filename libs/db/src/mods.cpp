/*
 * Lists, saves, deletes and switches the stored mods of an instance. The Database methods take the
 * connection lock first and hold that session until they return, so the row count read after a
 * statement belongs to that statement. Saving goes through write_mod, which takes an open session
 * instead of locking, because the lock is not recursive and a holder must not take it again.
 */
#include "connection.hpp"
#include "upserts.hpp"

namespace orvane::db {

namespace {

core::CoreError mod_not_found(std::string_view id)
{
    return core::CoreError::not_found("mod " + std::string(id));
}

// The indexes are positions in the SELECT of list_mods, counted from 0, so a change to that column
// list must be made here too. Columns 5 to 8 may be NULL; a NULL elsewhere fails the row, and with
// it the whole list.
Result<ModRow> read_mod(Row const& row)
{
    ModRow mod;
    mod.id = ORVANE_TRY(row.text(0));
    mod.instance_id = ORVANE_TRY(row.text(1));
    mod.filename = ORVANE_TRY(row.text(2));
    mod.kind = ORVANE_TRY(row.text(3));
    mod.source = ORVANE_TRY(row.text(4));
    mod.project_id = ORVANE_TRY(row.optional_text(5));
    mod.version_id = ORVANE_TRY(row.optional_text(6));
    mod.version_number = ORVANE_TRY(row.optional_text(7));
    mod.sha1 = ORVANE_TRY(row.optional_text(8));
    mod.verified = ORVANE_TRY(row.boolean(9));
    mod.enabled = ORVANE_TRY(row.boolean(10));
    mod.installed_at = ORVANE_TRY(row.text(11));
    return mod;
}

} // namespace

// A row whose id is already stored is updated in place, but instance_id and installed_at keep
// their first values.
Status write_mod(Session& session, ModRow const& row)
{
    return session.execute(
        "INSERT INTO mods (id, instance_id, filename, kind, source, project_id, version_id, version_number, sha1, "
        "verified, enabled, installed_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) "
        "ON CONFLICT(id) DO UPDATE SET filename = excluded.filename, kind = excluded.kind, "
        "source = excluded.source, project_id = excluded.project_id, version_id = excluded.version_id, "
        "version_number = excluded.version_number, sha1 = excluded.sha1, verified = excluded.verified, "
        "enabled = excluded.enabled",
        row.id, row.instance_id, row.filename, row.kind, row.source, row.project_id, row.version_id,
        row.version_number, row.sha1, row.verified, row.enabled, row.installed_at);
}

Result<std::vector<ModRow>> Database::list_mods(std::string_view instance_id)
{
    auto session = ORVANE_TRY(m_connection->lock());
    auto statement = ORVANE_TRY(session.query(
        "SELECT id, instance_id, filename, kind, source, project_id, version_id, version_number, sha1, verified, "
        "enabled, installed_at FROM mods WHERE instance_id = ?1 ORDER BY kind, filename",
        instance_id));
    return statement.read_all(read_mod);
}

Status Database::upsert_mod(ModRow const& row)
{
    auto session = ORVANE_TRY(m_connection->lock());
    return write_mod(session, row);
}

Status Database::delete_mod(std::string_view id)
{
    auto session = ORVANE_TRY(m_connection->lock());
    ORVANE_TRY(session.execute("DELETE FROM mods WHERE id = ?1", id));
    // No changed row means that no mod has this id.
    if (session.changes() == 0)
        return fail(mod_not_found(id));
    return {};
}

Status Database::set_mod_enabled(std::string_view id, bool enabled)
{
    auto session = ORVANE_TRY(m_connection->lock());
    // Values bind by number, so id fills ?1 although ?2 comes first in the text. SQLite counts
    // matched rows, so setting the value a mod already has still succeeds.
    ORVANE_TRY(session.execute("UPDATE mods SET enabled = ?2 WHERE id = ?1", id, enabled));
    if (session.changes() == 0)
        return fail(mod_not_found(id));
    return {};
}

} // namespace orvane::db
