// The one writer of timestamps for stored records.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::core {

// Current UTC time as RFC 3339 in whole seconds with a `Z`: 2025-03-01T14:05:09Z. Any thread.
[[nodiscard]] std::string now_rfc3339();

// The same form for a given instant; the fraction of the second is dropped, never rounded.
[[nodiscard]] std::string format_rfc3339(std::chrono::system_clock::time_point instant);

// UTC with six fractional digits, as log lines carry it: 2026-01-31T17:04:05.123456Z.
[[nodiscard]] std::string format_rfc3339_micros(std::chrono::system_clock::time_point instant);

// UTC with the offset written "+00:00" and only as many fraction digits as the instant needs (none, 3, 6 or 9):
// 2026-01-31T17:04:05.120+00:00. Pure; any thread.
[[nodiscard]] std::string format_rfc3339_offset(std::chrono::system_clock::time_point instant);

// Reads an RFC 3339 time ("Z" or a numeric offset, any number of fraction digits, nanoseconds kept); nothing for
// any other text or an impossible date. Pure; any thread.
[[nodiscard]] std::optional<std::chrono::system_clock::time_point> parse_rfc3339(std::string_view text);

// UTC as "%Y%m%dT%H%M%S", for file names that must sort by time.
[[nodiscard]] std::string format_compact_stamp(std::chrono::system_clock::time_point instant);

} // namespace orvane::core
