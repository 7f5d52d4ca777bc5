/*
 * Carries out one assistant action. execute_tool_call picks a handler by the call's type; a
 * reading handler returns what it read as detail text, a changing one returns a summary and the
 * ToolCall that puts the old value back. Changes to an instance go through the shared operations,
 * with ensure_instance_not_running called from inside their callbacks so that it runs under the
 * claim. Both log readers go through read_log_tail_redacted, and tool_result turns the shared
 * operations' two kinds of failure into one.
 */
#include "operations/assistant/tool_execution.hpp"

#include "operations/assistant/tool_calls.hpp"
#include "operations/instance_settings_change.hpp"
#include "operations/content_toggle_change.hpp"
#include "operations/server_properties_change.hpp"
#include "state/jar_file_names.hpp"
#include "state/runs_elsewhere.hpp"

#include <orvane/ai/system_prompt.hpp>
#include <orvane/ai/tool_table.hpp>
#include <orvane/core/error.hpp>
#include <orvane/core/redact.hpp>
#include <orvane/core/time.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/diagnostics/analysis.hpp>
#include <orvane/minecraft/game_log_tail.hpp>
#include <orvane/minecraft/instance_store.hpp>
#include <orvane/minecraft/jvm_args.hpp>
#include <orvane/servers/server_properties.hpp>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <type_traits>
#include <utility>
#include <variant>

namespace fs = std::filesystem;

