// A file's whole content for a test to compare; empty when it cannot be read (the comparison then says so).
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace orvane::testing {

inline std::string file_text(std::filesystem::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

} // namespace orvane::testing
