// The layouts of a log line's own prefix, which a value carried from the line before follows.
#include "rules.hpp"

#include <orvane/core/ascii_case.hpp>

#include <algorithm>
#include <array>

namespace orvane::core::redact {

namespace {

// A layout, letter by letter: T a time ("12:00:00.123"), N a bracket's date and time ("15Dec2026 13:08:47.184"),
// D digits, L a level, W a word, * a thread's name (any byte
// but brackets), ~ a blank or 'T' between a date and its time; any other byte stands for itself.
constexpr std::array<std::string_view, 11> layouts {
    "[N] [*]: ",       // The game's: "[12:00:00] [Render thread/INFO]: ".
    "[N] [*] [*]: ",   // A loader's, naming the logger: "[15Dec2026 13:08:47.184] [main/INFO] [cpw.mods.x/]: ".
    "T [*] L W - ",    // logback's: "12:00:00.123 [main] INFO net.x.Y - ".
    "D-D-D~T [*] L ",  // An ISO date-time, a thread and a level.
    "D-D-D~T L ",      // "2026-12-15 12:00:00 DEBUG ".
    "L: ",             // java.util.logging's second line: "INFO: ".
    "[W] ",            // A stream's label: "[stdout] ".
    "W[D]=",           // An argument's index: "arg[13]=".
    "W W[D]=",         // "FAKEGAME arg[13]=".
    "W: ",             // A label: "arg: ".
    "[N] ",            // A time alone.
};

constexpr std::array<std::string_view, 12> levels { "TRACE", "DEBUG",  "INFO",   "WARN", "WARNING", "ERROR",
                                                    "FATAL", "SEVERE", "CONFIG", "FINE", "FINER",   "FINEST" };

bool is_time_byte(char c) { return is_ascii_digit(c) || c == ':' || c == '.' || c == ',' || c == '+' || c == 'Z'; }

bool is_logger_byte(char c) { return is_word_byte(c) || c == '$'; }

bool is_bracketed(char c) { return c != '[' && c != ']'; }

// The length of `layout` at the line's start, 0 if it does not match.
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
            if (!std::ranges::any_of(levels, [&](std::string_view level) {
                    return equals_ignoring_ascii_case(line.substr(at, end - at), level);
                }))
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
    for (auto const layout : layouts) {
        if (auto const length = matched_length(line, layout))
            return length;
    }
    return 0;
}

} // namespace orvane::core::redact
