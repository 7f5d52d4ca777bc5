#include "line_prefix.hpp"

#include "tokens.hpp"

#include <algorithm>
#include <array>

namespace orvane::core::redact {

namespace {

using token_bytes::is_ascii_blank;
using token_bytes::is_ascii_digit;
using token_bytes::is_ascii_letter;

constexpr bool is_label_character(char c)
{
    return token_bytes::is_word_byte(c) || c == '.';
}

constexpr std::size_t max_bracket_groups = 4; // "[time] [thread/LEVEL] [logger/]" and one more.
constexpr std::size_t max_label_length = 32;  // "arg:", "jvm:", "[stdout]" and the like.

// The levels loggers write after a date: a word of capitals alone after a date could be a value.
constexpr std::array<std::string_view, 12> levels {
    "TRACE", "DEBUG", "INFO", "WARN", "WARNING", "ERROR", "FATAL", "SEVERE", "FINE", "FINER", "FINEST", "CONFIG",
};
constexpr std::size_t longest_level
    = std::ranges::max(levels, {}, [](std::string_view level) { return level.size(); }).size();

class PrefixReader {
public:
    explicit PrefixReader(std::string_view line) : m_line(line) { }

    LinePrefix read()
    {
        auto const first = byte(0);
        auto prefix = first == '[' ? stamped() : is_ascii_digit(first) ? dated() : LinePrefix {};
        if (prefix.kind == PrefixKind::None)
            prefix = labelled();
        // "FAKEGAME arg[13]=": an argument's index after the prefix goes with it.
        if (auto const end = indexed_label(prefix.end); end != prefix.end) {
            prefix.end = end;
            prefix.label = m_hash;
            if (prefix.kind == PrefixKind::None)
                prefix.kind = PrefixKind::Labelled;
        }
        return prefix;
    }

    [[nodiscard]] std::size_t reach() const { return m_reach; }

private:
    [[nodiscard]] char byte(std::size_t at)
    {
        m_reach = std::max(m_reach, at + 1);
        return at < m_line.size() ? m_line[at] : '\0';
    }

    std::size_t skip_blanks(std::size_t at)
    {
        while (at < m_line.size() && is_ascii_blank(byte(at)))
            ++at;
        return at;
    }

    void hash(char c)
    {
        if (!is_ascii_digit(c))
            m_hash = (m_hash ^ static_cast<unsigned char>(c)) * 16777619U; // FNV-1a.
    }

    // "[12:00:00] [main/INFO]: ": groups in brackets, the first a time, each read whole however long.
    LinePrefix stamped()
    {
        std::size_t at = 0;
        std::size_t names_begin = 0;
        for (std::size_t group = 0; group < max_bracket_groups; ++group) {
            bool time = group > 0 || is_ascii_digit(byte(1));
            bool colon = group > 0;
            auto end = at + 1;
            for (; end < m_line.size(); ++end) {
                auto const c = byte(end);
                if (c == ']' || c == '[')
                    break;
                // A thread's name is anything but brackets ("Netty Client IO #2"); the time before it is plain.
                time = time
                    && (group > 0 || is_ascii_letter(c) || is_ascii_digit(c) || c == ':' || c == '.' || c == ','
                        || c == ' ' || c == '-' || c == '/' || c == '+');
                colon |= c == ':';
            }
            if (byte(end) != ']' || !(time && colon))
                return {};
            at = end + 1;
            if (group == 0)
                names_begin = at;
            if (!(byte(at) == ' ' && byte(at + 1) == '['))
                break;
            ++at;
        }
        // A prefix is followed by its message: "[12:00:00]" alone at the line's end may be a value.
        bool const colon = byte(at) == ':';
        auto const end = skip_blanks(colon ? at + 1 : at);
        if (end == at)
            return {};
        return { PrefixKind::Stamped, end, 0, names_begin, at };
    }

