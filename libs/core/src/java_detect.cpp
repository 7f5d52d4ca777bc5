/*
 * Finds installed Java runtimes by running each candidate executable and reading the properties it
 * prints, then picks one for a wanted major version. Candidate folders are visited in a fixed
 * order (launcher, JAVA_HOME, system, then PATH), and a Collector keeps the first finding of each
 * resolved executable, so an earlier source gives a shared runtime its label. The findings are
 * sorted newest major first, and pick_java_for_major chooses among such a list without running
 * anything.
 */
#include <orvane/core/java_detect.hpp>

#include <orvane/core/log.hpp>
#include <orvane/core/process_output.hpp>
#include <orvane/core/text_lines.hpp>
#include <orvane/core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <set>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

bool is_existing_file(fs::path const& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

std::optional<std::string> environment_value(JavaSearch const& search, std::string const& name)
{
    // A lookup supplied in search fully replaces the process environment; a name it does not know
    // is not looked up again in the real one.
    return search.environment ? search.environment(name) : process_environment(name);
}

// Symbolic links resolved, so /usr/bin/java and the runtime behind it count once.
std::string identity_of(std::string const& path)
{
    std::error_code error;
    auto resolved = fs::weakly_canonical(path, error);
    // When the path cannot be resolved, its unresolved text serves as the identity, so the runtime
    // is still listed.
    return error ? path : resolved.string();
}

// Empty and relative entries are skipped: both would make the probe run a program from the working directory.
std::vector<fs::path> path_folders(std::string_view value)
{
    std::vector<fs::path> folders;
    while (true) {
        auto const colon = value.find(':');
        // With no colon left, substr(0, npos) takes the whole rest, so the last entry is handled
        // before the loop returns. "/usr/bin::bin:/opt/x" gives /usr/bin and /opt/x.
        fs::path const folder(std::string(value.substr(0, colon)));
        if (folder.is_absolute())
            folders.push_back(folder);
        if (colon == std::string_view::npos)
            return folders;
        value.remove_prefix(colon + 1);
    }
}

// Gathers probed runtimes without duplicates. m_seen holds the resolved paths of what is already
// in m_runtimes, so the order of the probe_folder calls decides which source label survives.
class Collector {
public:
    explicit Collector(std::chrono::milliseconds limit) : m_limit(limit) { }

    // Probes the `java` of `folder` when it has one; returns whether it had one.
    bool probe_folder(fs::path const& folder, std::string_view source)
    {
        auto const executable = java_executable_in(folder);
        if (!is_existing_file(executable))
            return false;
        // The identity is taken from the path the probe reports, not from the executable tried, so
        // a duplicate is known only after its process has run. A failed probe leaves m_seen
        // untouched.
        if (auto runtime = probe_java(executable, source, m_limit); runtime && m_seen.insert(identity_of(runtime->path)).second)
            m_runtimes.push_back(std::move(*runtime));
        // True also for a failed probe or a duplicate: the PATH search needs to know whether a
        // java was there, not whether it was added.
        return true;
    }

    // Moves the list out while m_seen keeps its entries, so this is the last call on a collector.
    std::vector<JavaRuntime> take() { return std::move(m_runtimes); }

private:
    std::chrono::milliseconds m_limit;
    std::set<std::string> m_seen;
    std::vector<JavaRuntime> m_runtimes;
};

} // namespace

std::optional<std::string> property_line_value(std::string_view text, std::string_view key)
{
    // "{key} =" then a blank or the end: the trimmed line of a key with an empty value has lost its last blank,
    // and it must still end the search.
    auto const prefix = fmt::format("{} =", key);
    for (auto const line : split_lines(text)) {
        auto const trimmed = trim_unicode_whitespace(line);
        // The '=' in the prefix keeps "java.version" from matching a "java.version.date" line.
        if (!trimmed.starts_with(prefix) || (trimmed.size() > prefix.size() && trimmed[prefix.size()] != ' '))
            continue;
        auto const value = trim_unicode_whitespace(trimmed.substr(prefix.size()));
        if (value.empty())
            return std::nullopt;
        return std::string(value);
    }
    return std::nullopt;
}

std::uint32_t java_major_version(std::string_view version)
{
    version = trim_unicode_whitespace(version);
    // Old versions carry the major second: "1.8.0_392" becomes "8.0_392" and yields 8, while
    // "17.0.9" yields 17 and "21-ea" yields 21.
    if (version.size() > 1 && version.starts_with("1."))
        version.remove_prefix(2);
    auto const digits = version.substr(0, version.find_first_not_of("0123456789"));
    std::uint32_t major = 0;
    auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), major);
    // No leading digits, or a number too large for 32 bits, gives 0, which callers see as an
    // unknown major.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return 0;
    return major;
}

