// The assistant's answers as the front end sees them. A conversation's summary is the database's record
// (db::ConversationSummary); the actions the assistant proposes are told in bridge/records/tool_call.hpp.
#pragma once

#include <orvane/core/json_codec.hpp>
#include <orvane/db/assistant.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::launcher {

// `size` in bytes.
struct ModelInfo {
    std::string name;
    std::optional<std::uint64_t> size;
    std::optional<std::string> parameter_size;
    std::optional<std::string> family;
    friend bool operator==(ModelInfo const&, ModelInfo const&) = default;
};

// `available` starts false, so a status that was never filled in reads as unavailable. `error` and
// `hint` are separate optionals, so either can be given without the other.
struct AiStatus {
    bool available = false;
    std::string endpoint;
    std::vector<ModelInfo> models;
    std::optional<std::string> error;
    std::optional<std::string> hint;
    friend bool operator==(AiStatus const&, AiStatus const&) = default;
};

// `tool` is a tool name ("set_instance_memory"); `argument` the tool's arguments as JSON text.
struct Proposal {
    std::string tool;
    std::string description;
    // Text inside text: `{"mb":4096}` crosses as the JSON string `"{\"mb\":4096}"`, so a reader
    // has to parse it a second time to reach the arguments.
    std::string argument;
    std::string summary;
    bool mutating = false;
    // Starts false, so a proposal counts as valid only after code has set it. `error` is a
    // separate member, and nothing in this record ties the two together.
    bool valid = false;
    std::optional<std::string> error;
    friend bool operator==(Proposal const&, Proposal const&) = default;
};

// A cancelled reply has the same shape as a finished one: the content and both lists are present,
// empty or not, so a reader must look at `cancelled` and not for a missing key.
struct ChatReply {
    std::string conversation_id;
    std::string model;
    std::string content;
    std::vector<Proposal> proposals;
    std::vector<std::string> tools;
    bool cancelled = false;
    friend bool operator==(ChatReply const&, ChatReply const&) = default;
};

struct ConversationMessage {
    std::int64_t id = 0;
    std::string role;
    std::string content;
    std::string created_at;
    friend bool operator==(ConversationMessage const&, ConversationMessage const&) = default;
};

// The defaulted comparison covers the summary and then the messages in order, so it needs
// `db::ConversationSummary` to be comparable with `==` too.
struct ConversationDetail {
    db::ConversationSummary conversation;
    std::vector<ConversationMessage> messages;
    friend bool operator==(ConversationDetail const&, ConversationDetail const&) = default;
};

struct ToolOutcome {
    std::int64_t action_id = 0;
    std::string summary;
    bool undoable = false;
    friend bool operator==(ToolOutcome const&, ToolOutcome const&) = default;
};

struct ActionRecord {
    std::int64_t id = 0;
    std::string at;
    std::string tool;
    std::string summary;
    std::string outcome;
    bool undoable = false;
    friend bool operator==(ActionRecord const&, ActionRecord const&) = default;
};

} // namespace orvane::launcher

namespace orvane::json {

// Declares only a name and a field table; reading and writing come from the `RecordCodec` base.
// The keys are spelled out because they can differ from the members, as `parameterSize` does from
// `parameter_size`, so renaming a member leaves the JSON alone while renaming a key changes what
// the front end sees.
template <>
struct Codec<launcher::ModelInfo> : RecordCodec<launcher::ModelInfo> {
    static constexpr std::string_view name = "ModelInfo";
    static constexpr auto fields = std::tuple {
        required("name", &launcher::ModelInfo::name),
        optional("size", &launcher::ModelInfo::size),
        optional("parameterSize", &launcher::ModelInfo::parameter_size),
        optional("family", &launcher::ModelInfo::family),
    };
};

// `models` is a list of records, so its elements go through `Codec<ModelInfo>`. That
// specialisation stands above because a specialisation must be declared before a use that would
// instantiate the general template.
template <>
struct Codec<launcher::AiStatus> : RecordCodec<launcher::AiStatus> {
    static constexpr std::string_view name = "AiStatus";
    static constexpr auto fields = std::tuple {
        required("available", &launcher::AiStatus::available),
        required("endpoint", &launcher::AiStatus::endpoint),
        required("models", &launcher::AiStatus::models),
        optional("error", &launcher::AiStatus::error),
        optional("hint", &launcher::AiStatus::hint),
    };
};

template <>
struct Codec<launcher::Proposal> : RecordCodec<launcher::Proposal> {
    static constexpr std::string_view name = "Proposal";
    // `error` is the one member held in a `std::optional`, and the one declared `optional` here;
    // keep the two in step when a member changes type.
    static constexpr auto fields = std::tuple {
        required("tool", &launcher::Proposal::tool),
        required("description", &launcher::Proposal::description),
        required("argument", &launcher::Proposal::argument),
        required("summary", &launcher::Proposal::summary),
        required("mutating", &launcher::Proposal::mutating),
        required("valid", &launcher::Proposal::valid),
        optional("error", &launcher::Proposal::error),
    };
};

template <>
struct Codec<launcher::ChatReply> : RecordCodec<launcher::ChatReply> {
    static constexpr std::string_view name = "ChatReply";
    static constexpr auto fields = std::tuple {
        required("conversationId", &launcher::ChatReply::conversation_id),
        required("model", &launcher::ChatReply::model),
        required("content", &launcher::ChatReply::content),
        required("proposals", &launcher::ChatReply::proposals),
        required("tools", &launcher::ChatReply::tools),
        required("cancelled", &launcher::ChatReply::cancelled),
    };
};

template <>
struct Codec<launcher::ConversationMessage> : RecordCodec<launcher::ConversationMessage> {
    static constexpr std::string_view name = "ConversationMessage";
    static constexpr auto fields = std::tuple {
        required("id", &launcher::ConversationMessage::id),
        required("role", &launcher::ConversationMessage::role),
        required("content", &launcher::ConversationMessage::content),
        required("createdAt", &launcher::ConversationMessage::created_at),
    };
};

// `conversation` nests the database record as a value of its own, so its JSON is set by that
// record's codec and a change there reaches the front end through this one.
template <>
struct Codec<launcher::ConversationDetail> : RecordCodec<launcher::ConversationDetail> {
    static constexpr std::string_view name = "ConversationDetail";
    static constexpr auto fields = std::tuple {
        required("conversation", &launcher::ConversationDetail::conversation),
        required("messages", &launcher::ConversationDetail::messages),
    };
};

template <>
struct Codec<launcher::ToolOutcome> : RecordCodec<launcher::ToolOutcome> {
    static constexpr std::string_view name = "ToolOutcome";
    static constexpr auto fields = std::tuple {
        required("actionId", &launcher::ToolOutcome::action_id),
        required("summary", &launcher::ToolOutcome::summary),
        required("undoable", &launcher::ToolOutcome::undoable),
    };
};

template <>
struct Codec<launcher::ActionRecord> : RecordCodec<launcher::ActionRecord> {
    static constexpr std::string_view name = "ActionRecord";
    // A member added to the struct needs an entry here as well: the defaulted comparison picks it
    // up by itself, the JSON does not.
    static constexpr auto fields = std::tuple {
        required("id", &launcher::ActionRecord::id),
        required("at", &launcher::ActionRecord::at),
        required("tool", &launcher::ActionRecord::tool),
        required("summary", &launcher::ActionRecord::summary),
        required("outcome", &launcher::ActionRecord::outcome),
        required("undoable", &launcher::ActionRecord::undoable),
    };
};

} // namespace orvane::json
