// The layouts of a log line's own prefix, which a value carried from the line before follows.
#include "rules.hpp"

#include <orvane/core/ascii_case.hpp>

#include <algorithm>

namespace orvane::core::redact {

namespace {

bool is_time_byte(char c) { return is_ascii_digit(c) || c == ':' || c == '.' || c == ',' || c == '+' || c == 'Z'; }

bool is_logger_byte(char c) { return is_word_byte(c) || c == '$'; }

bool is_bracketed(char c) { return c != '[' && c != ']'; }

bool is_level(std::string_view word)
{
    return std::ranges::any_of(rows::log_levels, [word](auto level) { return equals_ignoring_ascii_case(word, level); });
}

// The length of `layout` (its letters are told at its rows) at the line's start, 0 if it does not match.
std::size_t matched_length(std::string_view line, std::string_view layout)
{
    std::size_t at = 0;
    for (char const part : layout) {
        bool const digit_first = at < line.size() && is_ascii_digit(line[at]);
        std::size_t end = at;
        switch (part) {
        case 'T': // A time or a date starts with a digit.
        case 'N':
            end = !digit_first ? at : run_end(line, at, part == 'T' ? is_time_byte : is_bracketed);
            break;
        case 'D':
            end = run_end(line, at, is_ascii_digit);
            break;
        case 'W':
            end = run_end(line, at, is_logger_byte);
            break;
        case '*':
            end = run_end(line, at, is_bracketed);
            break;
        case 'L':
            end = run_end(line, at, is_ascii_letter);
            if (!is_level(line.substr(at, end - at)))
                return 0;
            break;
        case '~':
            end = at < line.size() && (line[at] == ' ' || line[at] == 'T') ? at + 1 : at;
            break;
        default:
            end = at < line.size() && line[at] == part ? at + 1 : at;
            break;
        }
        if (end == at)
            return 0;
        at = end;
    }
    return at;
}

} // namespace

std::size_t log_prefix_length(std::string_view line)
{
    for (auto const layout : rows::log_layouts) {
        if (auto const length = matched_length(line, layout))
            return length;
    }
    return 0;
}

} // namespace orvane::core::redact
