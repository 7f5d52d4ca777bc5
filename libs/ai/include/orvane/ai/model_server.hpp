// What the launcher exchanges with the local model server: the chat request it sends (written compact), the
// list of installed models it reads and one line of a streamed answer. A model list without "models" has none;
// "models": null refuses it.
#pragma once

#include <orvane/core/json_codec.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::ai {

struct TagDetails {
    std::optional<std::string> parameter_size;
    std::optional<std::string> family;
    friend bool operator==(TagDetails const&, TagDetails const&) = default;
};

struct TagModel {
    std::string name;
    std::optional<std::uint64_t> size;
    std::optional<TagDetails> details;
    friend bool operator==(TagModel const&, TagModel const&) = default;
};

struct TagsResponse {
    std::vector<TagModel> models;
    friend bool operator==(TagsResponse const&, TagsResponse const&) = default;
};

struct ChatMessage {
    std::string role;
    std::string content;
    friend bool operator==(ChatMessage const&, ChatMessage const&) = default;
};

// Written as the shortest decimal that reads back to the same 32-bit value; not finite: null.
struct ChatOptions {
    float temperature = 0;
    friend bool operator==(ChatOptions const&, ChatOptions const&) = default;
};

[[nodiscard]] inline ChatMessage system_message(std::string content) { return { "system", std::move(content) }; }
[[nodiscard]] inline ChatMessage user_message(std::string content) { return { "user", std::move(content) }; }
[[nodiscard]] inline ChatMessage assistant_message(std::string content) { return { "assistant", std::move(content) }; }

// One line of a streamed answer: a piece of the answer, or the server's error.
struct StreamChunk {
    std::optional<ChatMessage> message;
    std::optional<std::string> error;
};

struct ChatRequest {
    std::string model;
    std::vector<ChatMessage> messages;
    bool stream = false;
    ChatOptions options;
    friend bool operator==(ChatRequest const&, ChatRequest const&) = default;
};

} // namespace orvane::ai

namespace orvane::json {

template <>
struct Codec<ai::TagDetails> : RecordCodec<ai::TagDetails> {
    static constexpr std::string_view name = "TagDetails";
    static constexpr auto fields = std::tuple {
        optional("parameter_size", &ai::TagDetails::parameter_size),
        optional("family", &ai::TagDetails::family),
    };
};

template <>
struct Codec<ai::TagModel> : RecordCodec<ai::TagModel> {
    static constexpr std::string_view name = "TagModel";
    static constexpr auto fields = std::tuple {
        required("name", &ai::TagModel::name),
        optional("size", &ai::TagModel::size),
        optional("details", &ai::TagModel::details),
    };
};

template <>
struct Codec<ai::TagsResponse> : RecordCodec<ai::TagsResponse> {
    static constexpr std::string_view name = "TagsResponse";
    static constexpr auto fields = std::tuple {
        defaulted("models", &ai::TagsResponse::models),
    };
};

template <>
struct Codec<ai::ChatMessage> : RecordCodec<ai::ChatMessage> {
    static constexpr std::string_view name = "ChatMessage";
    static constexpr auto fields = std::tuple {
        required("role", &ai::ChatMessage::role),
        required("content", &ai::ChatMessage::content),
    };
};

template <>
struct Codec<ai::StreamChunk> : RecordCodec<ai::StreamChunk> {
    static constexpr std::string_view name = "StreamChunk";
    static constexpr auto fields = std::tuple {
        optional("message", &ai::StreamChunk::message),
        optional("error", &ai::StreamChunk::error),
    };
};

template <>
struct Codec<ai::ChatOptions> : RecordCodec<ai::ChatOptions> {
    static constexpr std::string_view name = "ChatOptions";
    static constexpr auto fields = std::tuple {
        required("temperature", &ai::ChatOptions::temperature),
    };
};

template <>
struct Codec<ai::ChatRequest> : RecordCodec<ai::ChatRequest> {
    static constexpr std::string_view name = "ChatRequest";
    static constexpr auto fields = std::tuple {
        required("model", &ai::ChatRequest::model),
        required("messages", &ai::ChatRequest::messages),
        required("stream", &ai::ChatRequest::stream),
        required("options", &ai::ChatRequest::options),
    };
};

} // namespace orvane::json
