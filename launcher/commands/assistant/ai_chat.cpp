/*
 * Answers one question to the assistant, streaming tokens to the front end as they come. The
 * question, history, instance, server and shared logs make up a prompt for a first pass; reading
 * actions found in that answer are run within limits, and their results feed a second pass whose
 * text replaces the first. The Turn carries what both passes share, and a CancelRegistration lets
 * the user stop either. Messages are stored along the way, so a failed or stopped turn keeps what
 * was stored before it ended.
 */
#include "commands/assistant/assistant_commands.hpp"

#include "operations/assistant/assistant_context.hpp"
#include "operations/assistant/assistant_rows.hpp"
#include "operations/assistant/tool_calls.hpp"
#include "operations/assistant/tool_execution.hpp"
#include "bridge/events.hpp"
#include "state/accessors.hpp"

#include <orvane/ai/action_blocks.hpp>
#include <orvane/ai/system_prompt.hpp>
#include <orvane/core/error.hpp>
#include <orvane/core/time.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/core/uuid.hpp>
#include <orvane/diagnostics/analysis.hpp>
#include <orvane/minecraft/instance_store.hpp>

#include <fmt/format.h>

#include <variant>

namespace fs = std::filesystem;

namespace orvane::launcher {

namespace {

constexpr std::uint32_t history_messages = 20;
// Counts only actions that succeeded; a failed one does not use up a place.
constexpr std::size_t read_actions_per_turn = 3;
constexpr std::string_view stopped_marker = "\n\n[stopped by you]";

// An empty id counts as absent, so no lookup is made with an empty key.
std::optional<std::string> given(std::optional<std::string> const& id)
{
    if (!id || id->empty())
        return std::nullopt;
    return id;
}

// The logs the user agreed to share, joined; nothing when none could be read.
std::optional<std::string> gather_logs(AppState& state, std::optional<std::string> const& instance_id,
                                       std::optional<std::string> const& server_id)
{
    // A missing row or an unreadable log just leaves its part out, since a question can be
    // answered without logs. Only the server's part gets a heading.
    std::vector<std::string> parts;
    if (instance_id) {
        if (auto row = state.db.get_instance(*instance_id))
            if (auto tail = read_log_tail_redacted(row->dir, minecraft::game_log_relative_path(row->dir)))
                parts.push_back(std::move(*tail));
    }
    if (server_id) {
        if (auto row = state.db.get_server(*server_id))
            if (auto tail = read_log_tail_redacted(row->dir, "logs/latest.log"))
                parts.push_back(fmt::format("Server log:\n{}", *tail));
    }
    if (parts.empty())
        return std::nullopt;
    return fmt::format("{}", fmt::join(parts, "\n\n"));
}

// Whether the turn may run a reading action by itself: only for its own instance, and logs only when shared.
bool runs_by_itself(ToolCall const& call, std::optional<std::string> const& instance_id, bool include_log)
{
    // False without an instance, so a turn that names none runs no action by itself.
    auto const for_turn = [&](std::string const& id) { return instance_id && *instance_id == id; };
    if (auto const* read = std::get_if<ai::ReadInstanceSettings>(&call))
        return for_turn(read->instance_id);
    if (auto const* list = std::get_if<ai::ListInstanceMods>(&call))
        return for_turn(list->instance_id);
    if (auto const* log = std::get_if<ai::ReadLatestLog>(&call))
        return include_log && for_turn(log->instance_id);
    if (auto const* report = std::get_if<ai::AnalyzeCrashReport>(&call))
        return include_log && for_turn(report->instance_id);
    // All other tools end here, including those that change something. A new reading tool stays
    // out of automatic runs until it gets a branch above.
    return false;
}

// Holds references to the state and the emitter, so it must not outlive the call that made it; the
// conversation id and model are its own copies.
struct Turn {
    AppState& state;
    EventEmitter& events;
    std::string conversation_id;
    std::string model;

    [[nodiscard]] Result<std::string> stream(ai::OllamaClient const& client, std::vector<ai::ChatMessage> messages,
                                             std::stop_token stop, std::string& partial) const
    {
        return ai::stream_chat(client, model, std::move(messages), std::nullopt, std::move(stop),
                               [&](std::string const& token) {
                                   // Kept in the caller's string because a stopped stream returns
                                   // only an error; without it the text already shown would be
                                   // lost.
                                   partial += token;
                                   events.emit(events::ai_token, AiTokenEvent { conversation_id, token });
                               });
    }