fs::path java_executable_in(fs::path const& folder)
{
    auto direct = folder / "java";
    if (is_existing_file(direct))
        return direct;
    // Returned without checking that it exists, so callers test the result before running it.
    return folder / "bin" / "java";
}

std::optional<JavaRuntime> probe_java(fs::path const& executable, std::string_view source,
    std::chrono::milliseconds time_limit)
{
    if (!is_existing_file(executable))
        return std::nullopt;
    ProcessSpec spec;
    spec.program = executable;
    spec.args = { "-XshowSettings:properties", "-version" };
    auto const run = run_collecting_output(spec, { .time_limit = time_limit });
    if (!run) {
        ORVANE_LOG_WARN("orvane::system", "skipping a Java runtime that could not be probed",
            { { "path", executable }, { "error", run.error().message() } });
        return std::nullopt;
    }
    // The settings normally go to standard error, so that text comes first and wins if a property
    // occurs in both. The newline keeps the last line of one stream from fusing with the first of
    // the other.
    auto const text = utf8_lossy(run->standard_error) + "\n" + utf8_lossy(run->standard_output);

    // This property is the test for a usable runtime; the exit status is not consulted.
    auto version = property_line_value(text, "java.version");
    if (!version)
        return std::nullopt;
    JavaRuntime runtime;
    runtime.path = executable.string();
    if (auto const home = property_line_value(text, "java.home")) {
        // Prefers the executable inside the reported home, so a link or wrapper script is recorded
        // as the runtime it leads to. The tried path stays if the home has no java.
        if (auto const inside = java_executable_in(*home); is_existing_file(inside))
            runtime.path = inside.string();
    }
    // Must precede the next line, which moves the version text away.
    runtime.major = java_major_version(*version);
    runtime.version = std::move(*version);
    runtime.vendor = property_line_value(text, "java.vendor").value_or("unknown");
    runtime.arch = property_line_value(text, "os.arch").value_or("unknown");
    runtime.source = std::string(source);
    return runtime;
}

std::vector<JavaCandidate> java_candidates(JavaSearch const& search)
{
    std::vector<JavaCandidate> candidates;
    for (auto const& folder : search.launcher_dirs)
        candidates.push_back({ folder, std::string(java_source_launcher) });
    if (auto const home = environment_value(search, "JAVA_HOME"); home && !home->empty())
        candidates.push_back({ *home, std::string(java_source_java_home) });
    for (auto const& folder : search.system_dirs)
        candidates.push_back({ folder, std::string(java_source_system) });
    return candidates;
}

std::vector<JavaRuntime> detect_java_runtimes(JavaSearch const& search)
{
    Collector collector(search.probe_time_limit);
    for (auto const& candidate : java_candidates(search)) {
        // The folder may itself be a runtime or may hold several, so it is probed first and then
        // each direct child. Nothing deeper is searched.
        collector.probe_folder(candidate.folder, candidate.source);
        std::vector<fs::path> entries;
        std::error_code error;
        for (fs::directory_iterator it(candidate.folder, error), end; !error && it != end; it.increment(error))
            entries.push_back(it->path());
        // Listing order is the file system's; sorted, the first finding (and so its label) does not vary by disk.
        std::sort(entries.begin(), entries.end());
        for (auto const& entry : entries)
            collector.probe_folder(entry, candidate.source);
    }
    for (auto const& folder : path_folders(environment_value(search, "PATH").value_or(""))) {
        // Stops at the first PATH folder that has a java, the one a shell would start, even if
        // probing it yields nothing.
        if (collector.probe_folder(folder, java_source_path))
            break;
    }

    auto runtimes = collector.take();
    // Highest major first, then version compared as plain text; full ties keep the order in which
    // they were found.
    std::stable_sort(runtimes.begin(), runtimes.end(), [](JavaRuntime const& a, JavaRuntime const& b) {
        if (a.major != b.major)
            return a.major > b.major;
        return a.version < b.version;
    });
    return runtimes;
}

// Prefers an exact major, then the nearest newer one, then the nearest older one. With 21, 17 and
// 8 installed, asking for 11 gives 17 and asking for 25 gives 21. Among equal majors the first in
// the list wins.
std::optional<JavaRuntime> pick_java_for_major(std::vector<JavaRuntime> const& runtimes, std::uint32_t major)
{
    JavaRuntime const* newer = nullptr;
    JavaRuntime const* older = nullptr;
    for (auto const& runtime : runtimes) {
        if (runtime.major == major)
            return runtime;
        if (runtime.major > major && (newer == nullptr || runtime.major < newer->major))
            newer = &runtime;
        if (runtime.major < major && (older == nullptr || runtime.major > older->major))
            older = &runtime;
    }
    if (newer != nullptr)
        return *newer;
    if (older != nullptr)
        return *older;
    return std::nullopt;
}

} // namespace orvane::core
