// Argument records of the sign-in commands.
#pragma once

#include "bridge/arguments.hpp"
#include "bridge/command_list.hpp"

#include <cstdint>
#include <string>

namespace orvane::launcher::args {

// Empty, but still a type of its own: the type selects the command, so the four sign-in commands
// without arguments need four records.
struct AuthBegin { };

struct AuthComplete {
    std::string device_code;
    // Unsigned, so no negative value can be held; 0 is both the start value and a possible
    // argument.
    std::uint64_t expires_in = 0;
    std::uint64_t interval = 0;
};

struct AuthResume { };

struct AuthSignOut { };

struct AuthStatus { };

} // namespace orvane::launcher::args

namespace orvane::launcher {

template <>
struct CommandArguments<args::AuthBegin> {
    static constexpr auto command = command_names::auth_begin;
    static constexpr auto keys = std::tuple {};
};

// Two of the three keys are numbers: with `expiresIn` 900 and `interval` 5, the fields to hold
// them are expires_in = 900 and interval = 5.
template <>
struct CommandArguments<args::AuthComplete> {
    static constexpr auto command = command_names::auth_complete;
    static constexpr auto keys = std::tuple {
        argument("deviceCode", &args::AuthComplete::device_code),
        argument("expiresIn", &args::AuthComplete::expires_in),
        argument("interval", &args::AuthComplete::interval),
    };
};

template <>
struct CommandArguments<args::AuthResume> {
    static constexpr auto command = command_names::auth_resume;
    static constexpr auto keys = std::tuple {};
};

template <>
struct CommandArguments<args::AuthSignOut> {
    static constexpr auto command = command_names::auth_sign_out;
    static constexpr auto keys = std::tuple {};
};

// Defines `keys` although it is empty, so this specialisation has the same two members as one with
// arguments.
template <>
struct CommandArguments<args::AuthStatus> {
    static constexpr auto command = command_names::auth_status;
    static constexpr auto keys = std::tuple {};
};

} // namespace orvane::launcher
