// Which names are the keys of secrets for the masking, and what follows each: a value, a scheme's credentials, a
// header's scheme and credentials, or a cookie header's pairs.
#pragma once

#include <orvane/core/ascii_case.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace orvane::core {

enum class KeyKind : unsigned char {
    Secret,  // Its value is the secret.
    Secrets, // A plural name: its value is a secret only as a list.
    // A "-key": a key of the keyboard as often as a credential ("hot-key: F3"), its value is a secret only when
    // shaped like one.
    Credential,
    Scheme,  // "Bearer": the credentials follow it.
    Header,  // "Authorization": a scheme and its credentials follow it.
    Cookies, // "Cookie", "Set-Cookie": every name=value pair after it is a secret.
};

struct Key {
    KeyKind kind;
    bool spaced; // The value may follow after white space alone ("--accessToken x", "Bearer x").
    bool option; // Also as the next element of an argument list ("--accessToken", "x").
};

// Where a pair of lower-case letters sits in key_last_two_letters; its last entry, never taken, for anything else.
[[nodiscard]] constexpr std::size_t letter_pair_index(char before_last, char last)
{
    auto const letter = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<std::size_t>(c - 'a') : 26; };
    auto const first = letter(before_last);
    auto const second = letter(last);
    return first < 26 && second < 26 ? first * 26 + second : 26 * 26;
}

// Which last two letters, lowered, the names key_named takes end in.
extern std::array<bool, 26 * 26 + 1> const key_last_two_letters;

// Whether `name` may be a key: most words of a log end in two letters no key ends in, and are turned away here,
// before the call to key_named. Pure; any thread.
[[nodiscard]] inline bool may_be_key_name(std::string_view name)
{
    return name.size() >= 2
        && key_last_two_letters[letter_pair_index(ascii_lower(name[name.size() - 2]), ascii_lower(name.back()))];
}

// The key `name` is (ASCII letters, digits, '_' and '-'), when it is one. Pure; any thread.
[[nodiscard]] std::optional<Key> key_named(std::string_view name);

// The length of the schemes a key's value may name, "Bearer" and "XBL3.0".
inline constexpr std::size_t scheme_length = 6;

// Whether `word` is one of those schemes, in any letter case: its credentials follow it. Pure; any thread.
[[nodiscard]] bool is_scheme_name(std::string_view word);

} // namespace orvane::core