    [[nodiscard]] Status store(std::string_view role, std::string_view content) const
    {
        // The new message's row id is of no use here, so it is dropped to leave a plain success or
        // error.
        return state.db.append_ai_message(conversation_id, role, content, core::now_rfc3339()).map([](std::int64_t) { });
    }

    [[nodiscard]] ChatReply stopped(std::string content, std::vector<std::string> tools) const
    {
        return ChatReply { conversation_id, model, std::move(content), {}, std::move(tools), true };
    }
};

// Removes the turn's stop request however the turn ends.
class CancelRegistration {
public:
    CancelRegistration(AppState& state, std::string key)
        : m_state(state), m_key(std::move(key)), m_flag(begin_cancellable(state, m_key))
    {
    }
    ~CancelRegistration() { end_cancellable(m_state, m_key, m_flag); }
    CancelRegistration(CancelRegistration const&) = delete;
    CancelRegistration& operator=(CancelRegistration const&) = delete;
    [[nodiscard]] std::stop_token token() const { return m_flag->token(); }

private:
    AppState& m_state;
    // Must stay declared before m_flag: members are initialised in the order of declaration, and
    // begin_cancellable reads m_key.
    std::string m_key;
    CancelFlag m_flag;
};

} // namespace

CommandResult<ChatReply> answer_question(AppState& state, EventEmitter& events, args::AiChat args,
                                         AssistantOptions const& options)
{
    // Trimmed first, so a question of nothing but spaces is refused before a conversation is
    // created for it.
    auto const question = std::string(core::trim_unicode_whitespace(args.question));
    if (question.empty())
        return tl::unexpected(command_error("empty_question", "Ask a question first."));
    // Read once for the turn: both passes and the stored conversation use the same model even if
    // the settings change meanwhile.
    auto const settings = current_settings(state);
    if (!settings.ai_enabled)
        return tl::unexpected(command_error("ai_disabled", "The AI assistant is disabled in Settings."));
    if (core::is_blank(settings.ai_model))
        return tl::unexpected(command_error(
            "no_model", "Choose an AI model in Settings (install one with `ollama pull <model>` first)."));
    auto const client = ORVANE_TRY_COMMAND(ai::new_ollama_client(settings.ai_endpoint, options.client));

    // A missing or blank id starts a new conversation; the reply carries the id so that the next
    // question can continue it.
    auto const conversation_id =
        args.conversation_id && !core::is_blank(*args.conversation_id) ? *args.conversation_id : core::random_uuid_v4();
    // Only NotFound leads to a new conversation. Any other database error ends the turn, so that a
    // failed read is not taken for a missing row.
    if (auto existing = state.db.get_ai_conversation(conversation_id); !existing) {
        if (existing.error().kind() != core::ErrorKind::NotFound)
            return core_rejection(existing.error());
        ORVANE_TRY_COMMAND(state.db.create_ai_conversation(conversation_id, db::default_conversation_title,
                                                           settings.ai_model, core::now_rfc3339()));
    }
    // Read before the question is stored below. The question goes into the prompt through
    // context.question, and reading later would bring it in a second time as history.
    auto const rows = ORVANE_TRY_COMMAND(state.db.recent_ai_messages(conversation_id, history_messages));

    bool const include_log = args.include_log;
    auto const instance_id = given(args.instance_id);
    auto const server_id = given(args.server_id);
    ai::PromptContext context;
    context.log_budget = ai::default_log_budget_bytes;
    context.question = question;
    context.history = to_chat_history(rows);
    // An instance or server that was named but cannot be described ends the turn, before anything
    // is stored in the conversation; a log that cannot be read does not.
    if (instance_id) {
        context.instance = ORVANE_TRY_COMMAND(list_mods_for_assistant(state, *instance_id));
    }
    if (server_id) {
        context.server = ORVANE_TRY_COMMAND(describe_server_for_assistant(state, *server_id));
    }
    if (include_log) {
        context.log = gather_logs(state, instance_id, server_id);
        if (context.log)
            context.analysis = diagnostics::analyze_log(*context.log);
    }

    Turn const turn { state, events, conversation_id, settings.ai_model };
    // Stored before the model is asked, so the question stays in the conversation even when the
    // model fails or is stopped.
    ORVANE_TRY_COMMAND(turn.store("user", question));
    auto const prompt = ai::build_system_prompt(context);

    // Lives until the function returns, so one stop request covers the first pass, the tool runs'
    // aftermath and the second pass, whichever way the turn ends.
    CancelRegistration const registration(state, fmt::format("ai:{}", conversation_id));
    std::string first_partial;
    auto first = turn.stream(client, prompt, registration.token(), first_partial);
    if (!first) {
        // Only a stop by the user counts as an answer of its own. Other errors reject the command,
        // and the partial text is not stored.
        if (first.error().kind() != core::ErrorKind::Cancelled)
            return core_rejection(first.error());
        // A stop before any visible text stores no assistant message.
        if (!core::is_blank(first_partial))
            ORVANE_TRY_COMMAND(turn.store("assistant", first_partial + std::string(stopped_marker)));
        return turn.stopped(first_partial, {});
    }

    std::vector<std::string> tools;
    std::vector<std::string> results;
    std::size_t ran = 0;
    for (auto const& block : ai::extract_action_blocks(*first)) {
        if (ran == read_actions_per_turn)
            break;
        auto const call = parse_tool_call(block.tool, block.argument);
        // Blocks that do not parse, change something or reach beyond this turn are passed over
        // without a word to the model.
        if (!call || !is_read_only(*call) || !runs_by_itself(*call, instance_id, include_log))
            continue;
        auto const name = std::string(tool_name(*call));
        auto const outcome = execute_tool_call(state, *call);
        // The model is told of the failure so that it can answer without the data, but nothing is
        // stored in the conversation or shown as a tool run.
        if (!outcome) {
            results.push_back(fmt::format("{} failed: {}", name, outcome.error().message()));
            continue;
        }
        ++ran;
        // The detail is the full output; a tool without one gives its summary instead. Shortened
        // here once, so the stored message and the second prompt hold the same text.
        auto const output = ai::truncate_for_prompt(outcome->detail.value_or(outcome->summary));
        ORVANE_TRY_COMMAND(turn.store("tool", fmt::format("{}\n{}", outcome->summary, output)));
        events.emit(events::ai_tool, AiToolEvent { conversation_id, name, outcome->summary });
        tools.push_back(outcome->summary);
        results.push_back(fmt::format("{}:\n{}", name, output));
    }

    auto answer = std::move(*first);
    // Also true when every action failed, since failures are results too. With no results the
    // first answer is final and the model is not asked again.
    if (!results.empty()) {
        // The second prompt repeats the first and adds the model's own answer before the results,
        // so that the model can see what it asked for.
        auto second_prompt = prompt;
        second_prompt.push_back(ai::assistant_message(answer));
        second_prompt.push_back(ai::user_message(fmt::format(
            "Tool results you asked for:\n\n{}\n\nAnswer the question using them. Do not repeat the raw output unless "
            "it is the answer.",
            fmt::join(results, "\n\n"))));
        std::string second_partial;
        auto second = turn.stream(client, std::move(second_prompt), registration.token(), second_partial);
        if (!second) {
            if (second.error().kind() != core::ErrorKind::Cancelled)
                return core_rejection(second.error());
            // The first answer was not stored yet, so it goes in front of the partial second one;
            // otherwise the text the user already saw would be missing from the conversation.
            auto content = fmt::format("{}\n\n{}{}", answer, second_partial, stopped_marker);
            ORVANE_TRY_COMMAND(turn.store("assistant", content));
            return turn.stopped(std::move(content), std::move(tools));
        }
        // From here on only the second text counts: it is the one stored, returned and searched
        // for proposals.
        answer = std::move(*second);
    }

    ORVANE_TRY_COMMAND(turn.store("assistant", answer));
    // Keeps the conversation's model in step with the settings, as an older conversation may have
    // been started with another one.
    ORVANE_TRY_COMMAND(state.db.set_ai_conversation_model(conversation_id, settings.ai_model, core::now_rfc3339()));
    // Actions in the final text are offered to the user here, not run; a confirmed change goes
    // through ai_tool_apply.
    auto proposals = to_proposals(ai::extract_action_blocks(answer));
    state.db.log_activity("info", "ai", "answered a question",
                          fmt::format("model: {} \u00b7 conversation: {}", settings.ai_model, conversation_id));
    return ChatReply { conversation_id, settings.ai_model, std::move(answer), std::move(proposals), std::move(tools), false };
}

} // namespace orvane::launcher
