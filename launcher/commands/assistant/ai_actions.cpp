/*
 * Applies a change the assistant proposed, undoes it later and lists recent actions. Applying runs
 * the call and then records it as JSON, together with the call that would reverse it when the tool
 * supplies one. Undoing reads that reverse call back, runs it through the same execute_tool_call
 * and marks the row. The UndoGate shared between requests holds the ids whose undo is in progress.
 */
#include "commands/assistant/assistant_commands.hpp"

#include "operations/assistant/assistant_rows.hpp"
#include "operations/assistant/tool_calls.hpp"
#include "operations/assistant/tool_execution.hpp"
#include "bridge/events.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/time.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/core/warn_on_failure.hpp>

#include <fmt/format.h>

namespace orvane::launcher {

namespace {

constexpr std::uint32_t default_listed_actions = 20;

// Holds one action's undo: a second undo of the same action arriving meanwhile is refused instead of running twice.
class UndoTicket {
public:
    static std::optional<UndoTicket> take(UndoGate& gate, std::int64_t id)
    {
        std::lock_guard const lock(gate.mutex);
        // The insert reports false when the id is already there. The mutex is held just for this
        // lookup, so undos of different actions can run side by side.
        if (!gate.running.insert(id).second)
            return std::nullopt;
        return UndoTicket(gate, id);
    }
    // The emptied source must not release the id. take moves a temporary ticket into its optional
    // while it still holds the mutex; if that temporary kept its gate, its destructor would erase
    // the id and lock a mutex this thread already has.
    UndoTicket(UndoTicket&& other) noexcept : m_gate(std::exchange(other.m_gate, nullptr)), m_id(other.m_id) { }
    UndoTicket& operator=(UndoTicket&&) = delete;
    ~UndoTicket()
    {
        if (!m_gate)
            return;
        std::lock_guard const lock(m_gate->mutex);
        m_gate->running.erase(m_id);
    }

private:
    UndoTicket(UndoGate& gate, std::int64_t id) : m_gate(&gate), m_id(id) { }
    UndoGate* m_gate;
    std::int64_t m_id;
};

} // namespace

CommandResult<ToolOutcome> ai_tool_apply(AppState& state, EventEmitter& events, args::AiToolApply args)
{
    // These checks all come before execute_tool_call, so a refused request changes nothing and
    // leaves no row.
    auto const spec = ORVANE_TRY_COMMAND(require_confirmation(args.tool));
    auto const call = ORVANE_TRY_COMMAND(parse_tool_call(args.tool, args.argument));
    if (!spec.mutating)
        return tl::unexpected(command_error("not_mutating", "Reading actions do not need confirmation."));
    auto const outcome = ORVANE_TRY_COMMAND(execute_tool_call(state, call));
    auto const payload = json::to_json(call);
    // Not every action can be reversed. Without an undo call the row is stored with none, the
    // answer says so, and ai_action_undo refuses it later.
    std::optional<std::string> const undo = outcome.undo ? std::optional(json::to_json(*outcome.undo)) : std::nullopt;
    // Written only after the call succeeded, so a row marked "applied" does not stand for an
    // action that failed.
    auto const id = ORVANE_TRY_COMMAND(state.db.insert_ai_action(core::now_rfc3339(), args.tool, payload, "applied",
        undo ? std::optional<std::string_view>(*undo) : std::nullopt));
    // A blank conversation id counts as none: the action is applied and recorded but not noted in
    // a chat.
    if (args.conversation_id && !core::is_blank(*args.conversation_id)) {
        // The change is made and recorded by now, so a note that cannot be written is only logged.
        auto const noted = state.db.append_ai_message(*args.conversation_id, "assistant",
                                                      fmt::format("Applied: {}", outcome.summary), core::now_rfc3339());
        core::warn_on_failure(noted, "orvane::ai", "the applied action was not noted in its conversation");
        events.emit(events::ai_tool, AiToolEvent { *args.conversation_id, args.tool, outcome.summary });
    }
    return ToolOutcome { id, outcome.summary, undo.has_value() };
}

CommandResult<std::string> ai_action_undo(AppState& state, UndoGate& gate, args::AiActionUndo args)
{
    // Taken before the row is read and held until the function returns. Two requests could
    // otherwise both see the row as not yet undone and both run it; this way a request that comes
    // after the first has ended finds "undone".
    auto const ticket = UndoTicket::take(gate, args.action_id);
    if (!ticket)
        return core_rejection(core::CoreError::invalid_input("this action is being undone already"));
    auto const row = ORVANE_TRY_COMMAND(state.db.get_ai_action(args.action_id));
    if (row.outcome == "undone")
        return core_rejection(core::CoreError::invalid_input("this action has already been undone"));
    if (!row.detail)
        return core_rejection(
            core::CoreError::invalid_input("this action recorded no previous value, so it cannot be undone"));
    // The stored call is parsed anew, so a payload that no longer fits its codec is refused before
    // anything runs.
    auto const call = json::from_json<ToolCall>(*row.detail);
    if (!call)
        return core_rejection(core::CoreError::invalid_input(
            fmt::format("the recorded undo payload is unreadable: {}", call.error().text())));
    // Runs before the row is marked, so a failed undo leaves the action open for another try. The
    // undo gets no row of its own, and any reverse call it returns is dropped.
    auto const outcome = ORVANE_TRY_COMMAND(execute_tool_call(state, *call));
    ORVANE_TRY_COMMAND(state.db.mark_ai_action_undone(args.action_id));
    return outcome.summary;
}

CommandResult<std::vector<ActionRecord>> ai_actions_recent(AppState& state, args::AiActionsRecent args)
{
    auto rows = ORVANE_TRY_COMMAND(state.db.recent_ai_actions(args.limit.value_or(default_listed_actions)));
    return to_action_records(rows);
}

} // namespace orvane::launcher
