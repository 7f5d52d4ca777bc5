#include "log_line_prefix.hpp"

#include <array>
#include <string_view>

namespace orvane::core {

namespace {

using namespace std::string_view_literals;

constexpr bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// What a time in brackets is written with, besides letters (a month's name, a level).
constexpr bool is_time_character(char c)
{
    return is_digit(c) || c == ':' || c == '.' || c == ',' || c == ' ' || c == '-' || c == '/' || c == '+';
}

constexpr bool is_label_character(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '-' || c == '.';
}

constexpr std::size_t max_bracket_groups = 4;   // "[time] [thread/LEVEL] [logger/]" and one more.
constexpr std::size_t max_bracket_length = 64;  // Far above a time, a thread's name or a logger's.
constexpr std::size_t max_label_length = 32;    // "arg:", "jvm:", "[stdout]" and the like.

// The levels loggers write after a date: a word of capitals alone after a date could be a value.
constexpr std::array<std::string_view, 12> levels {
    "TRACE"sv, "DEBUG"sv, "INFO"sv, "WARN"sv, "WARNING"sv, "ERROR"sv,
    "FATAL"sv, "SEVERE"sv, "FINE"sv, "FINER"sv, "FINEST"sv, "CONFIG"sv,
};

class PrefixParser {
public:
    explicit PrefixParser(SecretValueReader& line) : m_line(line) { }

    LinePrefix parse()
    {
        if (m_line.size() == 0)
            return {};
        auto const first = m_line.at(0);
        auto const prefix = first == '[' ? stamped() : is_digit(first) ? dated() : LinePrefix {};
        return prefix.kind == LinePrefixKind::None ? labelled() : prefix;
    }

private:
    [[nodiscard]] char byte(std::size_t offset) { return offset < m_line.size() ? m_line.at(offset) : '\0'; }

    [[nodiscard]] std::size_t skip_blanks(std::size_t offset)
    {
        while (offset < m_line.size() && is_ascii_whitespace(byte(offset)))
            ++offset;
        return offset;
    }

    // "[12:00:00] [main/INFO]: ": groups in brackets, the first a time ("[12:00:00 INFO]", "[15Dec2026 12:00:00.123]"),
    // then ':' or a blank.
    LinePrefix stamped()
    {
        std::size_t at = 0;
        for (std::size_t group = 0; group < max_bracket_groups; ++group) {
            bool time = group > 0 || is_digit(byte(at + 1));
            bool colon = group > 0;
            auto end = at + 1;
            for (; end < m_line.size() && end - at <= max_bracket_length; ++end) {
                auto const c = byte(end);
                if (c == ']' || c == '[')
                    break;
                time = time && (is_time_character(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
                colon |= c == ':';
            }
            if (byte(end) != ']' || !(time && colon))
                return {};
            at = end + 1;
            if (!(byte(at) == ' ' && byte(at + 1) == '['))
                break;
            ++at;
        }
        // A prefix is followed by its message: "[12:00:00]" alone at the line's end may be a value.
        bool const colon = byte(at) == ':';
        auto const end = skip_blanks(colon ? at + 1 : at);
        if (end == at)
            return {};
        return { LinePrefixKind::Stamped, end, 0 };
    }

    // Whether `count` digits stand at `at`, moving past them.
    bool digits(std::size_t& at, std::size_t count)
    {
        for (std::size_t index = 0; index < count; ++index, ++at) {
            if (!is_digit(byte(at)))
                return false;
        }
        return true;
    }

    // "2026-12-15 12:00:00 DEBUG ", "2026-12-15T12:00:00.123 INFO: ": a date, a time, then a level or not.
    LinePrefix dated()
    {
        std::size_t at = 0;
        if (!digits(at, 4) || byte(at++) != '-' || !digits(at, 2) || byte(at++) != '-' || !digits(at, 2))
            return {};
        auto const separator = byte(at);
        if ((separator == ' ' || separator == 'T') && is_digit(byte(at + 1))) {
            ++at;
            if (!digits(at, 2) || byte(at++) != ':' || !digits(at, 2))
                return {};
            if (byte(at) == ':' && (++at, !digits(at, 2)))
                return {};
            if (byte(at) == '.' || byte(at) == ',') {
                ++at;
                while (is_digit(byte(at)))
                    ++at;
            }
        }
        auto end = skip_blanks(at);
        if (end == at)
            return {};
        auto level_end = end;
        while (level_end < m_line.size() && level_end - end <= 7 && byte(level_end) >= 'A' && byte(level_end) <= 'Z')
            ++level_end;
        auto const level = m_line.text(end, level_end);
        if (std::find(levels.begin(), levels.end(), level) != levels.end()) {
            auto const colon = byte(level_end) == ':';
            auto const after = skip_blanks(colon ? level_end + 1 : level_end);
            if (after > level_end || level_end == m_line.size())
                end = after;
        }
        return { LinePrefixKind::Dated, end, 0 };
    }

    // "arg: ", "[stdout] ", "arg[13]=": a word before a blank, or a name with an index in brackets or not before '='.
    // Its hash leaves digits out, so that the word of each line is the same.
    LinePrefix labelled()
    {
        std::uint32_t hash = 2166136261U; // FNV-1a.
        std::size_t at = 0;
        bool name = true; // Up to '[' or '=', a name.
        bool digits_only = true;
        for (; at < m_line.size() && at <= max_label_length; ++at) {
            auto const c = byte(at);
            if (is_ascii_whitespace(c) || (name && c == '='))
                break;
            name = name && (is_label_character(c) || c == '[' || c == ']');
            if (!is_digit(c)) {
                hash = (hash ^ static_cast<unsigned char>(c)) * 16777619U;
                digits_only = false;
            }
        }
        // A number is no word: "12 x" and "48=x" would share it with every other number.
        if (at == 0 || at > max_label_length || at >= m_line.size() || digits_only)
            return {};
        if (byte(at) == '=')
            return { LinePrefixKind::Labelled, skip_blanks(at + 1), hash };
        return { LinePrefixKind::Labelled, skip_blanks(at), hash };
    }

    SecretValueReader& m_line;
};

} // namespace

LinePrefix line_prefix(SecretValueReader& line)
{
    return PrefixParser(line).parse();
}

bool value_stands_after(LinePrefix const& next, LinePrefixKind key_line_kind, std::uint32_t key_line_label)
{
    switch (next.kind) {
    case LinePrefixKind::Stamped:
    case LinePrefixKind::Dated:
        return true;
    case LinePrefixKind::Labelled:
        return key_line_kind == LinePrefixKind::Labelled && next.label == key_line_label;
    case LinePrefixKind::None:
        break;
    }
    return false;
}

} // namespace orvane::core
