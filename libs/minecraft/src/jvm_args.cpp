#include "ascii_case.hpp"

#include <orvane/core/utf8.hpp>
#include <orvane/minecraft/jvm_args.hpp>

#include <fmt/format.h>

#include <array>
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
            if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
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
    for (auto const& argument : arguments) {
        auto const lowered = lower_ascii(argument);
        for (auto const prefix : refused_prefixes) {
            if (lowered.starts_with(prefix))
                return fail(core::CoreError::invalid_input(
                    fmt::format("JVM argument {} is not allowed ({} can execute code inside the game process)",
                                quoted_as_typed(argument), prefix)));
        }
        if (argument.find('\0') != std::string::npos || argument.find('\n') != std::string::npos)
            return fail(core::CoreError::invalid_input("JVM arguments may not contain control characters"));
    }
    return {};
}

} // namespace orvane::minecraft
