// Finding the Java runtimes on the machine and choosing one for a game version. Each candidate `java` is run
// once with -XshowSettings:properties, and its own report (version, vendor, arch, home) makes the record.
#pragma once

#include <orvane/core/paths.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::core {

// Where a runtime was found: the source labels the front end shows.
inline constexpr std::string_view java_source_launcher = "Orvane Launcher";
inline constexpr std::string_view java_source_java_home = "JAVA_HOME";
inline constexpr std::string_view java_source_system = "System";
inline constexpr std::string_view java_source_path = "PATH";

struct JavaRuntime {
    std::string path; // The runtime's bin/java under its own java.home, else the executable probed.
    std::string version;
    std::uint32_t major = 0;
    std::string vendor;
    std::string arch;
    std::string source;
    friend bool operator==(JavaRuntime const&, JavaRuntime const&) = default;
};

struct JavaCandidate {
    std::filesystem::path folder;
    std::string source;
    friend bool operator==(JavaCandidate const&, JavaCandidate const&) = default;
};

// What detection searches and how long one probe may run.
struct JavaSearch {
    std::vector<std::filesystem::path> launcher_dirs; // The launcher's own runtimes (the data folder's `java`).
    std::vector<std::filesystem::path> system_dirs { "/usr/lib/jvm" };
    EnvironmentLookup environment; // JAVA_HOME and PATH; empty: the process's own environment.
    // A probe still running after this is killed and its candidate skipped, so a hung `java` never holds up
    // detection (or the refresh lock held around it) for ever.
    std::chrono::milliseconds probe_time_limit { 15'000 };
};

// The value of the first trimmed line that begins with "{key} = " (or is "{key} ="), trimmed; nullopt when that line's value is
// empty or no line matches. Pure.
[[nodiscard]] std::optional<std::string> property_line_value(std::string_view text, std::string_view key);

// 17 for "17.0.9", 8 for "1.8.0_392", 23 for "23-ea"; 0 when the text has no leading digits or they overflow.
// Pure.
[[nodiscard]] std::uint32_t java_major_version(std::string_view version);

// `folder`/java when that is a regular file, else `folder`/bin/java (which need not exist). Touches the disk.
[[nodiscard]] std::filesystem::path java_executable_in(std::filesystem::path const& folder);

// Runs `executable` and reads its report; nullopt when it is not a file, cannot be started, hangs past
// `time_limit` or names no java.version. Blocks for the probe; run it on the blocking pool.
[[nodiscard]] std::optional<JavaRuntime> probe_java(std::filesystem::path const& executable, std::string_view source,
    std::chrono::milliseconds time_limit = std::chrono::milliseconds(15'000));

// The launcher's folders, then JAVA_HOME, then the system folders, each with its source label. Pure but for the
// environment lookup.
[[nodiscard]] std::vector<JavaCandidate> java_candidates(JavaSearch const& search);

// Probes every candidate and each folder inside it, then the first PATH folder that holds a `java`; keeps one
// runtime per resolved path (the first finding's label wins) and sorts them by major, highest first, then by
// version text. Never fails. Blocks for one probe per candidate; run it on the blocking pool.
[[nodiscard]] std::vector<JavaRuntime> detect_java_runtimes(JavaSearch const& search);

// The runtime of exactly `major`, else the nearest newer one, else the nearest older one, first in list order
// among equals; nullopt for an empty list. Pure.
[[nodiscard]] std::optional<JavaRuntime> pick_java_for_major(std::vector<JavaRuntime> const& runtimes,
    std::uint32_t major);

} // namespace orvane::core
