// Argument records of the assistant's and the log analysis's commands.
#pragma once

#include "bridge/arguments.hpp"
#include "bridge/command_list.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::launcher::args {

struct AiActionUndo {
    // Signed 64-bit; 0 is only the starting value, and the record cannot show whether it was
    // given.
    std::int64_t action_id = 0;
};

struct AiActionsRecent {
    // Empty means no limit was given, which stays distinct from a given 0.
    std::optional<std::uint32_t> limit;
};

struct AiCancel {
    std::string conversation_id;
};

// A question with its optional surroundings. The conversation, instance and server are independent
// of each other, so any mix of them can be present, and the code that uses the record has to cope
// with each mix.
struct AiChat {
    std::optional<std::string> conversation_id;
    std::string question;
    std::optional<std::string> instance_id;
    std::optional<std::string> server_id;
    // A plain bool, so a flag that was never set looks the same as a given false.
    bool include_log = false;
};

struct AiConversation {
    std::string id;
};

struct AiConversationDelete {
    std::string id;
};

struct AiConversations {
    std::optional<std::string> query;
    std::optional<std::uint32_t> limit;
};

struct AiStatus { };

struct AiToolApply {
    std::optional<std::string> conversation_id;
    std::string tool;
    // One string whatever the tool, so anything with more structure has to be carried inside this
    // text.
    std::string argument;
};

// The type ties the two sources to no rule: neither, one or both may be set, and choosing between
// them is left to the code that uses the record.
struct DiagnosticsAnalyze {
    std::optional<std::string> text;
    std::optional<std::string> path;
};

} // namespace orvane::launcher::args

namespace orvane::launcher {

// Ties the record to its command: `command` is the name, and `keys` pairs the text key of an
// argument with the field it belongs to. The specialisation stands outside `args` because a
// template may be specialised only in its own namespace or one that encloses it.
template <>
struct CommandArguments<args::AiActionUndo> {
    static constexpr auto command = command_names::ai_action_undo;
    // Fields are named by member pointer, so renaming one stops the build here; the quoted key is
    // plain text that the compiler does not compare with the field.
    static constexpr auto keys = std::tuple {
        argument("actionId", &args::AiActionUndo::action_id),
    };
};

template <>
struct CommandArguments<args::AiActionsRecent> {
    static constexpr auto command = command_names::ai_actions_recent;
    static constexpr auto keys = std::tuple {
        argument("limit", &args::AiActionsRecent::limit),
    };
};

template <>
struct CommandArguments<args::AiCancel> {
    static constexpr auto command = command_names::ai_cancel;
    static constexpr auto keys = std::tuple {
        argument("conversationId", &args::AiCancel::conversation_id),
    };
};

template <>
struct CommandArguments<args::AiChat> {
    static constexpr auto command = command_names::ai_chat;
    static constexpr auto keys = std::tuple {
        argument("conversationId", &args::AiChat::conversation_id),
        argument("question", &args::AiChat::question),
        argument("instanceId", &args::AiChat::instance_id),
        argument("serverId", &args::AiChat::server_id),
        argument("includeLog", &args::AiChat::include_log),
    };
};

template <>
struct CommandArguments<args::AiConversation> {
    static constexpr auto command = command_names::ai_conversation;
    static constexpr auto keys = std::tuple {
        argument("id", &args::AiConversation::id),
    };
};

// Same single `id` as AiConversation, yet a separate record: the specialisation is picked by type,
// so one shared type could carry only one command.
template <>
struct CommandArguments<args::AiConversationDelete> {
    static constexpr auto command = command_names::ai_conversation_delete;
    static constexpr auto keys = std::tuple {
        argument("id", &args::AiConversationDelete::id),
    };
};

template <>
struct CommandArguments<args::AiConversations> {
    static constexpr auto command = command_names::ai_conversations;
    static constexpr auto keys = std::tuple {
        argument("query", &args::AiConversations::query),
        argument("limit", &args::AiConversations::limit),
    };
};

// `std::tuple {}` is deduced as `std::tuple<>`: the command has a name but no keys.
template <>
struct CommandArguments<args::AiStatus> {
    static constexpr auto command = command_names::ai_status;
    static constexpr auto keys = std::tuple {};
};

template <>
struct CommandArguments<args::AiToolApply> {
    static constexpr auto command = command_names::ai_tool_apply;
    static constexpr auto keys = std::tuple {
        argument("conversationId", &args::AiToolApply::conversation_id),
        argument("tool", &args::AiToolApply::tool),
        argument("argument", &args::AiToolApply::argument),
    };
};

template <>
struct CommandArguments<args::DiagnosticsAnalyze> {
    static constexpr auto command = command_names::diagnostics_analyze;
    static constexpr auto keys = std::tuple {
        argument("text", &args::DiagnosticsAnalyze::text),
        argument("path", &args::DiagnosticsAnalyze::path),
    };
};

} // namespace orvane::launcher
