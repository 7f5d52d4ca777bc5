/*
 * Builds the text of a log event, closed by a newline, with ANSI colours or plain. format_log_line
 * puts time, level and target first, then sends the message and each field's text through
 * append_escaped, which decodes them as UTF-8 and spells out control characters. The colour choice
 * is the caller's, and console_colour derives one from a setting's text.
 */
#include <orvane/core/log.hpp>
#include <orvane/core/time.hpp>
#include <orvane/core/utf8.hpp>

#include <fmt/format.h>

#include <iterator>

namespace orvane::core {

namespace {

constexpr std::string_view reset = "\x1b[0m";
constexpr std::string_view dim = "\x1b[2m";
constexpr std::string_view italic = "\x1b[3m";

std::string_view level_style(LogLevel level)
{
    switch (level) {
    case LogLevel::Trace:
        return "\x1b[35m";
    case LogLevel::Debug:
        return "\x1b[34m";
    case LogLevel::Info:
        return "\x1b[32m";
    case LogLevel::Warn:
        return "\x1b[33m";
    case LogLevel::Error:
        return "\x1b[31m";
    }
    return reset;
}

// Messages and values carry outside text (file names, server output): keep each event on its one line and
// keep escape sequences away from the terminal.
void append_escaped(std::string& line, std::string_view text)
{
    std::size_t offset = 0;
    while (offset < text.size()) {
        std::size_t length = 0;
        bool valid = false;
        auto const code_point = decode_utf8(text, offset, length, valid);
        if (code_point == '\n')
            line += "\\n";
        else if (code_point == '\r')
            line += "\\r";
        else if (code_point == '\t')
            line += '\t';
        else if (is_control_character(code_point))
            fmt::format_to(std::back_inserter(line), "\\u{{{:x}}}", static_cast<std::uint32_t>(code_point));
        else if (valid)
            line.append(text.substr(offset, length));
        else
            append_utf8(line, code_point);
        // The decoder must report at least one byte even for an invalid sequence, or this loop
        // would not end.
        offset += length;
    }
}

} // namespace

std::string format_log_line(LogEvent const& event, std::chrono::system_clock::time_point time, LogColour colour)
{
    auto const ansi = colour == LogColour::Ansi;
    std::string line;
    line.reserve(96 + event.message.size());
    // Holds no position, just the string it appends to, so format_to and append_escaped can take
    // turns on line.
    auto out = std::back_inserter(line);
    auto const stamp = format_rfc3339_micros(time);
    auto const level = log_level_name(event.level);
    if (ansi)
        fmt::format_to(out, "{}{}{} {}{:>5}{} {}{}:{} ", dim, stamp, reset, level_style(event.level), level, reset, dim,
            event.target, reset);
    else
        fmt::format_to(out, "{} {:>5} {}: ", stamp, level, event.target);
    append_escaped(line, event.message);
    for (auto const& field : event.fields) {
        if (ansi)
            fmt::format_to(out, " {}{}{}=", italic, field.name, reset);
        else
            fmt::format_to(out, " {}=", field.name);
        append_escaped(line, field.value.text());
    }
    line += '\n';
    return line;
}

LogColour console_colour(char const* no_color_value)
{
    // Null and "" both give colour, while "0" gives plain: the value is tested for being empty,
    // not for its meaning.
    return no_color_value != nullptr && *no_color_value != '\0' ? LogColour::Plain : LogColour::Ansi;
}

} // namespace orvane::core
