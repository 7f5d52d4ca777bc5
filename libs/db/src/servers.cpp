/*
 * Lists, fetches, saves and deletes server records. Both reads share one column list and one row
 * mapping, and the JVM arguments pass through an encoded text column on the way in and out.
 * Deletion differs from the other writes: it is synced to the disk before it returns, so that a
 * later step can rely on the record being gone.
 */
#include "connection.hpp"
#include "jvm_args.hpp"

#include <algorithm>
#include <limits>

namespace orvane::db {

namespace {

// The order of the columns fixes the indexes in read_server. The callers append their own clause,
// which has to start with a space.
constexpr std::string_view select_servers = "SELECT id, name, software, mc_version, build, dir, port, memory_mb, "
                                            "java_path, jvm_args, auto_restart, created_at FROM servers";

core::CoreError server_not_found(std::string_view id)
{
    return core::CoreError::not_found("server " + std::string(id));
}

// One unreadable column fails the whole row, while numbers outside the range of their field are
// adjusted below.
Result<ServerRow> read_server(Row const& row)
{
    auto const jvm_args = ORVANE_TRY(row.text(9));
    ServerRow server;
    server.id = ORVANE_TRY(row.text(0));
    server.name = ORVANE_TRY(row.text(1));
    server.software = ORVANE_TRY(row.text(2));
    server.mc_version = ORVANE_TRY(row.text(3));
    server.build = ORVANE_TRY(row.optional_text(4));
    server.dir = ORVANE_TRY(row.text(5));
    auto const port = ORVANE_TRY(row.integer(6));
    auto const memory_mb = ORVANE_TRY(row.integer(7));
    server.java_path = ORVANE_TRY(row.optional_text(8));
    server.jvm_args = decode_jvm_args(jvm_args);
    server.auto_restart = ORVANE_TRY(row.boolean(10));
    server.created_at = ORVANE_TRY(row.text(11));
    // A plain cast would wrap: 70000 would become 4464. Clamping gives 65535, and -1 becomes 0.
    server.port = static_cast<std::uint16_t>(
        std::clamp<std::int64_t>(port, 0, std::numeric_limits<std::uint16_t>::max()));
    // A negative amount becomes 0 instead of a huge unsigned number.
    server.memory_mb = static_cast<std::uint32_t>(std::max<std::int64_t>(memory_mb, 0));
    return server;
}

} // namespace

Result<std::vector<ServerRow>> Database::list_servers()
{
    auto session = ORVANE_TRY(m_connection->lock());
    // NOCASE ignores case for ASCII letters only.
    auto statement = ORVANE_TRY(session.query(std::string(select_servers) + " ORDER BY name COLLATE NOCASE"));
    return statement.read_all(read_server);
}

Result<ServerRow> Database::get_server(std::string_view id)
{
    auto session = ORVANE_TRY(m_connection->lock());
    auto statement = ORVANE_TRY(session.query(std::string(select_servers) + " WHERE id = ?1", id));
    // An empty optional means no such row; a failed read has already returned its own error.
    auto server = ORVANE_TRY(statement.read_first(read_server));
    if (!server)
        return fail(server_not_found(id));
    return std::move(*server);
}

Status Database::save_server(ServerRow const& row)
{
    // Encoding needs no database, so it is done before the lock is taken.
    auto const jvm_args = encode_jvm_args(row.jvm_args);
    auto session = ORVANE_TRY(m_connection->lock());
    // On a known id everything but created_at is replaced.
    return session.execute(
        "INSERT INTO servers (id, name, software, mc_version, build, dir, port, memory_mb, java_path, jvm_args, "
        "auto_restart, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) "
        "ON CONFLICT(id) DO UPDATE SET name = excluded.name, software = excluded.software, "
        "mc_version = excluded.mc_version, build = excluded.build, dir = excluded.dir, port = excluded.port, "
        "memory_mb = excluded.memory_mb, java_path = excluded.java_path, jvm_args = excluded.jvm_args, "
        "auto_restart = excluded.auto_restart",
        row.id, row.name, row.software, row.mc_version, row.build, row.dir, row.port, row.memory_mb, row.java_path,
        jvm_args, row.auto_restart, row.created_at);
}

Status Database::delete_server_durably(std::string_view id)
{
    auto session = ORVANE_TRY(m_connection->lock());
    // The delete commits on its own inside the body, while synchronous is still FULL. The body
    // returns the not-found failure instead of throwing, so the connection goes back to NORMAL in
    // that case too.
    return session.synced_to_disk([&]() -> Status {
        ORVANE_TRY(session.execute("DELETE FROM servers WHERE id = ?1", id));
        if (session.changes() == 0)
            return fail(server_not_found(id));
        return {};
    });
}

} // namespace orvane::db
