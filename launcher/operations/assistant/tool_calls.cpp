/*
 * Turns a tool name and the model's JSON argument text into a typed ToolCall, and describes or
 * classifies such a call. parse_tool_call finds the tool type by name and hands the text to
 * parse_call, which decodes it into InstanceArgs or ServerArgs, checks the identifier and then the
 * remaining arguments. The first failure ends the parse with an error, so a ToolCall returned from
 * here has passed each check for its tool. describe_tool_call and is_read_only take any ToolCall,
 * including one decoded from a stored row.
 */
#include "operations/assistant/tool_calls.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/json_codec.hpp>
#include <orvane/core/utf8.hpp>

#include <fmt/format.h>

#include <optional>
#include <type_traits>
#include <variant>

namespace orvane::launcher {

namespace {

// One shape for all instance tools. Only the id is required when decoding; the others are optional
// because each tool needs a different one, and take_rest decides which must be present.
struct InstanceArgs {
    std::string instance_id;
    std::optional<std::uint32_t> memory_mb;
    std::optional<std::string> filename;
    std::optional<std::vector<std::string>> jvm_args;
};

// All three are required at decoding, so a missing one is reported by read_arguments rather than
// by `missing`.
struct ServerArgs {
    std::string server_id;
    std::string key;
    std::string value;
};

} // namespace

} // namespace orvane::launcher

// The launcher namespace is closed above because a specialisation of orvane::json::Codec has to be
// declared in a namespace that encloses it. It must also stand before read_arguments is
// instantiated for InstanceArgs.
template <>
struct orvane::json::Codec<orvane::launcher::InstanceArgs> : orvane::json::RecordCodec<orvane::launcher::InstanceArgs> {
    using Args = orvane::launcher::InstanceArgs;
    // The quoted names below are the JSON keys the model has to write; take_rest repeats them in
    // its errors, so change both together.
    static constexpr std::string_view name = "InstanceArgs";
    static constexpr auto fields = std::tuple {
        json::required("instanceId", &Args::instance_id),
        json::optional("memoryMb", &Args::memory_mb),
        json::optional("filename", &Args::filename),
        json::optional("jvmArgs", &Args::jvm_args),
    };
};

template <>
struct orvane::json::Codec<orvane::launcher::ServerArgs> : orvane::json::RecordCodec<orvane::launcher::ServerArgs> {
    using Args = orvane::launcher::ServerArgs;
    static constexpr std::string_view name = "ServerArgs";
    static constexpr auto fields = std::tuple {
        json::required("serverId", &Args::server_id),
        json::required("key", &Args::key),
        json::required("value", &Args::value),
    };
};

