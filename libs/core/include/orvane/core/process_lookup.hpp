// Telling whether a process recorded earlier (by its id, in a stored task) still runs the same program, naming our
// own program for that comparison, reading a process's record in /proc, and finding the processes that hold a file
// open, for a message to name them.
#pragma once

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

// Field `field` (numbered from 1 as proc(5) numbers them, at least 3) of a /proc/<pid>/stat text as a number.
// Nothing when the text has no such number. The command name in parentheses may itself hold blanks and parentheses.
// Pure.
[[nodiscard]] std::optional<std::uint64_t> stat_number(std::string_view stat_text, std::size_t field);

// The start time in a /proc/<pid>/stat text: clock ticks after boot. Nothing when the text has no such field. Pure.
[[nodiscard]] std::optional<std::uint64_t> stat_start_ticks(std::string_view stat_text);

// Process `pid`'s /proc/<pid>/stat text; nothing when it cannot be read (it has ended). Any thread.
[[nodiscard]] std::optional<std::string> process_stat_text(std::uint32_t pid);

// The kernel's short command name of process `pid` (/proc/<pid>/comm, at most 15 bytes); empty when it cannot be
// read. Any thread.
[[nodiscard]] std::string process_command_name(std::uint32_t pid);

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

// How far a search for the holders of a file may go: a machine may run many processes with many descriptors each,
// and a refusal that names them must come at once. The time is the bound that matters; the counts stop a search no
// clock would (a process with a million descriptors).
struct HolderSearchBounds {
    std::size_t processes = 1 << 22; // The kernel's largest process id: every process.
    std::size_t descriptors = 1 << 22; // Over all the processes read.
    std::chrono::milliseconds time { 1000 };
};

// The processes, this one left out, that hold the file open that the open descriptor `fd` of ours holds, in the
// order of their ids: as far as `bounds` reach. The processes `first` names (a run's recorded launcher and process)
// are read first, then this user's, then any other's this user may read. Each process's descriptors are compared by
// the mount and inode its /proc/<pid>/fdinfo shows against ours there (one table, no device numbers), so nothing here
// touches another process's files: a hung mount one of them holds open cannot stop the search. A process that ends
// or shuts us out while it is read is passed over. Io naming `proc_dir` when it cannot be listed. Any thread.
[[nodiscard]] Result<std::vector<ProcessIdentity>> processes_holding(int fd, HolderSearchBounds const& bounds = {},
                                                                     std::filesystem::path const& proc_dir = "/proc",
                                                                     std::vector<std::uint32_t> first = {});

// The file name of the program the process at `process_dir` (/proc/<pid>, /proc/self) runs, read from its exe link,
// a replaced file's " (deleted)" mark dropped; empty when the link cannot be read. Any thread.
[[nodiscard]] std::string executable_name_of(std::filesystem::path const& process_dir);

// The full path of the running program. Other with the system's text when it cannot be read. Any thread.
[[nodiscard]] Result<std::filesystem::path> current_executable_path();

} // namespace orvane::core