namespace orvane::launcher {

namespace {

// Limits only the names shown: with 250 files, list_mods still reports 250 and prints the first
// 200 in sorted order.
constexpr std::size_t listed_mods = 200;
// Applied after the byte limit of read_log_tail_redacted, so a log with long lines can give fewer
// lines than this.
constexpr std::size_t log_detail_lines = 400;
constexpr std::size_t reported_findings = 6;

// Takes the errno value as an argument, so pass errno straight from the failed call, before
// anything else can overwrite it.
core::CoreError io_error(fs::path const& path, int error)
{
    return core::CoreError::io(path, std::error_code(error, std::system_category()));
}

// The length test must come first: for a shorter text the subtraction would wrap round and substr
// would throw.
bool ends_with(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Looks at the entry itself without following links, so a link to a regular file is refused as
// well; a missing file gives false rather than an exception.
bool is_plain_file(fs::path const& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::regular;
}

// A dangling link counts as existing here. fs::exists would follow it and call the name free, and
// a POSIX rename onto that name would then replace the link.
bool exists_entry(fs::path const& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

std::string joined_jvm_args(std::vector<std::string> const& arguments)
{
    return arguments.empty() ? std::string("(none)") : fmt::format("{}", fmt::join(arguments, " "));
}

Result<ExecutionOutcome> read_settings(AppState& state, ai::ReadInstanceSettings const& call)
{
    auto const row = ORVANE_TRY(state.db.get_instance(call.instance_id));
    // The loader version brings its own leading space, so an instance without one leaves no gap
    // before the comma.
    auto const detail = fmt::format("Instance {} ({}): Minecraft {}, loader {}{}, heap {} MB, Java {}, extra JVM arguments: {}",
                                    row.name, row.id, row.mc_version, row.loader,
                                    row.loader_version ? " " + *row.loader_version : std::string(), row.memory_mb,
                                    row.java_path.value_or("automatic"), joined_jvm_args(row.jvm_args));
    return ExecutionOutcome { "Read the instance settings", detail, std::nullopt };
}

Result<ExecutionOutcome> list_mods(AppState& state, ai::ListInstanceMods const& call)
{
    auto const row = ORVANE_TRY(state.db.get_instance(call.instance_id));
    auto names = list_jar_file_names(fs::path(row.dir) / "mods").value_or(std::vector<std::string>());
    // File names on POSIX are raw bytes and need not be UTF-8. After this step a name is fit for
    // display but may differ from the one on disk.
    for (auto& name : names)
        name = core::utf8_lossy(name);
    std::sort(names.begin(), names.end());
    std::string detail;
    if (names.empty()) {
        detail = "No mod files are installed in this instance.";
    } else {
        // Keeps the end iterator below inside the vector: 3 names show 3, 250 names show 200.
        auto const shown = std::min(names.size(), listed_mods);
        detail = fmt::format("{} mod files ({}):\n{}", names.size(), row.name,
                             fmt::join(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(shown), "\n"));
    }
    return ExecutionOutcome { fmt::format("Listed {} mods", names.size()), detail, std::nullopt };
}

Result<ExecutionOutcome> read_latest_log(AppState& state, ai::ReadLatestLog const& call)
{
    auto const row = ORVANE_TRY(state.db.get_instance(call.instance_id));
    auto const relative = minecraft::game_log_relative_path(row.dir);
    // The instance folder itself is the border here, so the relative path may lead through a
    // subfolder but not out of the instance.
    auto const tail = ORVANE_TRY(read_log_tail_redacted(row.dir, relative));
    return ExecutionOutcome { "Read the latest log",
                              fmt::format("Last lines of {}:\n{}", relative, minecraft::last_lines(tail, log_detail_lines)),
                              std::nullopt };
}

Result<ExecutionOutcome> analyse_crash_report(AppState& state, ai::AnalyzeCrashReport const& call)
{
    // Checked before the name is used in a path; read_log_tail_redacted then checks separately
    // where that path really leads.
    ORVANE_TRY(ai::validate_file_name(call.filename));
    auto const row = ORVANE_TRY(state.db.get_instance(call.instance_id));
    auto const tail = ORVANE_TRY(read_log_tail_redacted(fs::path(row.dir) / "crash-reports", call.filename));
    // The analysis sees only the masked tail, so secrets are already replaced in what it quotes,
    // and whatever stands before the last 64 KiB of a long report plays no part.
    auto const analysis = diagnostics::analyze_log(tail);
    auto detail = fmt::format("Deterministic analysis: {}\n", analysis.summary);
    auto const shown = std::min(analysis.findings.size(), reported_findings);
    for (std::size_t index = 0; index < shown; ++index) {
        auto const& finding = analysis.findings[index];
        detail += fmt::format("- [{}] {}: {}\n", ai::severity_word(finding.severity), finding.code, finding.title);
    }
    return ExecutionOutcome { fmt::format("Analysed {}", call.filename), std::move(detail), std::nullopt };
}

// A shared operation's refusal as the tools report their failures.
template <class T>
Result<T> tool_result(minecraft::Outcome<T> outcome)
{
    // The error holds either a Refusal, of which only the message survives as InvalidInput, or a
    // CoreError, which passes through unchanged. A third alternative would make the std::get below
    // throw.
    if (outcome) {
        // Has to be decided at compile time, since an Outcome of void has no value to dereference.
        if constexpr (std::is_void_v<T>)
            return {};
        else
            return std::move(*outcome);
    }
    if (auto const* refusal = std::get_if<minecraft::Refusal>(&outcome.error()))
        return fail(core::CoreError::invalid_input(refusal->message));
    return fail(std::get<core::CoreError>(std::move(outcome).error()));
}

// The settings page's own change, refused while the game runs.
Result<minecraft::Instance> change_idle_instance(AppState& state, std::string_view id,
                                                 std::function<void(minecraft::InstanceChanges&)> const& change)
{
    return tool_result(change_instance_settings(state, id, [&](minecraft::InstanceChanges& changes) -> Status {
        // Checked while claimed: a launch needs the claim to get into the running table, so none slips in after this.
        ORVANE_TRY(ensure_instance_not_running(state, id));
        // Runs after the running check. Callers save the old value from inside this callback, so
        // their undo holds what was there when the instance was claimed.
        change(changes);
        return {};
    }));
}

Result<ExecutionOutcome> set_memory(AppState& state, ai::SetInstanceMemory const& call)
{
    // Repeated here because an undo read from the database reaches this function without passing
    // through parse_tool_call.
    ORVANE_TRY(ai::validate_memory_mb(call.memory_mb));
    std::uint32_t old_memory = 0;
    auto const instance = ORVANE_TRY(change_idle_instance(state, call.instance_id, [&](auto& changes) {
        // Stores the new value and keeps the old one in a single step. Going from 2048 to 4096
        // leaves 2048 in old_memory, which becomes the undo's value.
        old_memory = std::exchange(changes.memory_mb, call.memory_mb);
    }));
    return ExecutionOutcome { fmt::format("Heap of {} set to {} MB (was {} MB)", instance.name, call.memory_mb, old_memory),
                              std::nullopt, ToolCall(ai::SetInstanceMemory { instance.id, old_memory }) };
}

Result<ExecutionOutcome> edit_jvm_args(AppState& state, ai::EditInstanceJvmArgs const& call)
{
    // Matters only for its failure; what gets stored is the call's own list.
    ORVANE_TRY(minecraft::filter_jvm_args(call.jvm_args));
    // A stored undo never went through the parser: hold it to the assistant's own rules too.
    ORVANE_TRY(ai::validate_jvm_args(call.jvm_args));
    std::vector<std::string> old_arguments;
    auto const instance = ORVANE_TRY(change_idle_instance(state, call.instance_id, [&](auto& changes) {
        // The whole list is replaced, not added to, so an empty list clears the arguments, and the
        // undo must carry the complete old list.
        old_arguments = std::exchange(changes.jvm_args, call.jvm_args);
    }));
    return ExecutionOutcome { fmt::format("Extra JVM arguments of {} replaced ({} argument(s))", instance.name, call.jvm_args.size()),
                              std::nullopt, ToolCall(ai::EditInstanceJvmArgs { instance.id, std::move(old_arguments) }) };
}

// The tool's checks, made under the Mods page's claim so nothing else changes the instance meanwhile.
Status check_idle_mod_file(AppState& state, db::InstanceRow const& instance, std::string_view name)
{
    // Checked while claimed: a launch needs the claim to get into the running table, so none slips in after this.
    ORVANE_TRY(ensure_instance_not_running(state, instance.id));
    // Tested on the name exactly as the call gives it: the plain name when disabling, the one with
    // the suffix when enabling.
    if (!is_plain_file(fs::path(instance.dir) / "mods" / name))
        return fail(core::CoreError::not_found(fmt::format("mod {}", name)));
    return {};
}

Status check_mod_name_free(db::InstanceRow const& instance, std::string_view name)
{
    if (exists_entry(fs::path(instance.dir) / "mods" / name))
        return fail(core::CoreError::invalid_input(fmt::format("{} already exists in this instance", name)));
    return {};
}

Result<ExecutionOutcome> disable_mod(AppState& state, ai::DisableMod const& call)
{
    ORVANE_TRY(ai::validate_mod_file_name(call.filename));
    // The free-name check and the undo use this name while the rename uses
    // mods::disabled_file_path, so the two must agree on the suffix.
    auto const target_name = call.filename + ".disabled";
    // Runs inside change_content_enabled, under the claim and before the rename. A running game is
    // reported first, then a missing file, then a taken name.
    auto const checked = [&](db::InstanceRow const& instance) -> Status {
        ORVANE_TRY(check_idle_mod_file(state, instance, call.filename));
        return check_mod_name_free(instance, target_name);
    };
    auto const row = ORVANE_TRY(tool_result(
        change_content_enabled(state, call.instance_id, mods::ContentKind::Mod, call.filename, false, checked)));
    // Names the file as it is now called, with the suffix, because enable_mod expects the disabled
    // name.
    return ExecutionOutcome { fmt::format("Disabled {}", call.filename), std::nullopt,
                              ToolCall(ai::EnableMod { row.id, target_name }) };
}

Result<ExecutionOutcome> enable_mod(AppState& state, ai::EnableMod const& call)
{
    ORVANE_TRY(ai::validate_file_name(call.filename));
    constexpr std::string_view suffix = ".disabled";
    // Only noted here. The refusal waits for the callback, so a running game or a missing file is
    // reported first; new_name stays empty in that case and the callback fails before it can be
    // used. For a.jar.disabled, cutting the 9 characters of the suffix leaves a.jar.
    bool const disabled_name = call.filename.size() >= suffix.size() && ends_with(call.filename, suffix);
    // The row and the Mods page know the file by its plain name.
    auto const new_name = disabled_name ? call.filename.substr(0, call.filename.size() - suffix.size()) : std::string();
    auto const checked = [&](db::InstanceRow const& instance) -> Status {
        ORVANE_TRY(check_idle_mod_file(state, instance, call.filename));
        if (!disabled_name)
            return fail(core::CoreError::invalid_input(fmt::format("{} is not a disabled mod file", call.filename)));
        return check_mod_name_free(instance, new_name);
    };
    // Takes the plain name, although the call carries the disabled one; change_content_enabled
    // works out the disabled path itself.
    auto const row = ORVANE_TRY(tool_result(
        change_content_enabled(state, call.instance_id, mods::ContentKind::Mod, new_name, true, checked)));
    return ExecutionOutcome { fmt::format("Re-enabled {}", new_name), std::nullopt, ToolCall(ai::DisableMod { row.id, new_name }) };
}

// The settings page's own save: the server's operation lock, the port check, the validation.
Result<ExecutionOutcome> set_server_property(AppState& state, ai::SetServerProperty const& call)
{
    auto const change = ORVANE_TRY(tool_result(change_server_properties(state, call.server_id, { { call.key, call.value } })));
    // The operation can succeed without saving: a rejected value comes back as a list of issues,
    // not as an error, and has to be turned into a failure here.
    if (!change.result.saved)
        return fail(core::CoreError::invalid_input(fmt::format("the server refused this value \u2014 {}",
                                                               fmt::join(core::error_issue_texts(change.result.issues), "; "))));
    auto const server = ORVANE_TRY(state.db.get_server(call.server_id));
    std::string const old_value = core::property_value(change.before, call.key).value_or("");
    return ExecutionOutcome { .summary = fmt::format("{} set to {} in {}", call.key, call.value, server.name),
                              .detail = std::nullopt,
                              .undo = ToolCall { ai::SetServerProperty { call.server_id, call.key, old_value } } };
}

} // namespace

Status ensure_instance_not_running(AppState& state, std::string_view instance_id)
{
    auto const running_here = core::CoreError::invalid_input("close the game before changing this instance");
    // running_here is the text for a game run by this process. tool_result reduces a Refusal to
    // its message, so callers see a plain InvalidInput.
    return tool_result(refuse_write_under_run(state, core::ClaimedThing::Instance, instance_id, running_here));
}

// Works in two stages: the path is resolved and held inside base, then the file is opened and
// checked again through its descriptor, since the path may change between the two.
Result<std::string> read_log_tail_redacted(fs::path const& base, std::string_view relative)
{
    std::error_code error;
    // A linked folder ("crash-reports" pointing at /etc) would move the border the file is held inside.
    if (fs::is_symlink(base, error))
        return fail(core::CoreError::invalid_input(fmt::format("{} is a link, not a folder", base.string())));
    // Both sides must be canonical before they are compared. If a parent of base is a link, the
    // resolved file would otherwise appear to lie outside it.
    auto const resolved_base = fs::canonical(base, error);
    if (error)
        return fail(core::CoreError::io(base, error));
    auto const joined = base / fs::path(relative);
    // canonical needs the file to exist, so a missing log ends here as Io at the joined path.
    auto const resolved = fs::canonical(joined, error);
    if (error)
        return fail(core::CoreError::io(joined, error));
    auto const inside = fs::relative(resolved, resolved_base, error);
    if (error || inside.empty() || *inside.begin() == "..")
        return fail(core::CoreError::path_traversal(std::string(relative)));
    // The entry itself must be a file, not a link to one: a link is how a log would be swapped for a secret.
    auto const status = fs::symlink_status(joined, error);
    if (error)
        return fail(core::CoreError::io(joined, error));
    if (status.type() != fs::file_type::regular)
        return fail(core::CoreError::invalid_input("the selected log is not a regular file"));
    // O_NOFOLLOW fails if the last component has become a link since the checks, O_NONBLOCK keeps
    // the open of a FIFO without a writer from hanging, and O_CLOEXEC keeps the descriptor out of
    // programs started meanwhile.
    int const descriptor = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0)
        return fail(io_error(resolved, errno));
    // Closes the descriptor on every return below. A returned error is built before this
    // destructor runs, so close cannot disturb the errno it reports.
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } const closer { descriptor };
    struct stat facts {};
    // Asks about the opened file rather than the path, so the answer holds for the very bytes read
    // below.
    if (::fstat(descriptor, &facts) != 0)
        return fail(io_error(resolved, errno));
    if (!S_ISREG(facts.st_mode))
        return fail(core::CoreError::invalid_input("the selected log is not a regular file"));
    auto const size = static_cast<std::size_t>(facts.st_size);
    // A file of 100000 bytes is read from offset 34464, leaving 65536; one within the limit is
    // read from 0. The comparison also prevents the unsigned subtraction from wrapping.
    auto const start = size > tool_log_tail_bytes ? size - tool_log_tail_bytes : 0;
    std::string bytes(size - start, '\0');
    std::size_t done = 0;
    // pread may return less than asked for, so each round continues at start + done until the
    // buffer is full.
    while (done < bytes.size()) {
        auto const count = ::pread(descriptor, bytes.data() + done, bytes.size() - done, static_cast<off_t>(start + done));
        if (count < 0) {
            // A signal interrupted the call before anything was read, so the same range is simply
            // tried again.
            if (errno == EINTR)
                continue;
            return fail(io_error(resolved, errno));
        }
        // The file has become shorter since fstat; what was read so far is kept.
        if (count == 0)
            break;
        done += static_cast<std::size_t>(count);
    }
    // Drops the zero bytes left over when the loop ended early.
    bytes.resize(done);
    // The tail may begin in the middle of a multi-byte character, which the lossy decoding
    // replaces. Masking comes last and works on the decoded text, so callers get only the masked
    // form.
    return core::redact_secrets(core::utf8_lossy(bytes));
}

Result<ExecutionOutcome> execute_tool_call(AppState& state, ToolCall const& call)
{
    // There is no catch-all overload, so a new ToolCall alternative without a handler of its own
    // fails to compile at std::visit.
    struct Run {
        AppState& state;
        Result<ExecutionOutcome> operator()(ai::ReadInstanceSettings const& c) const { return read_settings(state, c); }
        Result<ExecutionOutcome> operator()(ai::ListInstanceMods const& c) const { return list_mods(state, c); }
        Result<ExecutionOutcome> operator()(ai::ReadLatestLog const& c) const { return read_latest_log(state, c); }
        Result<ExecutionOutcome> operator()(ai::AnalyzeCrashReport const& c) const { return analyse_crash_report(state, c); }
        Result<ExecutionOutcome> operator()(ai::SetInstanceMemory const& c) const { return set_memory(state, c); }
        Result<ExecutionOutcome> operator()(ai::DisableMod const& c) const { return disable_mod(state, c); }
        Result<ExecutionOutcome> operator()(ai::EditInstanceJvmArgs const& c) const { return edit_jvm_args(state, c); }
        Result<ExecutionOutcome> operator()(ai::SetServerProperty const& c) const { return set_server_property(state, c); }
        // parse_tool_call does not yield this type; disable_mod creates it as its undo.
        Result<ExecutionOutcome> operator()(ai::EnableMod const& c) const { return enable_mod(state, c); }
    };
    return std::visit(Run { state }, call);
}

} // namespace orvane::launcher
