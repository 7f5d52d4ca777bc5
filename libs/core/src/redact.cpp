#include <orvane/core/redact.hpp>
#include <orvane/core/text_lines.hpp>
#include <orvane/core/utf8.hpp>

namespace orvane::core {

namespace {

bool is_whitespace_at(std::string_view text, std::size_t offset, std::size_t& length)
{
    bool valid = false;
    auto const cp = decode_utf8(text, offset, length, valid);
    return valid && is_unicode_whitespace(cp);
}

std::size_t skip_whitespace(std::string_view text, std::size_t offset)
{
    std::size_t length = 0;
    while (offset < text.size() && is_whitespace_at(text, offset, length))
        offset += length;
    return offset;
}

// End of the secret that follows a marker: the first white space or quotation mark.
std::size_t end_of_run(std::string_view text, std::size_t offset)
{
    std::size_t length = 0;
    while (offset < text.size() && text[offset] != '"' && text[offset] != '\'' && !is_whitespace_at(text, offset, length))
        offset += length;
    return offset;
}

struct StringEnd {
    std::size_t position; // Of the closing quotation mark, or of the line's end when there is none.
    bool closed;
};

// A JSON string cannot hold a raw line feed, so a string still open there is cut off.
StringEnd find_string_end(std::string_view text, std::size_t offset)
{
    while (offset < text.size() && text[offset] != '\n') {
        if (text[offset] == '"')
            return { offset, true };
        if (text[offset] == '\\' && offset + 1 < text.size() && text[offset + 1] != '\n')
            ++offset;
        ++offset;
    }
    return { offset, false };
}

std::string redact_line(std::string_view line)
{
    auto masked = mask_after_marker(line, "--accessToken ");
    masked = mask_after_marker(masked, "--session token:");
    masked = mask_after_marker(masked, "--session ");
    // The camelCase keys are how the front end's records spell them (a device code travels as "deviceCode").
    for (std::string_view const key :
         { "access_token", "refresh_token", "device_code", "accessToken", "refreshToken", "deviceCode" })
        masked = mask_json_string_value(masked, key);
    return mask_after_marker(masked, "Bearer ");
}

} // namespace

std::string mask_after_marker(std::string_view text, std::string_view marker)
{
    if (marker.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t position = 0;
    for (auto found = text.find(marker); found != std::string_view::npos; found = text.find(marker, position)) {
        auto const run_start = found + marker.size();
        out.append(text.substr(position, run_start - position));
        auto const run_end = end_of_run(text, run_start);
        if (run_end > run_start)
            out.append(redaction_mask);
        position = run_end;
    }
    out.append(text.substr(position));
    return out;
}

std::string mask_json_string_value(std::string_view text, std::string_view key)
{
    std::string quoted_key;
    quoted_key.reserve(key.size() + 2);
    quoted_key.append("\"").append(key).append("\"");

    std::string out;
    out.reserve(text.size());
    std::size_t position = 0;
    for (auto found = text.find(quoted_key); found != std::string_view::npos;
         found = text.find(quoted_key, position)) {
        auto const key_end = found + quoted_key.size();
        out.append(text.substr(position, key_end - position));
        position = key_end;

        auto const colon = skip_whitespace(text, key_end);
        if (colon >= text.size() || text[colon] != ':')
            continue;
        auto const opening_quote = skip_whitespace(text, colon + 1);
        if (opening_quote >= text.size() || text[opening_quote] != '"')
            continue;
        out.append(": \"").append(redaction_mask);
        auto const end = find_string_end(text, opening_quote + 1);
        if (end.closed) {
            out.push_back('"');
            position = end.position + 1;
        } else {
            // A value cut off by the line's end is still a secret: mask what there is of it.
            position = end.position;
        }
    }
    out.append(text.substr(position));
    return out;
}

std::string redact_secrets(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    auto const lines = split_lines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += redact_line(lines[i]);
    }
    if (text.ends_with('\n'))
        out += '\n';
    return out;
}

} // namespace orvane::core
