// The model proposes actions inside its ordinary answer, as fenced blocks tagged `action` that hold one JSON object
// {"tool": ..., "argument": ...}. This finds them; what they are worth is decided by the tool parser.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane::ai {

struct ActionBlock {
    std::string tool;
    std::string argument; // The argument value written back as compact JSON.
    friend bool operator==(ActionBlock const&, ActionBlock const&) = default;
};

// The readable blocks in the order they close; an unreadable block, or one still open at the end, is left out.
// Never fails. Pure; any thread.
[[nodiscard]] std::vector<ActionBlock> extract_action_blocks(std::string_view answer);

} // namespace orvane::ai
