#include "connection.hpp"
#include "integrity_check.hpp"
#include "move_aside.hpp"
#include "open_flags.hpp"
#include "open_refusal.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/log.hpp>
#include <orvane/core/time.hpp>

#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <thread>

namespace orvane::db {

namespace {

namespace fs = std::filesystem;

Status ensure_parent_folder(fs::path const& file)
{
    auto const parent = file.parent_path();
    if (parent.empty())
        return {};
    return core::create_folders(parent);
}

// A damaged file is moved aside and the open goes on with a fresh one; any other failure stops the open. The new
// place of a moved file is returned.
Result<std::optional<fs::path>> set_aside_if_corrupt(fs::path const& file, std::chrono::milliseconds busy_wait)
{
    std::error_code error;
    auto const status = fs::symlink_status(file, error);
    if (error || !fs::exists(status))
        return std::optional<fs::path> {};
    if (ORVANE_TRY(check_database_file(file, busy_wait)) == FileHealth::Healthy)
        return std::optional<fs::path> {};
    auto moved_to = ORVANE_TRY(move_aside(file, core::format_compact_stamp(std::chrono::system_clock::now())));
    ORVANE_LOG_WARN("orvane::db", fmt::format("database was unreadable and has been moved to {}", moved_to.string()));
    return std::optional(std::move(moved_to));
}

} // namespace

Result<Database> Database::open(fs::path const& file, std::chrono::milliseconds busy_wait)
{
    ORVANE_TRY(ensure_parent_folder(file));
    auto moved_aside = ORVANE_TRY(set_aside_if_corrupt(file, busy_wait));

    sqlite3* handle = nullptr;
    auto const code = sqlite3_open_v2(file.c_str(), &handle, open_flags, nullptr);
    // The engine hands out a handle even when the open fails; the connection owns and closes it either way.
    auto connection = std::make_unique<Connection>(handle);
    if (code != SQLITE_OK) {
        return fail(core::CoreError::database(
            fmt::format("cannot open {}: {}", file.string(), open_refusal(file, handle, code))));
    }
    // Closing the last connection would checkpoint the -wal into the file and delete it; the next open would then
    // start a new -wal and sync its header. Each of those syncs stalled a short command (the CLI, a warm install)
    // for up to a few hundred milliseconds. The -wal is as safe kept as it is written: SQLite checkpoints it
    // automatically as it grows and replays it on the next open.
    sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Set before the first statement: switching a new file to WAL needs it to itself for a moment, as does another
    // process's start.
    sqlite3_busy_timeout(handle, static_cast<int>(busy_wait.count()));

    Database database(std::move(connection));
    ORVANE_TRY(database.apply_pragmas(busy_wait));
    auto const found_schema = ORVANE_TRY(database.schema_version());
    ORVANE_TRY(database.run_migrations());
    database.m_moved_aside = std::move(moved_aside);
    database.m_started_empty = found_schema == 0;
    return database;
}

Database::Database(std::unique_ptr<Connection> connection) : m_connection(std::move(connection)) { }
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;
Database::~Database() = default;

Status Database::apply_pragmas(std::chrono::milliseconds busy_wait)
{
    auto session = ORVANE_TRY(m_connection->lock());
    // Starts that switch one new file to WAL at once: the engine answers all but one "database is locked" at once,
    // without the busy wait (waiting there could deadlock), so the switch is tried again within the same bound.
    auto const deadline = std::chrono::steady_clock::now() + busy_wait;
    for (;;) {
        auto switched = session.execute_batch("PRAGMA journal_mode = WAL;");
        if (switched)
            break;
        if (!session.last_failed_busy() || std::chrono::steady_clock::now() >= deadline)
            return switched;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return session.execute_batch("PRAGMA synchronous = NORMAL;\n"
                                 "PRAGMA foreign_keys = ON;");
}

} // namespace orvane::db
