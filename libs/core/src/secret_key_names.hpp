// Which names are the keys of secrets for the masking, and what follows each: a value, a scheme's credentials, a
// header's scheme and credentials, or a cookie header's pairs.
#pragma once

#include <orvane/core/ascii_case.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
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

// Each byte's letter, 0 to 25 in either case, and 26 for any other byte.
inline constexpr auto letter_numbers = [] {
    std::array<unsigned char, 256> table {};
    for (int c = 0; c < 256; ++c) {
        auto const lower = ascii_lower(static_cast<char>(c));
        table[static_cast<std::size_t>(c)] = lower >= 'a' && lower <= 'z' ? static_cast<unsigned char>(lower - 'a') : 26;
    }
    return table;
}();

[[nodiscard]] constexpr unsigned letter_number(char c)
{
    return letter_numbers[static_cast<unsigned char>(c)];
}

// For the last two letters of the names key_named takes (27 times the one before the last, and the last, by
// letter_number), which letters stand before them: a bit for each, none where either is no letter.
extern std::array<std::uint32_t, 27 * 27> const key_last_letters;

// Whether `name` may be a key: most words of a log end in three letters no key ends in ("Render", "thread"), and
// are turned away here, before the call to key_named. Pure; any thread.
[[nodiscard]] inline bool may_be_key_name(std::string_view name)
{
    auto const size = name.size();
    return size >= 3
        && (key_last_letters[letter_number(name[size - 2]) * 27 + letter_number(name[size - 1])]
                >> letter_number(name[size - 3])
            & 1U);
}

// The key `name` is (ASCII letters, digits, '_' and '-'), when it is one; asked only for names may_be_key_name takes.
// Pure; any thread.
[[nodiscard]] std::optional<Key> key_named(std::string_view name);

// The length of the schemes a key's value may name, "Bearer" and "XBL3.0".
inline constexpr std::size_t scheme_length = 6;

// Whether `word` is one of those schemes, in any letter case: its credentials follow it. Pure; any thread.
[[nodiscard]] bool is_scheme_name(std::string_view word);

} // namespace orvane::core
