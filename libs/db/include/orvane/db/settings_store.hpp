// The settings record as the database keeps it: one row per key, each value its compact JSON text.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/core/settings.hpp>

namespace orvane::db {

class Database;

// The stored record, sanitised. A row that is not JSON keeps that key's default (and logs a warning); a stored
// value unfit for its field makes the whole record the defaults. Database on an engine failure.
[[nodiscard]] Result<core::Settings> load_settings(Database& database);

// Writes all fourteen keys as given (the caller sanitises). Json when a value cannot be written; Database on an
// engine failure, with the keys before it already written.
[[nodiscard]] Status save_settings(Database& database, core::Settings const& settings);

} // namespace orvane::db
