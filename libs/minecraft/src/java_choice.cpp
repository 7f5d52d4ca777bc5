/*
 * Picks the Java executable for a launch, returning its path or a refusal with a code and a
 * message. The instance's own path comes first, then the one from the settings, then the known
 * runtimes; only the last is compared with the required major version.
 */
#include <orvane/minecraft/java_choice.hpp>

#include <fmt/format.h>

#include <filesystem>

namespace orvane::minecraft {

namespace {

// The error_code overload makes an unreadable path count as absent instead of throwing.
bool is_regular_file(std::string const& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

tl::unexpected<Refusal> refusal(std::string code, std::string message)
{
    return tl::unexpected<Refusal>(Refusal { std::move(code), std::move(message) });
}

} // namespace

tl::expected<std::string, Refusal> resolve_java(JavaChoice const& choice)
{
    if (choice.instance_java_path && !choice.instance_java_path->empty()) {
        // A path set on the instance is final: if its file is gone the launch is refused, whereas
        // a missing settings path falls through to the runtimes.
        if (is_regular_file(*choice.instance_java_path))
            return *choice.instance_java_path;
        return refusal("java_missing", fmt::format("the Java runtime configured for this instance no longer exists: {}",
                                                   *choice.instance_java_path));
    }
    if (choice.settings_java_path && !choice.settings_java_path->empty() && is_regular_file(*choice.settings_java_path))
        return *choice.settings_java_path;

    auto const picked = core::pick_java_for_major(choice.runtimes, choice.required_major);
    if (!picked)
        return refusal("java_not_found",
                       fmt::format("No Java runtime was found. This Minecraft version needs Java {} or newer: "
                                   "install a free JDK (Adoptium, Microsoft OpenJDK or Zulu) and select it in Settings.",
                                   choice.required_major));
    // The pick can be older than required: needing 21 and getting 17 is refused here, while 21
    // itself passes.
    if (picked->major < choice.required_major)
        return refusal("java_too_old",
                       fmt::format("Java {} ({}) is too old: this Minecraft version needs Java {}. Install a newer JDK "
                                   "and select it in Settings.",
                                   picked->major, picked->version, choice.required_major));
    return picked->path;
}

} // namespace orvane::minecraft
