// Whether an existing database file is damaged, told apart from one that merely cannot be read right now.
#pragma once

#include <orvane/core/result.hpp>

#include <chrono>
#include <filesystem>

namespace orvane::db {

enum class FileHealth { Healthy, Corrupt };

// Opens `file` on a connection of its own and runs "PRAGMA integrity_check". Corrupt only when the engine says
// so (SQLITE_CORRUPT, SQLITE_NOTADB, or an answer other than "ok"); a busy, locked, unreadable or failing file is
// a Database error, so a healthy database that is only in use is never taken for a damaged one. Waits up to
// `busy_wait` for another process's hold on the file.
[[nodiscard]] Result<FileHealth> check_database_file(std::filesystem::path const& file,
                                                     std::chrono::milliseconds busy_wait);

} // namespace orvane::db
