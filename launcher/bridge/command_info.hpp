// What the dispatcher knows of a command before its arguments are read: its name and where its body runs.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvane::launcher {

enum class CommandMode : std::uint8_t {
    Task, // On the runtime's fixed workers; the invoke moves into the task. Quick bodies only.
    // On the runtime's blocking pool: bodies that wait on the network, a child process, a lock or long file work,
    // so they never take the workers from the quick ones.
    Blocking,
    Inline, // At once, on the thread that delivered the invoke (the window's event loop).
};

struct CommandInfo {
    std::string_view name;
    CommandMode mode;
};

} // namespace orvane::launcher
