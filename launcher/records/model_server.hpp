// What the launcher exchanges with the local model server: the chat request it sends (written compact) and the
// list of installed models it reads. A model list without "models" has none; "models": null refuses it.
#pragma once

#include <orvane/core/json_codec.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::launcher {

// Both members are optional, so details that name neither still make a value.
struct TagDetails {
    std::optional<std::string> parameter_size;
    std::optional<std::string> family;
    friend bool operator==(TagDetails const&, TagDetails const&) = default;
};

struct TagModel {
    std::string name;
    std::optional<std::uint64_t> size;
    // Two levels of absence: no details at all, or details with members missing. Test this one
    // before reaching for `family`; the two cases also compare unequal.
    std::optional<TagDetails> details;
    friend bool operator==(TagModel const&, TagModel const&) = default;
};

struct TagsResponse {
    std::vector<TagModel> models;
    friend bool operator==(TagsResponse const&, TagsResponse const&) = default;
};

struct ChatMessage {
    // A plain string, so neither the type nor its codec restricts the roles; whoever builds the
    // message must pick one the server knows.
    std::string role;
    std::string content;
    friend bool operator==(ChatMessage const&, ChatMessage const&) = default;
};

// Written as the shortest decimal that reads back to the same 32-bit value; not finite: null.
struct ChatOptions {
    // Staying a float matters for the written text: 0.7f goes out as 0.7, while the same value
    // widened to double would read 0.699999988079071.
    float temperature = 0;
    friend bool operator==(ChatOptions const&, ChatOptions const&) = default;
};

struct ChatRequest {
    std::string model;
    std::vector<ChatMessage> messages;
    // Listed as required in the codec, so false is stated in the request and not left to the
    // server's own default.
    bool stream = false;
    ChatOptions options;
    friend bool operator==(ChatRequest const&, ChatRequest const&) = default;
};

} // namespace orvane::launcher

namespace orvane::json {

template <>
struct Codec<launcher::TagDetails> : RecordCodec<launcher::TagDetails> {
    static constexpr std::string_view name = "TagDetails";
    // Keys here keep the underscore of the server's format: "parameter_size", not the camel case
    // of the records meant for the front end.
    static constexpr auto fields = std::tuple {
        optional("parameter_size", &launcher::TagDetails::parameter_size),
        optional("family", &launcher::TagDetails::family),
    };
};

template <>
struct Codec<launcher::TagModel> : RecordCodec<launcher::TagModel> {
    static constexpr std::string_view name = "TagModel";
    // Only `name` is required: {"name":"a"} reads as a model with neither size nor details.
    static constexpr auto fields = std::tuple {
        required("name", &launcher::TagModel::name),
        optional("size", &launcher::TagModel::size),
        optional("details", &launcher::TagModel::details),
    };
};

template <>
struct Codec<launcher::TagsResponse> : RecordCodec<launcher::TagsResponse> {
    static constexpr std::string_view name = "TagsResponse";
    // With `defaulted` the member can be a plain vector, so readers loop over it without first
    // testing for presence.
    static constexpr auto fields = std::tuple {
        defaulted("models", &launcher::TagsResponse::models),
    };
};

template <>
struct Codec<launcher::ChatMessage> : RecordCodec<launcher::ChatMessage> {
    static constexpr std::string_view name = "ChatMessage";
    static constexpr auto fields = std::tuple {
        required("role", &launcher::ChatMessage::role),
        required("content", &launcher::ChatMessage::content),
    };
};

template <>
struct Codec<launcher::ChatOptions> : RecordCodec<launcher::ChatOptions> {
    static constexpr std::string_view name = "ChatOptions";
    static constexpr auto fields = std::tuple {
        required("temperature", &launcher::ChatOptions::temperature),
    };
};

template <>
struct Codec<launcher::ChatRequest> : RecordCodec<launcher::ChatRequest> {
    static constexpr std::string_view name = "ChatRequest";
    // `messages` and `options` go through the codecs of ChatMessage and ChatOptions, which
    // therefore stand above this one. The messages keep the vector's order, so the caller must add
    // them in the order of the conversation.
    static constexpr auto fields = std::tuple {
        required("model", &launcher::ChatRequest::model),
        required("messages", &launcher::ChatRequest::messages),
        required("stream", &launcher::ChatRequest::stream),
        required("options", &launcher::ChatRequest::options),
    };
};

} // namespace orvane::json
