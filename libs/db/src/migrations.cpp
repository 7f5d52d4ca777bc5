#include "connection.hpp"
#include "schema_v1.hpp"

#include <orvane/core/log.hpp>

#include <fmt/format.h>

#include <array>
#include <string_view>

namespace orvane::db {

namespace {

struct Migration {
    std::uint32_t version; // From 1, strictly increasing along the list.
    std::string_view name;
    char const* sql;
};

constexpr std::array migrations { Migration { 1, "initial_schema", initial_schema_sql } };
static_assert(migrations.back().version == newest_schema_version);

Result<std::uint32_t> read_user_version(Session& session)
{
    auto statement = ORVANE_TRY(session.query("PRAGMA user_version"));
    return statement.read_one([](Row const& row) { return row.u32(0); });
}

} // namespace

Status Database::run_migrations()
{
    auto session = ORVANE_TRY(m_connection->lock());
    if (ORVANE_TRY(read_user_version(session)) == newest_schema_version)
        return {};
    // Another launcher starting on the same file may be migrating it too: the version is read again under the
    // write lock, so each step runs once and a file is never left between two versions.
    return session.write_transaction([&]() -> Status {
        auto const current = ORVANE_TRY(read_user_version(session));
        if (current > newest_schema_version)
            return fail(core::CoreError::database(
                fmt::format("database schema v{} is newer than this launcher supports (v{}); update Orvane Launcher "
                            "instead of downgrading it",
                            current, newest_schema_version)));
        for (auto const& migration : migrations) {
            if (migration.version <= current)
                continue;
            if (auto applied = session.execute_batch(migration.sql); !applied)
                return fail(core::CoreError::database(fmt::format("migration v{} ({}) failed: {}", migration.version,
                                                                  migration.name, applied.error().text())));
            // The version is a number of ours, never outside text, and PRAGMA takes no bound parameters.
            ORVANE_TRY(session.execute_batch(fmt::format("PRAGMA user_version = {}", migration.version).c_str()));
            ORVANE_LOG_INFO("orvane::db", "migration applied",
                            { { "version", migration.version }, { "name", migration.name } });
        }
        return {};
    });
}

Result<std::uint32_t> Database::schema_version()
{
    auto session = ORVANE_TRY(m_connection->lock());
    return read_user_version(session);
}

} // namespace orvane::db
