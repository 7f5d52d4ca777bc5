// Telling whether a process recorded earlier (by its id, in a stored task) still runs the same program, naming our
// own program for that comparison, and finding and signalling the processes that hold a file open.
#pragma once

#include <orvane/core/file_lock.hpp>
#include <orvane/core/result.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// One process as it was when it was found: a process id alone may name another process by the time it is used.
struct ProcessIdentity {
    std::uint32_t pid = 0;
    std::uint64_t start_ticks = 0; // Its start, from /proc/<pid>/stat: with the id, it tells this process from later ones.
    std::string name;              // The kernel's short command name (/proc/<pid>/comm).
    friend bool operator==(ProcessIdentity const&, ProcessIdentity const&) = default;
};

// The processes of this user, this one left out, that hold `file` open (a descriptor of theirs leads to it, by
// device and inode), in the order of their ids. A process that ends or shuts us out while it is read is passed
// over. Io naming `proc_dir` when it cannot be listed. Blocks on the file system; any thread.
[[nodiscard]] Result<std::vector<ProcessIdentity>> processes_holding(FileIdentity file,
                                                                     std::filesystem::path const& proc_dir = "/proc");

// Whether the signal was sent.
enum class Signalled : bool { No, Yes };

// Sends `signal` to `process` only while its id still names the process found (its start time is checked after the
// process is pinned by a descriptor, so the id cannot pass to another process between the check and the signal).
// No when it has ended or its id names another process by now. Process "could not signal process {pid}: {why}"
// otherwise. Any thread.
[[nodiscard]] Result<Signalled> signal_process(ProcessIdentity const& process, int signal);

// The full path of the running program. Other with the system's text when it cannot be read. Any thread.
[[nodiscard]] Result<std::filesystem::path> current_executable_path();

} // namespace orvane::core
