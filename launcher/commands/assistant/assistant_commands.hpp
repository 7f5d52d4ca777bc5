// The assistant's commands: a turn (ai_chat) and its stop (ai_cancel), the stored conversations, the local model's
// status, and applying, undoing and listing the actions the assistant proposed.
#pragma once

#include "bridge/args/assistant.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/records/assistant.hpp"
#include "state/app_state.hpp"

#include <orvane/ai/ollama_client.hpp>
#include <orvane/core/json_codec.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace orvane::launcher {

struct AssistantOptions {
    ai::OllamaClientOptions client;
};

// Registers the nine ai_* bodies. The bodies keep `state` alive. Before the first dispatch.
void register_assistant_commands(CommandDispatcher& dispatcher, std::shared_ptr<AppState> state,
                                 AssistantOptions options = {});

// One turn: stores the question, streams the first answer as ai:token events, runs up to three of its reading
// actions for this turn's instance (ai:tool per success) and asks once more with their results, stores the final
// answer and returns it with its proposals. "empty_question", "ai_disabled", "no_model", or the code of the core
// error; a stop ends it with `cancelled` true. Blocks on the model server: the blocking pool.
[[nodiscard]] CommandResult<ChatReply> answer_question(AppState& state, EventEmitter& events, args::AiChat args,
                                                       AssistantOptions const& options);

// Never fails: every problem becomes a status with `available` false and texts for the user. Blocks on the model
// server.
[[nodiscard]] AiStatus ai_status(AppState& state, AssistantOptions const& options);

[[nodiscard]] CommandResult<std::vector<db::ConversationSummary>> ai_conversations(AppState& state,
                                                                                     args::AiConversations args);
[[nodiscard]] CommandResult<ConversationDetail> ai_conversation(AppState& state, args::AiConversation args);

// Which actions are being undone right now, so two undos of one action never both run.
struct UndoGate {
    std::mutex mutex;
    std::set<std::int64_t> running;
};

[[nodiscard]] CommandResult<ToolOutcome> ai_tool_apply(AppState& state, EventEmitter& events, args::AiToolApply args);
[[nodiscard]] CommandResult<std::string> ai_action_undo(AppState& state, UndoGate& gate, args::AiActionUndo args);
[[nodiscard]] CommandResult<std::vector<ActionRecord>> ai_actions_recent(AppState& state, args::AiActionsRecent args);

} // namespace orvane::launcher
