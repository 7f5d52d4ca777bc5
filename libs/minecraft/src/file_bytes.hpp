// Whole-file reads and writes of the small documents this library keeps (instance.json, logs it tails).
#pragma once

#include <orvane/core/result.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::minecraft {

// The file's bytes. Io with the path. Blocks on the file system.
[[nodiscard]] Result<std::string> read_file_bytes(std::filesystem::path const& file);

// Creates or truncates `file` and writes `bytes` whole. Io with the path. Blocks on the file system.
[[nodiscard]] Status write_file_bytes(std::filesystem::path const& file, std::string_view bytes);

} // namespace orvane::minecraft
