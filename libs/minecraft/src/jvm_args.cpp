#include "ascii_case.hpp"

#include <orvane/core/utf8.hpp>
#include <orvane/minecraft/jvm_args.hpp>

#include <fmt/format.h>

#include <array>
#include <optional>
#include <string_view>

namespace orvane::minecraft {

namespace {

// -Xrun loads a native agent like -agentlib; an argument file (@file), -XX:VMOptionsFile= and -XX:Flags= read
// further options, -javaagent included, from a file this check never sees. Every prefix is ASCII and no
// non-ASCII character lowers to one of their letters, so lowering ASCII letters decides exactly what full Unicode
// lowering would.
constexpr std::array<std::string_view, 10> refused_prefixes {
    "-javaagent",
    "-agentlib",
    "-agentpath",
    "-xbootclasspath",
    "-xx:onerror",
    "-xx:onoutofmemoryerror",
    "-xrun",
    "-xx:vmoptionsfile=",
    "-xx:flags=",
    "@",
};

// Far above any real tuning; the arguments are stored and sent back with every listing.
constexpr std::size_t max_jvm_arguments = 256;
constexpr std::size_t max_jvm_argument_bytes = 4096;

// Options that name the code the JVM runs instead of the game's: a foreign jar or module given here runs as the
// game. Each is refused alone and with its value joined by '=' (the long forms accept both).
constexpr std::array<std::string_view, 9> refused_options {
    "-cp",
    "-classpath",
    "--class-path",
    "-jar",
    "-p",
    "--module-path",
    "--upgrade-module-path",
    "--patch-module",
    "-djava.system.class.loader",
};

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view white = " \t\r\n\v\f";
    auto const first = text.find_first_not_of(white);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(white) - first + 1);
}

// The refused prefix or option the argument starts with, if any.
std::optional<std::string_view> refused_part(std::string_view argument)
{
    // Compared without surrounding white space, so a padded option cannot slip past.
    auto const lowered = lower_ascii(trimmed(argument));
    for (auto const prefix : refused_prefixes) {
        if (lowered.starts_with(prefix))
            return prefix;
    }
    for (auto const option : refused_options) {
        if (lowered == option || (lowered.starts_with(option) && lowered[option.size()] == '='))
            return option;
    }
    return std::nullopt;
}

// The argument as typed, in double quotes, with quotes, backslashes and control characters escaped, so the
// message shows exactly what was refused.
std::string quoted_as_typed(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t offset = 0; offset < text.size();) {
        std::size_t length = 0;
        bool valid = false;
        auto const cp = core::decode_utf8(text, offset, length, valid);
        offset += length;
        switch (cp) {
        case U'"': out += "\\\""; break;
        case U'\\': out += "\\\\"; break;
        case U'\n': out += "\\n"; break;
        case U'\r': out += "\\r"; break;
        case U'\t': out += "\\t"; break;
        case U'\0': out += "\\0"; break;
        default:
            if (core::is_control_character(cp))
                out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
            else
                core::append_utf8(out, cp);
        }
    }
    out += '"';
    return out;
}

} // namespace

Status filter_jvm_args(std::vector<std::string> const& arguments)
{
    if (arguments.size() > max_jvm_arguments)
        return fail(
            core::CoreError::invalid_input(fmt::format("at most {} JVM arguments are allowed", max_jvm_arguments)));
    for (auto const& argument : arguments) {
        if (argument.size() > max_jvm_argument_bytes)
            return fail(core::CoreError::invalid_input(
                fmt::format("a JVM argument may be at most {} bytes long", max_jvm_argument_bytes)));
        if (auto const refused = refused_part(argument))
            return fail(core::CoreError::invalid_input(
                fmt::format("JVM argument {} is not allowed ({} can execute code inside the game process)",
                            quoted_as_typed(argument), *refused)));
        if (argument.find_first_of(std::string_view("\0\n\r", 3)) != std::string::npos)
            return fail(core::CoreError::invalid_input("JVM arguments may not contain control characters"));
    }
    return {};
}

} // namespace orvane::minecraft