namespace orvane::launcher {

namespace {

// Shared by parse_tool_call and require_confirmation, so an unknown name gives the same message
// from either.
core::CoreError not_a_tool(std::string_view tool)
{
    return core::CoreError::invalid_input(fmt::format("{} is not a tool this launcher provides", tool));
}

// Whitespace around the JSON is dropped first. A decoding failure becomes an invalid-input error
// that carries the decoder's text, which make_proposal shows to the user.
template <class Args>
Result<Args> read_arguments(std::string_view argument)
{
    auto args = json::from_json<Args>(core::trim_unicode_whitespace(argument));
    if (!args)
        return fail(core::CoreError::invalid_input(
            fmt::format("the action arguments are not the expected JSON object: {}", args.error().text())));
    return std::move(*args);
}

core::CoreError missing(std::string_view member)
{
    return core::CoreError::invalid_input(fmt::format("the action is missing its {} argument", member));
}

// Moves the argument named `key` into `member` and checks it.
template <class T, class Check>
Status take(T& member, std::optional<T>& given, std::string_view key, Check check)
{
    // T is deduced from both parameters, so the call's member and the optional in InstanceArgs
    // must have exactly the same type.
    if (!given)
        return fail(missing(key));
    // The value is moved before it is checked. A rejected value therefore stays in the call, which
    // is harmless because parse_call returns the error and drops the call.
    member = std::move(*given);
    return check(member);
}

// What an instance tool needs besides the instance.
Status take_rest(ai::ReadInstanceSettings&, InstanceArgs&)
{
    // Arguments meant for other tools, such as a memoryMb, have been decoded by now and simply go
    // unused.
    return {};
}

Status take_rest(ai::ListInstanceMods&, InstanceArgs&)
{
    return {};
}

Status take_rest(ai::ReadLatestLog&, InstanceArgs&)
{
    return {};
}

Status take_rest(ai::AnalyzeCrashReport& call, InstanceArgs& args)
{
    return take(call.filename, args.filename, "filename", ai::validate_crash_report_name);
}

Status take_rest(ai::SetInstanceMemory& call, InstanceArgs& args)
{
    // With {"instanceId":"a","memoryMb":4096} the call receives 4096 and the validator decides;
    // without memoryMb the error names that key.
    return take(call.memory_mb, args.memory_mb, "memoryMb", ai::validate_memory_mb);
}

Status take_rest(ai::DisableMod& call, InstanceArgs& args)
{
    return take(call.filename, args.filename, "filename", ai::validate_mod_file_name);
}

Status take_rest(ai::EditInstanceJvmArgs& call, InstanceArgs& args)
{
    return take(call.jvm_args, args.jvm_args, "jvmArgs", ai::validate_jvm_args);
}

// An instance tool's call: its arguments in the instance tools' shape, the instance id first.
template <class Tool>
Result<ToolCall> parse_call(std::string_view argument)
{
    auto args = ORVANE_TRY(read_arguments<InstanceArgs>(argument));
    Tool call;
    call.instance_id = ORVANE_TRY(ai::require_identifier(args.instance_id, "instance id"));
    // The type of `call` selects the overload, so a new instance tool needs its own take_rest
    // before it can be offered.
    ORVANE_TRY(take_rest(call, args));
    return ToolCall(std::move(call));
}

// The server tool has its own argument shape, so it bypasses take_rest. The specialisation must be
// declared before parse_tool_call instantiates the template for this type.
template <>
Result<ToolCall> parse_call<ai::SetServerProperty>(std::string_view argument)
{
    auto args = ORVANE_TRY(read_arguments<ServerArgs>(argument));
    auto id = ORVANE_TRY(ai::require_identifier(args.server_id, "server id"));
    // Trimmed before validation, so " motd " is checked and kept as "motd". The value is passed on
    // as written, since spaces in it may matter.
    std::string key(core::trim_unicode_whitespace(args.key));
    ORVANE_TRY(ai::validate_property_key(key));
    ORVANE_TRY(ai::validate_property_value(args.value));
    return ToolCall(ai::SetServerProperty { std::move(id), std::move(key), std::move(args.value) });
}

} // namespace

Result<ToolCall> parse_tool_call(std::string_view tool, std::string_view argument)
{
    // Two layers: an empty optional means that no offered tool has this name, while a failed
    // Result inside means that the tool was found but its arguments were refused.
    std::optional<Result<ToolCall>> call;
    ai::for_each_tool([&]<class Tool>(std::type_identity<Tool>) {
        // Decided at compile time: parse_call is not instantiated for a tool that is not offered,
        // so such a tool needs no take_rest overload, and asking for it by name gives the
        // not-a-tool error.
        if constexpr (Tool::spec.offered) {
            if (Tool::spec.name == tool)
                call = parse_call<Tool>(argument);
        }
    });
    if (!call)
        return fail(not_a_tool(tool));
    return std::move(*call);
}

Result<ai::ToolSpec> require_confirmation(std::string_view tool)
{
    auto spec = ai::find_tool(tool);
    if (!spec)
        return fail(not_a_tool(tool));
    return *spec;
}

std::string describe_tool_call(ToolCall const& call)
{
    // std::visit needs an overload for each alternative of ToolCall, so adding a tool without a
    // text here fails to compile.
    struct Describe {
        std::string operator()(ai::ReadInstanceSettings const& c) const { return fmt::format("Read the settings of instance {}", c.instance_id); }
        std::string operator()(ai::ListInstanceMods const& c) const { return fmt::format("List the mods of instance {}", c.instance_id); }
        std::string operator()(ai::ReadLatestLog const& c) const { return fmt::format("Read the latest log of instance {}", c.instance_id); }
        std::string operator()(ai::AnalyzeCrashReport const& c) const { return fmt::format("Analyse {} from instance {}", c.filename, c.instance_id); }
        std::string operator()(ai::SetInstanceMemory const& c) const
        {
            return fmt::format("Set the heap of instance {} to {} MB", c.instance_id, c.memory_mb);
        }
        std::string operator()(ai::DisableMod const& c) const { return fmt::format("Disable {} in instance {}", c.filename, c.instance_id); }
        std::string operator()(ai::EditInstanceJvmArgs const& c) const
        {
            // Gives the number of arguments, not their text: a list of three reads "Set 3 extra
            // JVM argument(s)".
            return fmt::format("Set {} extra JVM argument(s) on instance {}", c.jvm_args.size(), c.instance_id);
        }
        std::string operator()(ai::SetServerProperty const& c) const
        {
            return fmt::format("Set {}={} in the properties of server {}", c.key, c.value, c.server_id);
        }
        // No take_rest overload accepts an EnableMod, so parse_call cannot build one, but the
        // visit still needs a text for it.
        std::string operator()(ai::EnableMod const& c) const { return fmt::format("Re-enable {} in instance {}", c.filename, c.instance_id); }
    };
    return std::visit(Describe {}, call);
}

// Answers from the spec of the call's own tool type; make_proposal relies on this to keep reading
// actions from being offered for confirmation.
bool is_read_only(ToolCall const& call)
{
    return !ai::tool_spec(call).mutating;
}

} // namespace orvane::launcher
