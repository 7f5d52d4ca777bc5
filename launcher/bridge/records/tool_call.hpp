// The typed form of an assistant action: one JSON object tagged by `tool` ({"tool":"setInstanceMemory",
// "instanceId":"a","memoryMb":4096}), and the tool name that stands for each variant in a Proposal.
#pragma once

#include "bridge/records/tagged_codec.hpp"

#include <orvane/core/json_codec.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::launcher {

struct ReadInstanceSettings {
    std::string instance_id;
    friend bool operator==(ReadInstanceSettings const&, ReadInstanceSettings const&) = default;
};

struct ListInstanceMods {
    std::string instance_id;
    friend bool operator==(ListInstanceMods const&, ListInstanceMods const&) = default;
};

struct ReadLatestLog {
    std::string instance_id;
    friend bool operator==(ReadLatestLog const&, ReadLatestLog const&) = default;
};

struct AnalyzeCrashReport {
    std::string instance_id;
    std::string filename;
    friend bool operator==(AnalyzeCrashReport const&, AnalyzeCrashReport const&) = default;
};

struct SetInstanceMemory {
    std::string instance_id;
    std::uint32_t memory_mb = 0;
    friend bool operator==(SetInstanceMemory const&, SetInstanceMemory const&) = default;
};

struct DisableMod {
    std::string instance_id;
    std::string filename;
    friend bool operator==(DisableMod const&, DisableMod const&) = default;
};

struct EditInstanceJvmArgs {
    std::string instance_id;
    std::vector<std::string> jvm_args;
    friend bool operator==(EditInstanceJvmArgs const&, EditInstanceJvmArgs const&) = default;
};

struct SetServerProperty {
    std::string server_id;
    std::string key;
    std::string value;
    friend bool operator==(SetServerProperty const&, SetServerProperty const&) = default;
};

struct EnableMod {
    std::string instance_id;
    std::string filename;
    friend bool operator==(EnableMod const&, EnableMod const&) = default;
};

// Variants in declaration order; tool_names and the codec's words follow it.
using ToolCall = std::variant<ReadInstanceSettings, ListInstanceMods, ReadLatestLog, AnalyzeCrashReport, SetInstanceMemory, DisableMod, EditInstanceJvmArgs, SetServerProperty, EnableMod>;

inline constexpr std::array<std::string_view, 9> tool_names {
    "read_instance_settings",
    "list_instance_mods",
    "read_latest_log",
    "analyze_crash_report",
    "set_instance_memory",
    "disable_mod",
    "edit_instance_jvm_args",
    "set_server_property",
    "enable_mod",
};

// The tool name of a call, as a Proposal names it: "set_instance_memory".
[[nodiscard]] inline std::string_view tool_name(ToolCall const& call)
{
    return tool_names[call.index()];
}

} // namespace orvane::launcher

namespace orvane::json {

template <>
struct Codec<launcher::ReadInstanceSettings> : RecordCodec<launcher::ReadInstanceSettings> {
    static constexpr std::string_view name = "ReadInstanceSettings";
    static constexpr auto fields = std::tuple {
        required("instanceId", &launcher::ReadInstanceSettings::instance_id),
    };
};

template <>
struct Codec<launcher::ListInstanceMods> : RecordCodec<launcher::ListInstanceMods> {
    static constexpr std::string_view name = "ListInstanceMods";
    static constexpr auto fields = std::tuple {
        required("instanceId", &launcher::ListInstanceMods::instance_id),
    };
};

template <>
struct Codec<launcher::ReadLatestLog> : RecordCodec<launcher::ReadLatestLog> {
    static constexpr std::string_view name = "ReadLatestLog";
    static constexpr auto fields = std::tuple {
        required("instanceId", &launcher::ReadLatestLog::instance_id),
    };
};

template <>
struct Codec<launcher::AnalyzeCrashReport> : RecordCodec<launcher::AnalyzeCrashReport> {
    static constexpr std::string_view name = "AnalyzeCrashReport";
    static constexpr auto fields = std::tuple {
        required("instanceId", &launcher::AnalyzeCrashReport::instance_id),
        required("filename", &launcher::AnalyzeCrashReport::filename),
    };
};

template <>
struct Codec<launcher::SetInstanceMemory> : RecordCodec<launcher::SetInstanceMemory> {
    static constexpr std::string_view name = "SetInstanceMemory";
    static constexpr auto fields = std::tuple {
        required("instanceId", &launcher::SetInstanceMemory::instance_id),
        required("memoryMb", &launcher::SetInstanceMemory::memory_mb),
    };
};

template <>
struct Codec<launcher::DisableMod> : RecordCodec<launcher::DisableMod> {
    static constexpr std::string_view name = "DisableMod";
    static constexpr auto fields = std::tuple {
        required("instanceId", &launcher::DisableMod::instance_id),
        required("filename", &launcher::DisableMod::filename),
    };
};

template <>
struct Codec<launcher::EditInstanceJvmArgs> : RecordCodec<launcher::EditInstanceJvmArgs> {
    static constexpr std::string_view name = "EditInstanceJvmArgs";
    static constexpr auto fields = std::tuple {
        required("instanceId", &launcher::EditInstanceJvmArgs::instance_id),
        required("jvmArgs", &launcher::EditInstanceJvmArgs::jvm_args),
    };
};

template <>
struct Codec<launcher::SetServerProperty> : RecordCodec<launcher::SetServerProperty> {
    static constexpr std::string_view name = "SetServerProperty";
    static constexpr auto fields = std::tuple {
        required("serverId", &launcher::SetServerProperty::server_id),
        required("key", &launcher::SetServerProperty::key),
        required("value", &launcher::SetServerProperty::value),
    };
};

template <>
struct Codec<launcher::EnableMod> : RecordCodec<launcher::EnableMod> {
    static constexpr std::string_view name = "EnableMod";
    static constexpr auto fields = std::tuple {
        required("instanceId", &launcher::EnableMod::instance_id),
        required("filename", &launcher::EnableMod::filename),
    };
};

template <>
struct Codec<launcher::ToolCall> : launcher::TaggedCodec<launcher::ToolCall> {
    static constexpr std::string_view name = "ToolCall";
    static constexpr std::string_view tag = "tool";
    static constexpr std::array<std::string_view, 9> words {
        "readInstanceSettings",
        "listInstanceMods",
        "readLatestLog",
        "analyzeCrashReport",
        "setInstanceMemory",
        "disableMod",
        "editInstanceJvmArgs",
        "setServerProperty",
        "enableMod",
    };
};

} // namespace orvane::json
