// The conversions the assistant commands apply to stored rows and to the model's answer: the history sent back
// to the model, a conversation's messages and the applied actions as the front end shows them, and the proposals
// found in an answer.
#pragma once

#include "bridge/records/assistant.hpp"

#include <orvane/ai/action_blocks.hpp>
#include <orvane/ai/model_server.hpp>
#include <orvane/db/assistant.hpp>

#include <vector>

namespace orvane::launcher {

// The "user" and "assistant" rows in order; "tool" rows (results read during a turn) are never sent back.
[[nodiscard]] std::vector<ai::ChatMessage> to_chat_history(std::vector<db::AiMessageRow> const& rows);

[[nodiscard]] std::vector<ConversationMessage> to_conversation_messages(std::vector<db::AiMessageRow> const& rows);

// Each row with the summary of its applied call ("{tool} (unreadable payload)" when it does not read) and whether
// it can still be undone.
[[nodiscard]] std::vector<ActionRecord> to_action_records(std::vector<db::AiActionRow> const& rows);

// Each block as the user sees it: a change to confirm, a refused one with its reason, or a reading action that the
// turn runs by itself (never applicable).
[[nodiscard]] Proposal make_proposal(ai::ActionBlock const& block);
[[nodiscard]] std::vector<Proposal> to_proposals(std::vector<ai::ActionBlock> const& blocks);

} // namespace orvane::launcher
