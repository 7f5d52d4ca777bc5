// How a secret key's value follows its name in a line being masked: the run of separators and quotation marks
// between them, and the syntax around the key that may end an unquoted value.
#pragma once

#include "secret_key_names.hpp"
#include "secret_value_reader.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

namespace orvane::core {

// The bytes around a key's name, each read once for all the forms that look at them ('\0' past the line's ends).
struct AroundName {
    char before;
    char after;
};

// How a record as toString prints it follows a key's name: in brackets ("AuthToken{value='x', expires=…}", a Java
// record's "Token[value=x]"), masked within them, or in parentheses (Kotlin's and Lombok's "Token(value=x)",
// "AccessToken(x)"), its first field masked to its ',' or ')'. A method's frame in a stack trace is none:
// "JsonParser.nextToken(JsonParser.java:704)", "Session.access$getToken(Session.kt:12)".
enum class Record { None, Bracketed, Parenthesized };

// The record, if any, that follows a key's name, told by the bytes around it. Pure.
[[nodiscard]] constexpr Record record_after(AroundName around)
{
    if (around.after == '{' || around.after == '[')
        return Record::Bracketed;
    if (around.after != '(')
        return Record::None;
    return around.before == '.' || around.before == '$' ? Record::None : Record::Parenthesized;
}

// Where the last secret's value starts, and what ends the value of a key there ("{Authorization=Bearer x}").
struct LastValue {
    std::size_t begin = std::string_view::npos;
    ValueEnd nested_value_end = ValueEnd::Whitespace;
};

// Where the value of a key starts, and the syntax that ends it.
struct KeyForm {
    std::size_t key_end;     // Past the name and its closing quotation mark.
    std::size_t value_start; // The line's end when the value is on a later line.
    ValueEnd value_end;
    bool json;  // `"key": "`: the masked value is written `"key": "***redacted***"`.
    bool tight; // The value starts right after the separator.
};

// How the value follows the name in [name_start, name_end) of a key: past the key's closing quotation mark, a short
// run of white space and separators; white space alone after a spaced key; '>' after "<key". None when the name is
// not followed by a value's form. A quoted key is one of JSON, a record or a list; the syntax of any other is told by
// what stands before it, when its value follows its separator at once (in prose "?token= x&y" is no query), or for
// a key that is the last secret's value, `last`, by that one's ("{Authorization=Bearer x}").
[[nodiscard]] std::optional<KeyForm> key_form(SecretValueReader& line, std::size_t name_start, std::size_t name_end,
                                              AroundName around, Key key, LastValue last);

} // namespace orvane::core
