// Turning what the model (or the front end, on its behalf) names into a typed, checked assistant action, and the
// one line that tells the user what an action does.
#pragma once

#include "bridge/records/tool_call.hpp"

#include <orvane/ai/tool_table.hpp>
#include <orvane/core/result.hpp>

#include <string>
#include <string_view>

namespace orvane::launcher {

// A call of one of the offered tools with its arguments read and checked; the ids trimmed. InvalidInput "{name} is
// not a tool this launcher provides", "the action arguments are not the expected JSON object: {reader's text}",
// "the action is missing its {member} argument" or a check's own text. Never yields EnableMod. Touches no file or
// database and does not look whether the instance or server exists. Pure; any thread.
[[nodiscard]] Result<ToolCall> parse_tool_call(std::string_view tool, std::string_view argument);

// The tool's row for a request the user confirmed; InvalidInput "{name} is not a tool this launcher provides".
[[nodiscard]] Result<ai::ToolSpec> require_confirmation(std::string_view tool);

// "Set the heap of instance a to 4096 MB" and the like. Pure.
[[nodiscard]] std::string describe_tool_call(ToolCall const& call);

// True for the tools the table does not mark as changing anything: the reading tools, which the assistant runs by
// itself.
[[nodiscard]] bool is_read_only(ToolCall const& call);

} // namespace orvane::launcher
