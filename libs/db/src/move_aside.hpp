// Moving a damaged database out of the way so a fresh one can start in its place.
#pragma once

#include <orvane/core/result.hpp>

#include <filesystem>
#include <string_view>

namespace orvane::db {

// Renames `file` to "<name>.corrupt-<stamp>" in its folder, or "<name>.corrupt-<stamp>-2", "-3", ... when that
// name is taken, so an earlier copy is never overwritten. Its "-wal", "-shm" and "-journal" companions follow
// under the new name, so the fresh database cannot pick up the old one's log. Returns the new path. Io with the
// path that could not be moved.
[[nodiscard]] Result<std::filesystem::path> move_aside(std::filesystem::path const& file, std::string_view stamp);

} // namespace orvane::db
