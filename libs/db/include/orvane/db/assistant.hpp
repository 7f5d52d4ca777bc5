// The assistant's stored chats and applied actions, and the JSON form of a conversation summary.
#pragma once

#include <orvane/core/json_codec.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::db {

// The title a conversation carries until its first question renames it.
inline constexpr std::string_view default_conversation_title = "New conversation";

struct ConversationSummary {
    std::string id;
    std::string title;
    std::optional<std::string> model;
    std::string created_at;
    std::string updated_at;
    std::uint64_t message_count = 0;

    friend bool operator==(ConversationSummary const&, ConversationSummary const&) = default;
};

struct AiMessageRow {
    std::int64_t id = 0;
    std::string conversation_id;
    std::string role; // "user", "assistant" or "tool"
    std::string content;
    std::string created_at;

    friend bool operator==(AiMessageRow const&, AiMessageRow const&) = default;
};

struct AiActionRow {
    std::int64_t id = 0;
    std::string at;
    std::string tool;
    std::string payload; // What the undo of this action reads.
    std::string outcome; // "applied" or "undone"
    std::optional<std::string> detail;

    friend bool operator==(AiActionRow const&, AiActionRow const&) = default;
};

} // namespace orvane::db

template <>
struct orvane::json::Codec<orvane::db::ConversationSummary>
    : orvane::json::RecordCodec<orvane::db::ConversationSummary> {
    using Summary = orvane::db::ConversationSummary;
    static constexpr std::string_view name = "ConversationSummary";
    static constexpr auto fields = std::tuple {
        json::required("id", &Summary::id),
        json::required("title", &Summary::title),
        json::optional("model", &Summary::model),
        json::required("createdAt", &Summary::created_at),
        json::required("updatedAt", &Summary::updated_at),
        json::required("messageCount", &Summary::message_count),
    };
};
