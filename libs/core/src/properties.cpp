#include <orvane/core/properties.hpp>
#include <orvane/core/text_lines.hpp>
#include <orvane/core/utf8.hpp>

namespace orvane::core {

namespace {

std::string_view trim_leading_whitespace(std::string_view text)
{
    auto const trimmed = trim_unicode_whitespace(text);
    return text.substr(static_cast<std::size_t>(trimmed.data() - text.data()));
}

// Position of the first `=` or `:` not escaped by a backslash, or npos.
std::size_t find_separator(std::string_view line)
{
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\')
            ++i;
        else if (line[i] == '=' || line[i] == ':')
            return i;
    }
    return std::string_view::npos;
}

PropertyLine parse_line(std::string_view line)
{
    auto const content = trim_leading_whitespace(line);
    if (content.empty())
        return { PropertyLine::Blank {} };
    if (content.front() == '#' || content.front() == '!')
        return { PropertyLine::Comment { std::string(line) } };
    auto const separator = find_separator(content);
    if (separator == std::string_view::npos)
        return { PropertyLine::Entry { unescape_property(trim_unicode_whitespace(content)), {} } };
    return { PropertyLine::Entry {
        unescape_property(trim_unicode_whitespace(content.substr(0, separator))),
        unescape_property(trim_leading_whitespace(content.substr(separator + 1))),
    } };
}

// Whether `text` begins with white space that the reader trims and no control escape keeps (tab, line feed and
// carriage return are written as escapes already).
bool starts_with_plain_blank(std::string_view text)
{
    if (text.empty())
        return false;
    std::size_t length = 0;
    bool valid = false;
    auto const first = decode_utf8(text, 0, length, valid);
    return valid && is_unicode_whitespace(first) && first != U'\t' && first != U'\n' && first != U'\r';
}

// Appends `c` escaped as keys and values share it; false when `c` needs no escape.
bool append_control_escape(std::string& out, char c)
{
    switch (c) {
    case '\t':
        out += "\\t";
        return true;
    case '\n':
        out += "\\n";
        return true;
    case '\r':
        out += "\\r";
        return true;
    case '\\':
        out += "\\\\";
        return true;
    default:
        return false;
    }
}

std::string escape_key(std::string_view key)
{
    std::string out;
    out.reserve(key.size());
    // A key written with a leading `#` or `!` would read back as a comment, and the entry would be lost; a leading
    // blank would be dropped by the reader, and the entry would move to another key.
    if (!key.empty() && (key.front() == '#' || key.front() == '!' || starts_with_plain_blank(key)))
        out.push_back('\\');
    for (char const c : key) {
        if (append_control_escape(out, c))
            continue;
        if (c == ':' || c == '=')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

} // namespace

PropertiesFile parse_properties(std::string_view text)
{
    PropertiesFile file;
    for (auto const line : split_lines(text))
        file.lines.push_back(parse_line(line));
    return file;
}

std::string unescape_property(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        switch (auto const next = text[++i]) {
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 't':
            out.push_back('\t');
            break;
        default:
            out.push_back(next);
            break;
        }
    }
    return out;
}

std::string escape_property_value(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    // The reader drops white space after the separator; a backslash in front keeps a leading blank.
    if (starts_with_plain_blank(value))
        out.push_back('\\');
    for (char const c : value) {
        if (!append_control_escape(out, c))
            out.push_back(c);
    }
    return out;
}

std::string render_properties(PropertiesFile const& file)
{
    std::string out;
    for (auto const& line : file.lines) {
        if (auto const* comment = std::get_if<PropertyLine::Comment>(&line.content)) {
            out += comment->text;
        } else if (auto const* entry = std::get_if<PropertyLine::Entry>(&line.content)) {
            out += escape_key(entry->key);
            out += '=';
            out += escape_property_value(entry->value);
        }
        out += '\n';
    }
    return out;
}

std::optional<std::string> property_value(PropertiesFile const& file, std::string_view key)
{
    for (auto const& line : file.lines) {
        auto const* entry = std::get_if<PropertyLine::Entry>(&line.content);
        if (entry && entry->key == key)
            return entry->value;
    }
    return std::nullopt;
}

} // namespace orvane::core