    // Whether the bytes from `at` on are written as `shape`, its 'd' any digit; `at` moves past those that are.
    bool shaped(std::size_t& at, std::string_view shape)
    {
        for (char const c : shape) {
            if (c == 'd' ? !is_ascii_digit(byte(at)) : byte(at) != c)
                return false;
            ++at;
        }
        return true;
    }

    // "2026-12-15 12:00:00 DEBUG ", "2026-12-15T12:00:00.123 INFO: ".
    LinePrefix dated()
    {
        std::size_t at = 0;
        if (!shaped(at, "dddd-dd-dd"))
            return {};
        auto const separator = byte(at);
        if ((separator == ' ' || separator == 'T') && is_ascii_digit(byte(at + 1))) {
            ++at;
            if (!shaped(at, "dd:dd") || (byte(at) == ':' && !shaped(at, ":dd")))
                return {};
            if (byte(at) == '.' || byte(at) == ',') {
                ++at;
                while (is_ascii_digit(byte(at)))
                    ++at;
            }
        }
        auto end = skip_blanks(at);
        if (end == at)
            return {};
        auto level_end = end;
        // One capital more than the longest level: "WARNINGS" is none.
        while (level_end < m_line.size() && level_end - end <= longest_level && byte(level_end) >= 'A'
               && byte(level_end) <= 'Z')
            ++level_end;
        auto const level = m_line.substr(end, level_end - end);
        if (std::find(levels.begin(), levels.end(), level) != levels.end()) {
            auto const after = skip_blanks(byte(level_end) == ':' ? level_end + 1 : level_end);
            if (after > level_end || level_end == m_line.size())
                end = after;
        }
        return { PrefixKind::Dated, end, 0 };
    }

    // "arg: ", "[stdout] ", "arg[13]=": a word before a blank, or a name with an index or not before '='.
    LinePrefix labelled()
    {
        std::size_t at = 0;
        bool name = true;
        bool plain = true;
        bool letter = false;
        for (; at < m_line.size() && at <= max_label_length; ++at) {
            auto const c = byte(at);
            if (is_ascii_blank(c) || (name && c == '='))
                break;
            // A label is a plain word: a mask in one ("[***redacted***]") would make a line read after masking
            // repeat the one before it.
            bool const label_byte = is_label_character(c) || c == '[' || c == ']';
            plain = plain && (label_byte || (c == ':' && is_ascii_blank(byte(at + 1))));
            name = name && label_byte;
            letter = letter || is_ascii_letter(c);
            hash(c);
        }
        // A label is a word: one of digits and marks ("12 x", "[ x", "4[=x"), its digits left out, would share its
        // hash with many another.
        if (at == 0 || at > max_label_length || at >= m_line.size() || !letter || !plain) {
            m_hash = fnv_basis;
            return {};
        }
        return { PrefixKind::Labelled, skip_blanks(byte(at) == '=' ? at + 1 : at), m_hash };
    }

    // Past "name[12]=" at `at`, hashed; `at` when none stands there.
    std::size_t indexed_label(std::size_t at)
    {
        auto end = at;
        bool letter = false;
        for (; end < m_line.size() && end - at <= max_label_length && is_label_character(byte(end)); ++end)
            letter = letter || is_ascii_letter(m_line[end]);
        if (!letter || byte(end) != '[')
            return at;
        auto const open = end++;
        while (is_ascii_digit(byte(end)))
            ++end;
        if (end == open + 1 || byte(end) != ']' || byte(end + 1) != '=')
            return at;
        for (auto index = at; index <= end; ++index)
            hash(m_line[index]);
        return end + 2;
    }

    static constexpr std::uint32_t fnv_basis = 2166136261U;
    std::string_view m_line;
    std::size_t m_reach = 0;
    std::uint32_t m_hash = fnv_basis;
};

} // namespace

LinePrefix line_prefix(std::string_view line, std::size_t& bytes_read)
{
    PrefixReader reader(line);
    auto const prefix = reader.read();
    bytes_read += std::min(reader.reach(), line.size());
    return prefix;
}

} // namespace orvane::core::redact
