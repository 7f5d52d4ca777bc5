/*
 * Turns a pasted report or a log file into an analysis, using up to two blocking-pool jobs in
 * sequence: the read, needed only for a file, and then the analysis of the text. The calling
 * thread waits for each, and a failed read ends the command before any analysis starts.
 */
#include "commands/diagnostics/diagnostics_commands.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/utf8.hpp>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace orvane::launcher {

namespace {

// Folds two kinds of failure into one Result: a job without an outcome becomes an I/O error, while
// a failure from read_log_text itself passes through the last line unchanged.
Result<std::string> read_on_pool(core::TaskRuntime& runtime, std::filesystem::path const& file,
                                 std::size_t max_file_bytes)
{
    auto job = runtime.spawn_blocking([file, max_file_bytes] { return diagnostics::read_log_text(file, max_file_bytes); });
    auto outcome = job.wait();
    if (!outcome)
        // The read never ran to its end (the runtime is shutting down): an I/O failure as far as the user can tell.
        return fail(core::CoreError::io(file, std::make_error_code(std::errc::operation_canceled)));
    return std::move(*outcome);
}

} // namespace

CommandResult<diagnostics::Analysis> diagnostics_analyze(core::TaskRuntime& runtime, args::DiagnosticsAnalyze args,
                                                         std::size_t max_file_bytes)
{
    std::string text;
    // Pasted text wins over a path, but blank text does not count: "  " with a path reads the
    // file. A file's content gets no such blank check.
    if (args.text && !core::is_blank(*args.text)) {
        text = std::move(*args.text);
    } else if (args.path) {
        text = ORVANE_TRY_COMMAND(read_on_pool(runtime, *args.path, max_file_bytes));
    } else {
        return tl::unexpected(command_error("no_input", "Paste a crash report or choose a log file first."));
    }
    // The text is moved into the job, so a large log is not copied again and the job owns what it
    // reads.
    auto job = runtime.spawn_blocking([text = std::move(text)] { return diagnostics::analyze_log(text); });
    auto analysis = job.wait();
    if (!analysis)
        return tl::unexpected(command_error_msg("analysis_failed", analysis.error().text()));
    return std::move(*analysis);
}

void register_diagnostics_commands(CommandDispatcher& dispatcher, std::shared_ptr<AppState> state,
                                   std::size_t max_file_bytes)
{
    dispatcher.set_body<args::DiagnosticsAnalyze>(BodyPace::Waits,
        [state, max_file_bytes](args::DiagnosticsAnalyze args, CommandContext const&) {
            return diagnostics_analyze(state->runtime, std::move(args), max_file_bytes);
        });
}

} // namespace orvane::launcher
