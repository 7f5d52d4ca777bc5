// The mod files of a folder as the assistant lists them.
#pragma once

#include <orvane/core/result.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace orvane::launcher {

// The names of the entries of `folder` that end in ".jar" or ".jar.disabled" (case-sensitive; folders whose
// names match count too), in listing order; unreadable entries are skipped. Io with the folder when it cannot
// be opened. Blocks on the file system.
[[nodiscard]] Result<std::vector<std::string>> list_jar_file_names(std::filesystem::path const& folder);

} // namespace orvane::launcher
