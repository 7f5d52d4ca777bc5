// Why the engine refused to open a database file, in words that name the cause.
#pragma once

#include <filesystem>
#include <string>

struct sqlite3;

namespace orvane::db {

// The engine's message for the failed open of `file` (`handle` may be null), unless the cause is the path's length:
// the engine holds a database's path, with room for its journal's name beside it, in a buffer of fixed size, and
// answers a longer one only "unable to open database file". Then "its path is {n} bytes long, more than the {max}
// the database engine can open". Pure but for the engine's lookup of its file-system layer; any thread.
[[nodiscard]] std::string open_refusal(std::filesystem::path const& file, sqlite3* handle, int code);

} // namespace orvane::db
