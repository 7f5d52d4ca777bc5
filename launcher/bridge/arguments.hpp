// Reading a command's argument object into its argument record, key by key in the command's order. The first
// key that fails ends the reading with the rejection text
//   invalid args `<key>` for command `<command>`: <reason>
// where the reason is "command <command> missing required key <key>", "duplicate field `<key>`" for a key given
// twice (refused like a repeated key inside a record, whichever key it is), or the JSON reader's description of
// the type or range fault. Keys the command does not read are ignored.
#pragma once

#include <orvane/core/json_codec.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include <tl/expected.hpp>

namespace orvane::launcher {

enum class Shape : std::uint8_t {
    Any,    // What the member's codec accepts.
    Object, // A record that must arrive as a JSON object; the array form of records is refused.
};

// One key of the argument object and the member it fills. A std::optional member is one of the `?` kinds: an
// absent key or null leaves it empty. Any other member needs the key, and null is a type fault.
template <class Args, class Member>
struct Argument {
    std::string_view key;
    Member Args::*member;
    Shape shape = Shape::Any;
};

template <class Args, class Member>
constexpr Argument<Args, Member> argument(std::string_view key, Member Args::*member, Shape shape = Shape::Any)
{
    return { key, member, shape };
}

// Specialised for each command's argument record, beside it:
//   template <> struct CommandArguments<args::InstanceDelete> {
//       static constexpr auto command = command_names::instance_delete;
//       static constexpr auto keys = std::tuple { argument("id", &args::InstanceDelete::id), ... };
//   };
template <class Args>
struct CommandArguments;

[[nodiscard]] std::string invalid_argument(std::string_view key, std::string_view command, std::string_view reason);
[[nodiscard]] std::string missing_argument(std::string_view key, std::string_view command);
// The first key of the argument object that appears a second time; nothing when each key appears once.
[[nodiscard]] std::optional<std::string> repeated_key(json::Value const& object);

namespace detail {

template <class Member>
inline constexpr bool is_optional_member = false;
template <class T>
inline constexpr bool is_optional_member<std::optional<T>> = true;

template <class Args, class Member>
tl::expected<void, std::string> read_argument(std::string_view command, Argument<Args, Member> const& argument,
                                              json::Value const& object, Args& out)
{
    auto& member = out.*(argument.member);
    auto const* value = object.find(argument.key);
    if (!value) {
        if constexpr (is_optional_member<Member>)
            return {};
        else
            return tl::unexpected(missing_argument(argument.key, command));
    }
    if constexpr (requires { json::Codec<Member>::name; }) {
        if (argument.shape == Shape::Object && !value->is_object()) {
            auto const expected = std::string("struct ").append(json::Codec<Member>::name);
            return tl::unexpected(
                invalid_argument(argument.key, command, json::invalid_type(*value, expected).message()));
        }
    }
    auto read = json::Codec<Member>::read(*value, member);
    if (!read)
        return tl::unexpected(invalid_argument(argument.key, command, read.error().message()));
    return {};
}

} // namespace detail

// `object` is the parsed argument object. Pure; any thread.
template <class Args>
[[nodiscard]] tl::expected<Args, std::string> read_arguments(json::Value const& object)
{
    using Spec = CommandArguments<Args>;
    if (auto const key = repeated_key(object))
        return tl::unexpected(invalid_argument(*key, Spec::command, "duplicate field `" + *key + "`"));
    Args args {};
    tl::expected<void, std::string> result;
    std::apply(
        [&](auto const&... argument) {
            // && stops at the first failure: later keys are not read.
            (void)((result = detail::read_argument(Spec::command, argument, object, args)) && ...);
        },
        Spec::keys);
    if (!result)
        return tl::unexpected(std::move(result).error());
    return args;
}

} // namespace orvane::launcher
