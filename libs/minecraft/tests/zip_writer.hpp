// Builds small zip archives (native jars, hostile archives) for tests.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace orvane::testing {

// Entries in order: name and content; a name ending in '/' is a folder. Aborts the test run when libzip fails.
void write_zip(std::filesystem::path const& file, std::vector<std::pair<std::string, std::string>> const& entries);

} // namespace orvane::testing
