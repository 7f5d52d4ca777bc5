// Java-style properties text (a dedicated server's "server.properties"), kept line by line so that comments,
// blank lines and the order of entries survive a read, an edit and a write.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::core {

struct PropertyLine {
    // Empty or only white space.
    struct Blank {
        friend bool operator==(Blank const&, Blank const&) = default;
    };
    // First character after leading white space is `#` or `!`; `text` is the line as it stood.
    struct Comment {
        std::string text;
        friend bool operator==(Comment const&, Comment const&) = default;
    };
    // Key and value with their escapes undone.
    struct Entry {
        std::string key;
        std::string value;
        friend bool operator==(Entry const&, Entry const&) = default;
    };

    std::variant<Blank, Comment, Entry> content;
    friend bool operator==(PropertyLine const&, PropertyLine const&) = default;
};

struct PropertiesFile {
    std::vector<PropertyLine> lines;
    friend bool operator==(PropertiesFile const&, PropertiesFile const&) = default;
};

// Splits at line feeds (a carriage return before one is dropped). An entry's separator is the first unescaped `=`
// or `:`; there is no line continuation and no \uXXXX decoding. Never fails. Pure; any thread.
[[nodiscard]] PropertiesFile parse_properties(std::string_view text);

// \n, \r and \t become their control characters; a backslash before any other character yields that character;
// a backslash at the very end stays.
[[nodiscard]] std::string unescape_property(std::string_view text);

// Writes every line with a line feed, entries as escaped key, "=", escaped value. Comments come back unchanged.
[[nodiscard]] std::string render_properties(PropertiesFile const& file);

// Escapes tab, line feed, carriage return and backslash, and white space at the start that a reader would drop;
// `=` and `:` stay as they are.
[[nodiscard]] std::string escape_property_value(std::string_view value);

// The value of the first entry whose key equals `key` exactly; nullopt when there is none.
[[nodiscard]] std::optional<std::string> property_value(PropertiesFile const& file, std::string_view key);

} // namespace orvane::core
