// One hold of the database lock: every statement of an operation runs through it, and the lock is released
// (after the statements) when it goes away.
#pragma once

#include "statement.hpp"

#include <orvane/core/result.hpp>
#include <orvane/core/warn_on_failure.hpp>

#include <sqlite3.h>

#include <cstdint>
#include <exception>
#include <mutex>
#include <string_view>
#include <utility>

namespace orvane::db {

class Session {
public:
    // `poisoned` is the flag of the connection whose lock `lock` holds.
    Session(std::unique_lock<std::mutex> lock, sqlite3* handle, bool& poisoned)
        : m_lock(std::move(lock)), m_handle(handle), m_poisoned(&poisoned)
    {
    }
    Session(Session&&) noexcept = default;
    // An operation abandoned by an exception may have left the connection half-way: later ones must not use it.
    ~Session()
    {
        if (m_lock.owns_lock() && std::uncaught_exceptions() > m_exceptions_at_start)
            *m_poisoned = true;
    }

    [[nodiscard]] Result<Statement> prepare(std::string_view sql) { return Statement::prepare(m_handle, sql); }

    // A statement prepared and bound, ready to read.
    template <class... Values>
    [[nodiscard]] Result<Statement> query(std::string_view sql, Values const&... values)
    {
        auto statement = ORVANE_TRY(prepare(sql));
        ORVANE_TRY(statement.bind(values...));
        return statement;
    }

    // Runs one statement that changes rows.
    template <class... Values>
    [[nodiscard]] Status execute(std::string_view sql, Values const&... values)
    {
        auto statement = ORVANE_TRY(query(sql, values...));
        return statement.run();
    }

    // Runs a text of several statements; for fixed texts only, as nothing can be bound.
    [[nodiscard]] Status execute_batch(char const* sql);

    // Whether the last statement failed because another connection held the lock it needed.
    [[nodiscard]] bool last_failed_busy() const;

    // Rows changed by the last statement.
    [[nodiscard]] std::uint64_t changes() const;
    [[nodiscard]] std::int64_t last_insert_id() const;

    // Runs `body` between "BEGIN" and "COMMIT"; on any failure rolls back (ignoring a failed rollback) and returns
    // the first failure.
    template <class Body>
    [[nodiscard]] Status transaction(Body&& body)
    {
        return run_transaction("BEGIN DEFERRED", std::forward<Body>(body));
    }

    // As transaction, but the file's write lock is taken (waiting out other processes) before `body` reads
    // anything, so what it read still holds when it writes.
    template <class Body>
    [[nodiscard]] Status write_transaction(Body&& body)
    {
        return run_transaction("BEGIN IMMEDIATE", std::forward<Body>(body));
    }

    // Runs `body`, whose statements commit on their own, with every commit synced to the disk (the write-ahead
    // log is synced at each commit under synchronous FULL; the connection otherwise runs NORMAL, where only a
    // checkpoint syncs): for a change a later step on the disk relies on. The connection is back at NORMAL after.
    template <class Body>
    [[nodiscard]] Status synced_to_disk(Body&& body)
    {
        ORVANE_TRY(execute_batch("PRAGMA synchronous = FULL"));
        auto result = body();
        core::warn_on_failure(execute_batch("PRAGMA synchronous = NORMAL"), "orvane::db",
                              "the connection stays at synchronous FULL");
        return result;
    }

private:
    template <class Body>
    [[nodiscard]] Status run_transaction(std::string_view begin, Body&& body)
    {
        ORVANE_TRY(execute(begin));
        auto result = body();
        if (result)
            result = execute("COMMIT");
        if (!result && sqlite3_get_autocommit(m_handle) == 0)
            core::warn_on_failure(execute("ROLLBACK"), "orvane::db", "a failed transaction was not rolled back");
        return result;
    }

    std::unique_lock<std::mutex> m_lock;
    sqlite3* m_handle;
    bool* m_poisoned;
    int m_exceptions_at_start = std::uncaught_exceptions();
};

// The one connection and its lock.
class SharedConnection {
public:
    explicit SharedConnection(sqlite3* handle) : m_handle(handle) { }
    SharedConnection(SharedConnection const&) = delete;
    SharedConnection& operator=(SharedConnection const&) = delete;
    ~SharedConnection() { sqlite3_close_v2(m_handle); }

    // Waits for the lock. "database mutex was poisoned" once an operation was abandoned while holding it.
    [[nodiscard]] Result<Session> lock();

private:
    sqlite3* m_handle;
    std::mutex m_mutex;
    bool m_poisoned = false;
};

} // namespace orvane::db
