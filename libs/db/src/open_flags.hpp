#pragma once

#include <sqlite3.h>

namespace orvane::db {

// Read-write, created when missing, and without the engine's own mutex: our lock serialises every use.
inline constexpr int open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

} // namespace orvane::db
