// Reading the small text files of the kernel and the system (/proc, /sys, os-release) and splitting them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::core {

// The whole file, at most `max_bytes` of it; nullopt when it cannot be opened or read. /proc files report a
// size of 0, so the file is read until its end rather than by its size.
[[nodiscard]] std::optional<std::string> read_small_file(std::filesystem::path const& file,
    std::size_t max_bytes = 4 * 1024 * 1024);

// Lines split at LF, a CR before the LF removed; a final line without LF is kept.
[[nodiscard]] std::vector<std::string_view> split_lines(std::string_view text);

} // namespace orvane::core
