// The payloads of the ten events. Emitters fill them; the names that carry them are in bridge/events.hpp.
#pragma once

#include "bridge/records/system.hpp"

#include <orvane/core/json_codec.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::launcher {

// `hardware` and the elements of `java` are records of their own, so their JSON is set by their
// codecs and not by the table for this type.
struct SystemDetails {
    HardwareInfo hardware;
    std::vector<JavaRuntime> java;
    std::uint32_t recommended_memory_mb = 0;
    friend bool operator==(SystemDetails const&, SystemDetails const&) = default;
};

// `bytesTotal` is 0 while unknown; the last message of a successful run has the stage "done".
struct InstallProgress {
    std::string version_id;
    std::string stage;
    std::string label;
    std::uint64_t bytes_done = 0;
    // Check for 0 before dividing: 50 of 200 bytes is 25 percent, but a total of 0 gives no
    // fraction to show.
    std::uint64_t bytes_total = 0;
    // Files are counted apart from bytes, so the two fractions can differ: 9 of 10 small files may
    // be done while the larger part of the bytes is still to come.
    std::uint64_t files_done = 0;
    std::uint64_t files_total = 0;
    friend bool operator==(InstallProgress const&, InstallProgress const&) = default;
};

// Has no stage or label, so a reader gets only the byte counts and the `major` number to tell one
// run from another; two runs with the same `major` look alike.
struct JavaProgress {
    std::uint32_t major = 0;
    std::uint64_t bytes_done = 0;
    std::uint64_t bytes_total = 0;
    friend bool operator==(JavaProgress const&, JavaProgress const&) = default;
};

// Emitted as a broadcast, so `instance_id` is what lets a listener pick out the instance it shows.
// `done` and `total` are a count of their own, beside the byte pair.
struct ModsProgress {
    std::string instance_id;
    std::string stage;
    std::string label;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::uint64_t bytes_done = 0;
    std::uint64_t bytes_total = 0;
    friend bool operator==(ModsProgress const&, ModsProgress const&) = default;
};

// `stream` is "stdout" or "stderr"; the line has passed redaction.
struct GameLogLine {
    std::string instance_id;
    std::string line;
    std::string stream;
    friend bool operator==(GameLogLine const&, GameLogLine const&) = default;
};

struct GameExited {
    std::string instance_id;
    // Empty when there is no exit code to report, which is not the same as 0. `success` is sent
    // beside it, so a reader need not work out the result from the code.
    std::optional<std::int32_t> code;
    bool success = false;
    std::uint64_t seconds = 0;
    friend bool operator==(GameExited const&, GameExited const&) = default;
};

struct ServerLogLine {
    std::string server_id;
    std::string line;
    // Sent with the line because `server:log` is one event name for every server and stream;
    // without it a listener could not tell which stream a line came from.
    std::string stream;
    friend bool operator==(ServerLogLine const&, ServerLogLine const&) = default;
};

// `exitCode` only in the report of the process's end.
struct ServerStateEvent {
    std::string server_id;
    std::string state;
    std::optional<std::string> detail;
    // An optional, so that a reported 0 stays distinct from a report with no code.
    std::optional<std::int32_t> exit_code;
    friend bool operator==(ServerStateEvent const&, ServerStateEvent const&) = default;
};

// There is no sequence number: a listener that joins tokens relies on them being queued in order,
// and has to group them by `conversation_id`.
struct AiTokenEvent {
    std::string conversation_id;
    std::string token;
    friend bool operator==(AiTokenEvent const&, AiTokenEvent const&) = default;
};

struct AiToolEvent {
    std::string conversation_id;
    std::string tool;
    std::string summary;
    friend bool operator==(AiToolEvent const&, AiToolEvent const&) = default;
};

} // namespace orvane::launcher

