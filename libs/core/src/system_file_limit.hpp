// How much of a kernel or system file (/proc, /sys, os-release) detection reads.
#pragma once

#include <cstddef>

namespace orvane::core {

// Far above any real file of these kinds; a strange one is cut here rather than read whole.
inline constexpr std::size_t system_file_limit = 4 * 1024 * 1024;

} // namespace orvane::core
