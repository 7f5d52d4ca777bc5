// What a folder holds: all its names, and those a replacement left behind (ending in ".tmp", as
// replace_file_atomically names its temporary files).
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::testing {

// Sorted.
inline std::vector<std::string> names_in(std::filesystem::path const& folder)
{
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<std::string> temporary_files_in(std::filesystem::path const& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (auto name = it->path().filename().string(); name.ends_with(".tmp"))
            names.push_back(std::move(name));
    return names;
}

} // namespace orvane::testing
