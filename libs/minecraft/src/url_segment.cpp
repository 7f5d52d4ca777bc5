/*
 * Percent-encodes text for use as a single segment of a URL path.
 */
#include "url_segment.hpp"

#include <fmt/format.h>

namespace orvane::minecraft {

// Works byte by byte, so "é" in UTF-8 becomes "%C3%A9"; the unsigned cast keeps such bytes from
// being formatted as negative numbers.
std::string encode_path_segment(std::string_view text)
{
    std::string encoded;
    for (char const c : text) {
        bool const unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~';
        if (unreserved)
            encoded += c;
        else
            encoded += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
    return encoded;
}

} // namespace orvane::minecraft
