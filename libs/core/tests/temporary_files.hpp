// What a replacement left behind: the names in a folder that end in ".tmp", as replace_file_atomically names its
// temporary files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvane::testing {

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
