// Choosing the Java executable a game or server starts with: the instance's own path, then the one in the
// settings, then the best detected runtime for the major version the game needs.
#pragma once

#include <orvane/core/java_detect.hpp>
#include <orvane/minecraft/refusal.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::minecraft {

struct JavaChoice {
    std::optional<std::string> instance_java_path; // Used as given, whatever Java it holds; never replaced.
    std::optional<std::string> settings_java_path; // Ignored silently when it names no regular file.
    std::vector<core::JavaRuntime> runtimes; // Detected, in detection order.
    std::uint32_t required_major = 21;
};

// The executable to start. Refusals: "java_missing" when the instance names a path that is no regular file (even
// with a suitable runtime detected), "java_not_found" when nothing is detected, "java_too_old" when the nearest
// detected runtime (pick_java_for_major) is older than required. Looks at the file system; any thread.
[[nodiscard]] tl::expected<std::string, Refusal> resolve_java(JavaChoice const& choice);

} // namespace orvane::minecraft
