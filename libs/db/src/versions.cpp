/*
 * Stores a version row under the connection's lock, inserting a new id and overwriting the row of
 * a known one.
 */
#include "connection.hpp"

namespace orvane::db {

Status Database::upsert_version(VersionRow const& row)
{
    auto session = ORVANE_TRY(m_connection->lock());
    // Every column except id is taken from the new row, so an empty optional clears the stored
    // value. Columns, placeholders and arguments share one order.
    return session.execute(
        "INSERT INTO versions (id, mc_version, version_type, loader, loader_version, java_major, installed_at, "
        "manifest_sha1, verified_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
        "ON CONFLICT(id) DO UPDATE SET mc_version = excluded.mc_version, version_type = excluded.version_type, "
        "loader = excluded.loader, loader_version = excluded.loader_version, java_major = excluded.java_major, "
        "installed_at = excluded.installed_at, manifest_sha1 = excluded.manifest_sha1, "
        "verified_at = excluded.verified_at",
        row.id, row.mc_version, row.version_type, row.loader, row.loader_version, row.java_major, row.installed_at,
        row.manifest_sha1, row.verified_at);
}

} // namespace orvane::db
