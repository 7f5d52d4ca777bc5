/*
 * Chooses the Java major version for a Minecraft version and builds the arguments that start the
 * server. Both functions depend on their arguments alone. A version that cannot be mapped gives no
 * value, and the caller has to decide what to do then.
 */
#include <orvane/servers/server_launch.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace orvane::servers {

namespace {

// An unsigned decimal with an optional leading '+'.
std::optional<std::uint64_t> unsigned_number(std::string_view text)
{
    if (text.starts_with('+'))
        text.remove_prefix(1);
    // A second sign, as in "++5", fails here because it is not a digit; a number too large for 64
    // bits fails in from_chars below.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::uint32_t> java_major_for_server(std::string_view mc_version)
{
    auto const dot = mc_version.find('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    auto const rest = mc_version.substr(dot + 1);
    auto const first = unsigned_number(mc_version.substr(0, dot));
    // Just the second part counts: "1.20.1" gives 20 and so Java 17, while "1.21-pre1" is not a
    // number and gives nothing.
    auto const second = unsigned_number(rest.substr(0, rest.find('.')));
    if (!first || !second)
        return std::nullopt;
    if (*first > 25)
        return 21;
    if (*first != 1)
        return std::nullopt;
    if (*second < 17)
        return 8;
    if (*second == 17)
        return 16;
    if (*second <= 20)
        return 17;
    if (*second <= 24)
        return 21;
    return std::nullopt;
}

std::vector<std::string> server_java_arguments(std::uint32_t memory_mb, std::vector<std::string> const& jvm_args)
{
    // With 1536 MB the heap starts at 768 and may grow to 1536. With 600 MB the floors apply,
    // giving 512 and 1024.
    std::vector<std::string> arguments {
        fmt::format("-Xms{}M", std::max<std::uint32_t>(memory_mb / 2, 512)),
        fmt::format("-Xmx{}M", std::max<std::uint32_t>(memory_mb, 1024)),
    };
    // These must come before "-jar", since Java hands whatever follows the jar to the server
    // itself.
    arguments.insert(arguments.end(), jvm_args.begin(), jvm_args.end());
    arguments.insert(arguments.end(), { "-jar", "server.jar", "--nogui" });
    return arguments;
}

} // namespace orvane::servers
