#pragma once

#include <sqlite3.h>

namespace orvane::db {

// Read-write, created when missing, and without the engine's own mutex: our lock serialises every use.
inline constexpr int open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

// How long every connection to the file waits for another process's hold on it (a start checking or migrating
// it, a command writing) before it answers "database is locked".
inline constexpr int busy_wait_ms = 5000;

} // namespace orvane::db
