/*
 * Runs batches, reports on the last statement and hands out the lock as a Session.
 */
#include "session.hpp"

namespace orvane::db {

Status Session::execute_batch(char const* sql)
{
    auto const code = sqlite3_exec(m_handle, sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        return fail(database_error(m_handle, code));
    return {};
}

bool Session::last_failed_busy() const
{
    // The low byte also catches extended codes: 517 & 0xff is 5, SQLITE_BUSY.
    return (sqlite3_extended_errcode(m_handle) & 0xff) == SQLITE_BUSY;
}

std::uint64_t Session::changes() const
{
    return static_cast<std::uint64_t>(sqlite3_changes64(m_handle));
}

std::int64_t Session::last_insert_id() const
{
    return sqlite3_last_insert_rowid(m_handle);
}

Result<Session> SharedConnection::lock()
{
    std::unique_lock guard(m_mutex);
    // Read under the mutex, because a Session sets the flag while it still holds the lock.
    if (m_poisoned)
        return fail(core::CoreError::database("database mutex was poisoned"));
    return Session(std::move(guard), m_handle, m_poisoned);
}

} // namespace orvane::db
