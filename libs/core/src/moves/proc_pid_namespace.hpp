// A process's id as /proc shows it and as this process names it, which differ when this process entered a pid
// namespace of its own without mounting a /proc for it (unshare --pid without --mount-proc): what is read from /proc
// and written down is an id of /proc's namespace, what the kernel's calls take is one of this process's own.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>

namespace orvane::core {

// The pid namespace whose ids /proc shows, by the stat of its ns/pid file (its nsfs device and inode), found once:
// this process's own, or that of the first process up its line of parents that runs in /proc's namespace. Nothing
// when it cannot be read.
[[nodiscard]] std::optional<struct stat> proc_pid_namespace();

// The id of the process the pidfd `pidfd` pins, as /proc shows it (its fdinfo); nothing once it has ended.
[[nodiscard]] std::optional<std::uint32_t> seen_pid(int pidfd);

// Process `pid` of this process's own pid namespace (a child just started) as /proc shows it; nothing once it has
// ended.
[[nodiscard]] std::optional<std::uint32_t> proc_pid_of(std::uint32_t pid);

// Process `seen` (as /proc shows it) by its id in this process's own pid namespace, to pin it by; nothing when it runs
// in none this process can name. Check the pinned process with seen_pid: a sibling namespace shares the depth.
[[nodiscard]] std::optional<std::uint32_t> own_pid_of(std::uint32_t seen);

// This process as /proc shows it.
[[nodiscard]] std::uint32_t own_proc_pid();

} // namespace orvane::core
