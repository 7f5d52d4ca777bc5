/*
 * Maps a path to a MIME type by lower-casing the text after the last dot of its file name and
 * scanning a fixed table for an exact match.
 */
#include "mime_type.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace orvane::shell {

namespace {

// What a Vite build of the front end emits, plus the usual fonts and pictures.
constexpr std::array<std::pair<std::string_view, std::string_view>, 19> mime_types { {
    { "html", "text/html" },
    { "htm", "text/html" },
    { "js", "text/javascript" },
    { "mjs", "text/javascript" },
    { "css", "text/css" },
    { "json", "application/json" },
    { "map", "application/json" },
    { "svg", "image/svg+xml" },
    { "png", "image/png" },
    { "jpg", "image/jpeg" },
    { "jpeg", "image/jpeg" },
    { "gif", "image/gif" },
    { "webp", "image/webp" },
    { "ico", "image/x-icon" },
    { "woff", "font/woff" },
    { "woff2", "font/woff2" },
    { "ttf", "font/ttf" },
    { "txt", "text/plain" },
    { "wasm", "application/wasm" },
} };

} // namespace

std::string_view mime_type_for_path(std::string_view path)
{
    // Cutting the folders off first keeps a dot in a folder name from counting: "v1.2/LICENSE"
    // leaves "LICENSE", which has no extension.
    auto slash = path.find_last_of('/');
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos)
        return "application/octet-stream";
    std::string extension(name.substr(dot + 1));
    // Taking unsigned char matters because std::tolower is undefined for negative values, which
    // bytes of a non-ASCII name can be where char is signed.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The returned view points at a string literal, so it outlives the local extension.
    for (auto const& [known, type] : mime_types)
        if (known == extension)
            return type;
    return "application/octet-stream";
}

} // namespace orvane::shell
