// Carrying out one checked assistant action against the instances, their mod files and logs: the only place where
// an assistant action touches files or the database. It trusts nothing about the call it is given (a stored undo
// comes from the database, an applied call from the page): every argument is checked again, file work stays in
// the instance's own folders, and nothing of an instance changes while its game runs.
#pragma once

#include "bridge/records/tool_call.hpp"
#include "state/app_state.hpp"

#include <orvane/core/result.hpp>
#include <orvane/db/database.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::launcher {

struct ExecutionOutcome {
    std::string summary; // One line for the user and the conversation.
    std::optional<std::string> detail; // What a reading action read.
    std::optional<ToolCall> undo; // Present exactly for the changes.
};

// The most of a log or crash report the assistant reads: its end.
inline constexpr std::size_t tool_log_tail_bytes = 64 * 1024;

// Runs `call`. NotFound "instance {id}" / "server {id}" / "mod {name}"; InvalidInput "close the game before
// changing this instance" (instance_runs_elsewhere()'s text while another process runs the game), a check's text,
// "{name} already exists in this instance", "{name} is not a disabled mod file", "another change to this instance is
// under way; try again in a moment", a shared change's refusal as its text; PathTraversal and the log reader's
// errors; Io for a rename; Database. A failure leaves what was done before it. Blocks on the file system and the
// database; any thread but a fixed worker's for long.
[[nodiscard]] Result<ExecutionOutcome> execute_tool_call(AppState& state, ToolCall const& call);

// InvalidInput "close the game before changing this instance" while the instance's game runs here, and with
// instance_runs_elsewhere()'s text while another process runs it.
[[nodiscard]] Status ensure_instance_not_running(AppState& state, std::string_view instance_id);

// The last tool_log_tail_bytes of the regular file `relative` inside `base` (links are refused, `base` itself
// included, and so is any path that resolves outside `base`), decoded lossily and with secrets masked. Io at the
// path; PathTraversal with `relative`; InvalidInput "the selected log is not a regular file" or "{base} is a link,
// not a folder". Never blocks on a FIFO. Blocks on the file system.
[[nodiscard]] Result<std::string> read_log_tail_redacted(std::filesystem::path const& base, std::string_view relative);

} // namespace orvane::launcher