namespace orvane::json {

// These codecs serve `emit`, which turns the payload into JSON on the calling thread before
// queuing it, so the record itself may be changed or destroyed once `emit` returns.
template <>
struct Codec<launcher::SystemDetails> : RecordCodec<launcher::SystemDetails> {
    static constexpr std::string_view name = "SystemDetails";
    static constexpr auto fields = std::tuple {
        required("hardware", &launcher::SystemDetails::hardware),
        required("java", &launcher::SystemDetails::java),
        required("recommendedMemoryMb", &launcher::SystemDetails::recommended_memory_mb),
    };
};

template <>
struct Codec<launcher::InstallProgress> : RecordCodec<launcher::InstallProgress> {
    static constexpr std::string_view name = "InstallProgress";
    // Each counter is required, so a total that is still unknown crosses as 0 and not as a missing
    // key.
    static constexpr auto fields = std::tuple {
        required("versionId", &launcher::InstallProgress::version_id),
        required("stage", &launcher::InstallProgress::stage),
        required("label", &launcher::InstallProgress::label),
        required("bytesDone", &launcher::InstallProgress::bytes_done),
        required("bytesTotal", &launcher::InstallProgress::bytes_total),
        required("filesDone", &launcher::InstallProgress::files_done),
        required("filesTotal", &launcher::InstallProgress::files_total),
    };
};

template <>
struct Codec<launcher::JavaProgress> : RecordCodec<launcher::JavaProgress> {
    static constexpr std::string_view name = "JavaProgress";
    static constexpr auto fields = std::tuple {
        required("major", &launcher::JavaProgress::major),
        required("bytesDone", &launcher::JavaProgress::bytes_done),
        required("bytesTotal", &launcher::JavaProgress::bytes_total),
    };
};

template <>
struct Codec<launcher::ModsProgress> : RecordCodec<launcher::ModsProgress> {
    static constexpr std::string_view name = "ModsProgress";
    static constexpr auto fields = std::tuple {
        required("instanceId", &launcher::ModsProgress::instance_id),
        required("stage", &launcher::ModsProgress::stage),
        required("label", &launcher::ModsProgress::label),
        required("done", &launcher::ModsProgress::done),
        required("total", &launcher::ModsProgress::total),
        required("bytesDone", &launcher::ModsProgress::bytes_done),
        required("bytesTotal", &launcher::ModsProgress::bytes_total),
    };
};

template <>
struct Codec<launcher::GameLogLine> : RecordCodec<launcher::GameLogLine> {
    static constexpr std::string_view name = "GameLogLine";
    static constexpr auto fields = std::tuple {
        required("instanceId", &launcher::GameLogLine::instance_id),
        required("line", &launcher::GameLogLine::line),
        required("stream", &launcher::GameLogLine::stream),
    };
};

template <>
struct Codec<launcher::GameExited> : RecordCodec<launcher::GameExited> {
    static constexpr std::string_view name = "GameExited";
    // `code` is the one optional entry, so a listener must be ready to find no value there;
    // `success` is given either way.
    static constexpr auto fields = std::tuple {
        required("instanceId", &launcher::GameExited::instance_id),
        optional("code", &launcher::GameExited::code),
        required("success", &launcher::GameExited::success),
        required("seconds", &launcher::GameExited::seconds),
    };
};

template <>
struct Codec<launcher::ServerLogLine> : RecordCodec<launcher::ServerLogLine> {
    static constexpr std::string_view name = "ServerLogLine";
    static constexpr auto fields = std::tuple {
        required("serverId", &launcher::ServerLogLine::server_id),
        required("line", &launcher::ServerLogLine::line),
        required("stream", &launcher::ServerLogLine::stream),
    };
};

template <>
struct Codec<launcher::ServerStateEvent> : RecordCodec<launcher::ServerStateEvent> {
    static constexpr std::string_view name = "ServerStateEvent";
    // `detail` and `exitCode` are optional while `serverId` and `state` are required, so a
    // listener can act on the state alone.
    static constexpr auto fields = std::tuple {
        required("serverId", &launcher::ServerStateEvent::server_id),
        required("state", &launcher::ServerStateEvent::state),
        optional("detail", &launcher::ServerStateEvent::detail),
        optional("exitCode", &launcher::ServerStateEvent::exit_code),
    };
};

template <>
struct Codec<launcher::AiTokenEvent> : RecordCodec<launcher::AiTokenEvent> {
    static constexpr std::string_view name = "AiTokenEvent";
    static constexpr auto fields = std::tuple {
        required("conversationId", &launcher::AiTokenEvent::conversation_id),
        required("token", &launcher::AiTokenEvent::token),
    };
};

template <>
struct Codec<launcher::AiToolEvent> : RecordCodec<launcher::AiToolEvent> {
    static constexpr std::string_view name = "AiToolEvent";
    // Uses the key `conversationId`, the same spelling as `AiTokenEvent` and `ChatReply`, so the
    // front end can match all three by one key.
    static constexpr auto fields = std::tuple {
        required("conversationId", &launcher::AiToolEvent::conversation_id),
        required("tool", &launcher::AiToolEvent::tool),
        required("summary", &launcher::AiToolEvent::summary),
    };
};

} // namespace orvane::json
