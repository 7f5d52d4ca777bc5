// Which names are the keys of secrets for the masking, and what follows each: a value, a scheme's credentials, a
// header's scheme and credentials, or a cookie header's pairs.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace orvane::core {

enum class KeyKind : unsigned char {
    Secret,  // Its value is the secret.
    Secrets, // A plural name: its value is a secret only as a list.
    Scheme,  // "Bearer": the credentials follow it.
    Header,  // "Authorization": a scheme and its credentials follow it.
    Cookies, // "Cookie", "Set-Cookie": every name=value pair after it is a secret.
};

struct Key {
    KeyKind kind;
    bool spaced; // The value may follow after white space alone ("--accessToken x", "Bearer x").
    bool option; // Also as the next element of an argument list ("--accessToken", "x").
};

// The key `name` is (ASCII letters, digits, '_' and '-'), when it is one. Most words of a log are turned away after
// reading their last two letters. Pure; any thread.
[[nodiscard]] std::optional<Key> key_named(std::string_view name);

// The length of the schemes a key's value may name, "Bearer" and "XBL3.0".
inline constexpr std::size_t scheme_length = 6;

// Whether `word` is one of those schemes, in any letter case: its credentials follow it. Pure; any thread.
[[nodiscard]] bool is_scheme_name(std::string_view word);

} // namespace orvane::core
