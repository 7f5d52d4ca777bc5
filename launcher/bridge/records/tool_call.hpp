// The typed form of an assistant action, the ai library's tool list, stored as one JSON object tagged by `tool`
// ({"tool":"setInstanceMemory","instanceId":"a","memoryMb":4096}): the tag is the tool's name in camel case.
#pragma once

#include "bridge/records/tagged_codec.hpp"

#include <orvane/ai/tool_table.hpp>
#include <orvane/core/json_codec.hpp>

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace orvane::launcher {

using ai::ToolCall;

// The tool name of a call, as a Proposal names it: "set_instance_memory".
[[nodiscard]] constexpr std::string_view tool_name(ToolCall const& call)
{
    // The view points at the tool's spec, not into the call; ai_chat copies it into a string
    // before using it in events and prompts.
    return ai::tool_spec(call).name;
}

// A tool's tag in a stored call: "set_instance_memory" as "setInstanceMemory".
template <class Tool>
struct ToolTag {
    // Worked out at compile time. The array has the length of the tool name, which is enough
    // because letters are only kept or dropped: "set_instance_memory" has 19 characters, its tag
    // 17, and the last two slots stay zero. The count returned with the array says how many are in
    // use.
    static constexpr auto letters = [] {
        std::array<char, Tool::spec.name.size()> out {};
        std::size_t size = 0;
        // Starts false, so the first letter keeps its case: the tag begins with "set", not "Set".
        bool capital = false;
        for (char const c : Tool::spec.name) {
            // An underscore writes nothing and only raises the flag, so two in a row act as one
            // and a trailing one has no effect.
            if (c == '_') {
                capital = true;
                continue;
            }
            // Only a to z are raised: 'm' - 'a' + 'A' is 'M'. A digit after an underscore is
            // copied as it is and uses up the flag. The sum is an int, hence the cast.
            out[size++] = capital && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            capital = false;
        }
        return std::pair { out, size };
    }();
    // Cut to the counted size so the zero tail stays out of the tag. The view points into the
    // static array, so it holds for the whole program.
    static constexpr std::string_view word { letters.first.data(), letters.second };
};

} // namespace orvane::launcher

namespace orvane::json {

// Each tool's codec pairs a JSON key with a member. ai_tool_apply writes these objects into the
// action rows and ai_action_undo reads one back later, so a renamed key or a new required one
// makes rows already stored unreadable.
template <>
struct Codec<ai::ReadInstanceSettings> : RecordCodec<ai::ReadInstanceSettings> {
    static constexpr std::string_view name = "ReadInstanceSettings";
    static constexpr auto fields = std::tuple {
        required("instanceId", &ai::ReadInstanceSettings::instance_id),
    };
};

template <>
struct Codec<ai::ListInstanceMods> : RecordCodec<ai::ListInstanceMods> {
    static constexpr std::string_view name = "ListInstanceMods";
    static constexpr auto fields = std::tuple {
        required("instanceId", &ai::ListInstanceMods::instance_id),
    };
};

template <>
struct Codec<ai::ReadLatestLog> : RecordCodec<ai::ReadLatestLog> {
    static constexpr std::string_view name = "ReadLatestLog";
    static constexpr auto fields = std::tuple {
        required("instanceId", &ai::ReadLatestLog::instance_id),
    };
};

template <>
struct Codec<ai::AnalyzeCrashReport> : RecordCodec<ai::AnalyzeCrashReport> {
    static constexpr std::string_view name = "AnalyzeCrashReport";
    static constexpr auto fields = std::tuple {
        required("instanceId", &ai::AnalyzeCrashReport::instance_id),
        required("filename", &ai::AnalyzeCrashReport::filename),
    };
};

template <>
struct Codec<ai::SetInstanceMemory> : RecordCodec<ai::SetInstanceMemory> {
    static constexpr std::string_view name = "SetInstanceMemory";
    static constexpr auto fields = std::tuple {
        required("instanceId", &ai::SetInstanceMemory::instance_id),
        required("memoryMb", &ai::SetInstanceMemory::memory_mb),
    };
};

template <>
struct Codec<ai::DisableMod> : RecordCodec<ai::DisableMod> {
    static constexpr std::string_view name = "DisableMod";
    static constexpr auto fields = std::tuple {
        required("instanceId", &ai::DisableMod::instance_id),
        required("filename", &ai::DisableMod::filename),
    };
};

template <>
struct Codec<ai::EditInstanceJvmArgs> : RecordCodec<ai::EditInstanceJvmArgs> {
    static constexpr std::string_view name = "EditInstanceJvmArgs";
    static constexpr auto fields = std::tuple {
        required("instanceId", &ai::EditInstanceJvmArgs::instance_id),
        required("jvmArgs", &ai::EditInstanceJvmArgs::jvm_args),
    };
};

// The one tool here that names a server; the others name an instance.
template <>
struct Codec<ai::SetServerProperty> : RecordCodec<ai::SetServerProperty> {
    static constexpr std::string_view name = "SetServerProperty";
    static constexpr auto fields = std::tuple {
        required("serverId", &ai::SetServerProperty::server_id),
        required("key", &ai::SetServerProperty::key),
        required("value", &ai::SetServerProperty::value),
    };
};

template <>
struct Codec<ai::EnableMod> : RecordCodec<ai::EnableMod> {
    static constexpr std::string_view name = "EnableMod";
    static constexpr auto fields = std::tuple {
        required("instanceId", &ai::EnableMod::instance_id),
        required("filename", &ai::EnableMod::filename),
    };
};

template <>
struct Codec<launcher::ToolCall> : launcher::TaggedCodec<launcher::ToolCall> {
    static constexpr std::string_view name = "ToolCall";
    static constexpr std::string_view tag = "tool";
    // Expands over the variant's alternatives in order, so words[i] is the tag of alternative i. A
    // tool added to the variant gets its word here by itself, but its members need a codec like
    // those above. type_identity passes the variant's type without building a ToolCall.
    static constexpr auto words = []<class... Tools>(std::type_identity<std::variant<Tools...>>) {
        return std::array<std::string_view, sizeof...(Tools)> { launcher::ToolTag<Tools>::word... };
    }(std::type_identity<launcher::ToolCall> {});
};

} // namespace orvane::json
