/*
 * Builds a short title from a question by picking a line, collapsing its white space and cutting
 * it to length. Limits count decoded characters while offsets count UTF-8 bytes, and prefix_bytes
 * converts the one to the other.
 */
#include "conversation_title.hpp"

#include <orvane/core/utf8.hpp>

#include <orvane/db/assistant.hpp>

namespace orvane::db {

namespace {

constexpr std::size_t max_title_characters = 80;

// The result is a view into `text`, so it must not outlive that buffer.
std::string_view first_non_blank_line(std::string_view text)
{
    while (!text.empty()) {
        auto const end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        line = core::trim_unicode_whitespace(line);
        if (!line.empty())
            return line;
        // Must come before the next step: npos + 1 wraps to 0, which would remove nothing and loop
        // forever on a blank last line.
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return {};
}

// Joins the words of `line` with single spaces.
std::string collapse_whitespace(std::string_view line)
{
    std::string out;
    bool in_gap = false;
    for (std::size_t offset = 0; offset < line.size();) {
        std::size_t length = 0;
        bool valid = false;
        auto const code_point = core::decode_utf8(line, offset, length, valid);
        if (core::is_unicode_whitespace(code_point)) {
            in_gap = true;
        } else {
            // The space is written only when another word follows, so white space at either end
            // leaves nothing behind.
            if (in_gap && !out.empty())
                out += ' ';
            in_gap = false;
            out.append(line.substr(offset, length));
        }
        offset += length;
    }
    return out;
}

// Byte length of the first `count` characters of `text`, or npos when it has no more than that.
std::size_t prefix_bytes(std::string_view text, std::size_t count)
{
    std::size_t offset = 0;
    for (std::size_t seen = 0; offset < text.size(); ++seen) {
        // Tested only while bytes remain, so "abc" with a count of 3 gives npos, and with a count
        // of 2 gives 2.
        if (seen == count)
            return offset;
        std::size_t length = 0;
        bool valid = false;
        (void)core::decode_utf8(text, offset, length, valid);
        offset += length;
    }
    return std::string_view::npos;
}

} // namespace

std::string conversation_title(std::string_view first_question)
{
    auto const line = first_non_blank_line(first_question);
    if (line.empty())
        return std::string(default_conversation_title);
    auto title = collapse_whitespace(line);
    if (prefix_bytes(title, max_title_characters) == std::string_view::npos)
        return title;
    // Cannot be npos here, as the title has more than 80 characters. One of 81 keeps 79 and gains
    // the ellipsis, which makes 80.
    title.resize(prefix_bytes(title, max_title_characters - 1));
    title += "\u2026";
    return title;
}

} // namespace orvane::db
