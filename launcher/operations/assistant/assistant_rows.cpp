/*
 * Turns stored rows and parsed action blocks into the records that the model or the front end
 * receives. The row conversions keep the order of their input. Proposals go through
 * parse_tool_call and is_read_only, so a block is judged by the same parsing rules that build a
 * ToolCall, and its summary comes from describe_tool_call, as do those of stored actions. Nothing
 * here runs an action or writes to the database.
 */
#include "operations/assistant/assistant_rows.hpp"

#include "operations/assistant/tool_calls.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/json_codec.hpp>

#include <fmt/format.h>

namespace orvane::launcher {

namespace {

constexpr std::string_view read_only_refusal =
    "this action only reads data and is run automatically; ask again if the answer did not include its result";

} // namespace

std::vector<ai::ChatMessage> to_chat_history(std::vector<db::AiMessageRow> const& rows)
{
    std::vector<ai::ChatMessage> history;
    for (auto const& row : rows) {
        // A row with a role other than these two is skipped, so the history can be shorter than
        // `rows`.
        if (row.role == "assistant")
            history.push_back(ai::assistant_message(row.content));
        else if (row.role == "user")
            history.push_back(ai::user_message(row.content));
    }
    return history;
}

std::vector<ConversationMessage> to_conversation_messages(std::vector<db::AiMessageRow> const& rows)
{
    std::vector<ConversationMessage> messages;
    messages.reserve(rows.size());
    for (auto const& row : rows)
        messages.push_back({ row.id, row.role, row.content, row.created_at });
    return messages;
}

std::vector<ActionRecord> to_action_records(std::vector<db::AiActionRow> const& rows)
{
    std::vector<ActionRecord> records;
    records.reserve(rows.size());
    for (auto const& row : rows) {
        // The payload is decoded as a whole ToolCall, not as the model's argument text. A row that
        // fails to decode stays in the list under its tool name.
        auto const call = json::from_json<ToolCall>(row.payload);
        auto summary = call ? describe_tool_call(*call) : fmt::format("{} (unreadable payload)", row.tool);
        // The last value is the undo flag: an "applied" row without a detail gets false, and so
        // does a row with a detail but another outcome.
        records.push_back({ row.id, row.at, row.tool, std::move(summary), row.outcome,
                            row.outcome == "applied" && row.detail.has_value() });
    }
    return records;
}

// Sorts a block into one of three cases: arguments that do not parse, a read-only call, or a
// change. Only the last is valid, and it alone leaves `error` unset.
Proposal make_proposal(ai::ActionBlock const& block)
{
    Proposal proposal;
    proposal.tool = block.tool;
    proposal.argument = block.argument;
    // Looked up apart from the parsing, so a known tool with bad arguments still shows its proper
    // description.
    auto const spec = ai::find_tool(block.tool);
    proposal.description = spec ? std::string(spec->description) : std::string("Unknown action");
    auto const call = parse_tool_call(block.tool, block.argument);
    if (!call) {
        proposal.summary = call.error().message();
        proposal.error = proposal.summary;
        // Without a parsed call is_read_only cannot be asked, so the block is marked as a change,
        // though not a valid one.
        proposal.mutating = true;
        proposal.valid = false;
    } else if (is_read_only(*call)) {
        proposal.summary = describe_tool_call(*call);
        proposal.error = std::string(read_only_refusal);
        proposal.mutating = false;
        proposal.valid = false;
    } else {
        proposal.summary = describe_tool_call(*call);
        proposal.mutating = true;
        proposal.valid = true;
    }
    return proposal;
}

std::vector<Proposal> to_proposals(std::vector<ai::ActionBlock> const& blocks)
{
    std::vector<Proposal> proposals;
    proposals.reserve(blocks.size());
    for (auto const& block : blocks)
        proposals.push_back(make_proposal(block));
    return proposals;
}

} // namespace orvane::launcher
