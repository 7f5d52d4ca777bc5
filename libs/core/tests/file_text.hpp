// Reading and writing a whole file in a test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace orvane::testing {

// The file's whole content; empty when it cannot be read (the comparison then says so).
inline std::string file_text(std::filesystem::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Makes `file` hold exactly `text`, with any missing folders above it; a failed write fails the test.
inline void write_text(std::filesystem::path const& file, std::string_view text)
{
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        ADD_FAILURE() << "could not write " << file;
}

} // namespace orvane::testing
