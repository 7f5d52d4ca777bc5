// Which log events pass: a list of directives such as "info,orvane=debug", where a bare level covers every
// target and "target=level" covers the targets beginning with that text; the longest covering text decides.
#pragma once

#include <orvane/core/result.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::core {

// From least to most severe; the order is the comparison.
enum class LogLevel : std::uint8_t { Trace, Debug, Info, Warn, Error };

// "TRACE", "DEBUG", "INFO", "WARN" or "ERROR".
[[nodiscard]] std::string_view log_level_name(LogLevel level);

inline constexpr std::string_view default_log_filter_text = "info,orvane=debug,orvane_launcher=debug";

class LogFilter {
public:
    // True when an event of `level` from `target` passes. Any thread.
    [[nodiscard]] bool enabled(LogLevel level, std::string_view target) const;

private:
    struct Directive {
        std::string target; // Empty for the bare level: a prefix of every target, so it decides last.
        LogLevel level;
    };

    explicit LogFilter(std::vector<Directive> directives);
    friend Result<LogFilter> parse_log_filter(std::string_view text);

    std::vector<Directive> m_directives; // Longest target first.
    LogLevel m_most_verbose; // Nothing below it can pass: the cheap first check.
};

// Parses comma-separated directives; levels are case-insensitive, blanks around a directive are ignored.
// InvalidInput names the first directive that does not parse, or says there is none. Targets not covered by
// any directive pass nothing.
[[nodiscard]] Result<LogFilter> parse_log_filter(std::string_view text);

// The filter the launcher runs with: `env_value` (the value of ORVANE_LOG, nullptr when unset) when it parses,
// else the default, silently.
[[nodiscard]] LogFilter log_filter_or_default(char const* env_value);

} // namespace orvane::core
