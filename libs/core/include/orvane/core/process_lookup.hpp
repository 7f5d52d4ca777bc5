// Telling whether a process recorded earlier (by its id, in a stored task) still runs the same program, and
// naming our own program for that comparison.
#pragma once

#include <orvane/core/result.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::core {

// True when process `pid` exists and its executable's file name is exactly `executable_name`. The kernel's
// short command name (at most 15 bytes) stands in when the executable link cannot be read. False when nothing
// can be read. Reads `proc_dir`; any thread.
[[nodiscard]] bool process_is_running(std::uint32_t pid, std::string_view executable_name,
    std::filesystem::path const& proc_dir = "/proc");

// The start time in a /proc/<pid>/stat text: clock ticks after boot. Nothing when the text has no such field. The
// command name in parentheses may itself hold blanks and parentheses. Pure.
[[nodiscard]] std::optional<std::uint64_t> stat_start_ticks(std::string_view stat_text);

// How long ago this process was started, by the kernel's own record of its start, so that a start-up figure counts
// from the spawn rather than from the moment the program first read a clock. Nothing when the record cannot be
// read. Any thread.
[[nodiscard]] std::optional<std::chrono::milliseconds> own_process_age();

// The full path of the running program. Other with the system's text when it cannot be read. Any thread.
[[nodiscard]] Result<std::filesystem::path> current_executable_path();

} // namespace orvane::core
