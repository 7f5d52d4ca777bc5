// The game's command line: the Java executable and every argument, built from an installed version document, one
// instance's settings and the player, and the masked preview of it that the launcher shows and returns.
#pragma once

#include <orvane/core/paths.hpp>
#include <orvane/core/result.hpp>
#include <orvane/minecraft/launch_identity.hpp>
#include <orvane/minecraft/rules.hpp>
#include <orvane/minecraft/version.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::minecraft {

inline constexpr std::string_view launcher_name = "OrvaneLauncher";
inline constexpr std::string_view launcher_version = "1.0.0";

struct LaunchContext {
    std::optional<std::uint32_t> width; // The window size counts only when both are present.
    std::optional<std::uint32_t> height;
    VersionJson const& version; // As installed; its inheritsFrom plays no part.
    std::string java_path;
    core::DataLayout const& layout;
    std::filesystem::path game_directory; // The instance folder.
    LaunchIdentity identity;
    std::string client_id; // The launcher's public OAuth client id.
    std::vector<std::string> jvm_args; // The instance's extra JVM arguments, in order.
    RuleEnvironment environment;
    std::uint32_t memory_mb = 0; // Maximum heap; the caller raises it to at least 512.
    bool demo_user = false;
    // The version's logging configuration, when its file is present: its `argument` is passed with ${path} filled,
    // which keeps older games' log4j from running lookups found in chat messages.
    std::optional<std::filesystem::path> logging_config;
};

// Java; -Xmx; -Xms (half the maximum, kept within 256..4096 MiB); the document's JVM arguments (or
// -Djava.library.path, -cp, ${classpath} when it has none that apply); the logging argument when the document
// has one and `logging_config` is given; "-cp" and the class path when still
// missing; the extra JVM arguments; the main class; the game arguments (the `game` list when it has elements,
// else `minecraftArguments` split at white space). Placeholders are filled in every argument but the main class;
// the class path holds each allowed library once, then the client jar, joined by ':'. Failures: InvalidInput
// from filter_jvm_args, "version {id} has no main class"; InvalidInput or PathTraversal for a library path or a
// version id that would leave its folder. Touches no file. Pure; any thread.
[[nodiscard]] Result<std::vector<std::string>> build_launch_command(LaunchContext const& context);

// `text` with every occurrence of `access_token` masked: a version document may place ${auth_access_token} or
// ${auth_session} in any argument, and a game may print them in any form. The offline token "0" is no secret and
// masks nothing, nor does an empty one. Pure; any thread.
[[nodiscard]] std::string mask_access_token(std::string text, std::string_view access_token);

// The command joined by single spaces, passed through mask_access_token, then redact_secrets. For showing only;
// never executed. Pure; any thread.
[[nodiscard]] std::string command_preview(std::vector<std::string> const& command, std::string_view access_token);

} // namespace orvane::minecraft
