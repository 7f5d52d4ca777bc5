// The log analysis command of the assistant page: a pasted report or a chosen file, read and analysed by rules
// on the blocking pool, answered as the analysis record.
#pragma once

#include "bridge/args/assistant.hpp"
#include "bridge/dispatcher.hpp"
#include "state/app_state.hpp"

#include <orvane/core/runtime.hpp>
#include <orvane/diagnostics/analysis.hpp>
#include <orvane/diagnostics/analysis_json.hpp>
#include <orvane/diagnostics/log_file.hpp>

#include <cstddef>
#include <memory>

namespace orvane::launcher {

// Registers diagnostics_analyze; `max_file_bytes` is the most it reads of a chosen file. The body keeps `state`
// alive. Call while building the application, before the first dispatch.
void register_diagnostics_commands(CommandDispatcher& dispatcher, std::shared_ptr<AppState> state,
                                   std::size_t max_file_bytes = diagnostics::default_max_log_bytes);

// Analyses `text` when it is not blank (as given, untrimmed), else the file at `path` (any path, relative to the
// working folder), else "no_input". The read and the analysis each run on the runtime's blocking pool; the
// caller waits for them. Read failures through command_error_from_core ("io", or "invalid_input" for a file
// over `max_file_bytes`); "analysis_failed" when the analysis job ends without a result. Records nothing.
[[nodiscard]] CommandResult<diagnostics::Analysis> diagnostics_analyze(core::TaskRuntime& runtime,
                                                                       args::DiagnosticsAnalyze args,
                                                                       std::size_t max_file_bytes);

} // namespace orvane::launcher
