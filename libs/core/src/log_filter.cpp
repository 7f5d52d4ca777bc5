/*
 * Parses a comma-separated log filter such as "info,net=debug" and decides whether an event passes
 * it. The constructor sorts the directives by target length, longest first, so enabled() can stop
 * at the first matching prefix. A bare level has an empty target, which matches everything and
 * sorts last, acting as the default.
 */
#include <orvane/core/ascii_case.hpp>
#include <orvane/core/log_filter.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <optional>

namespace orvane::core {

namespace {

// Indexed by LogLevel, and parse_level() casts the index back, so the order must match the enum.
constexpr std::array<std::string_view, 5> level_names { "TRACE", "DEBUG", "INFO", "WARN", "ERROR" };

std::string_view trim_blanks(std::string_view text)
{
    auto const first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<LogLevel> parse_level(std::string_view text)
{
    for (std::size_t i = 0; i < level_names.size(); ++i) {
        if (equals_ignoring_ascii_case(text, level_names[i]))
            return static_cast<LogLevel>(i);
    }
    return std::nullopt;
}

// Span and field selectors ("target[span{field=x}]") are not supported; refusing them beats a silent
// different meaning.
bool is_valid_target(std::string_view target)
{
    return !target.empty() && target.find_first_of(" \t[]{}\"") == std::string_view::npos;
}

} // namespace

std::string_view log_level_name(LogLevel level)
{
    return level_names[static_cast<std::size_t>(level)];
}

LogFilter::LogFilter(std::vector<Directive> directives) : m_directives(std::move(directives))
{
    // The minimum below is undefined for an empty list; parse_log_filter() refuses a text without
    // directives.
    assert(!m_directives.empty());
    std::ranges::stable_sort(m_directives, std::ranges::greater {}, [](Directive const& d) { return d.target.size(); });
    m_most_verbose = std::ranges::min(m_directives, {}, &Directive::level).level;
}

bool LogFilter::enabled(LogLevel level, std::string_view target) const
{
    // Turns away events that no directive could let through, without comparing targets.
    if (level < m_most_verbose)
        return false;
    for (auto const& directive : m_directives) {
        // A plain text prefix: "net" also covers "network".
        if (target.starts_with(directive.target))
            return level >= directive.level;
    }
    // With no matching directive even errors are dropped, as "net=debug" does for other targets.
    return false;
}

Result<LogFilter> parse_log_filter(std::string_view text)
{
    std::vector<LogFilter::Directive> directives;
    while (!text.empty()) {
        auto const comma = text.find(',');
        auto const directive = trim_blanks(text.substr(0, comma));
        // Advances before the checks below, or an empty directive would loop forever. The npos
        // case is separate because npos + 1 wraps to 0 and would restart the text.
        text = comma == std::string_view::npos ? std::string_view {} : text.substr(comma + 1);
        if (directive.empty())
            continue;

        auto const equals = directive.find('=');
        auto const target
            = equals == std::string_view::npos ? std::string_view {} : trim_blanks(directive.substr(0, equals));
        auto const level
            = parse_level(trim_blanks(equals == std::string_view::npos ? directive : directive.substr(equals + 1)));
        // One bad directive fails the whole filter. "=info" is refused for its empty target, and
        // "a=b=info" because "b=info" is no level.
        if (!level || (equals != std::string_view::npos && !is_valid_target(target)))
            return fail(CoreError::invalid_input(fmt::format("log filter directive `{}` does not parse", directive)));

        // A later directive for the same target replaces the earlier one.
        auto const same = std::ranges::find(directives, target, &LogFilter::Directive::target);
        if (same != directives.end())
            same->level = *level;
        else
            directives.push_back({ std::string(target), *level });
    }
    if (directives.empty())
        return fail(CoreError::invalid_input("log filter has no directive"));
    return LogFilter(std::move(directives));
}

// A null, empty or unparsable value falls back to the default text without reporting an error.
LogFilter log_filter_or_default(char const* env_value)
{
    if (env_value != nullptr) {
        if (auto filter = parse_log_filter(env_value))
            return std::move(*filter);
    }
    auto filter = parse_log_filter(default_log_filter_text);
    assert(filter);
    return std::move(*filter);
}

} // namespace orvane::core
