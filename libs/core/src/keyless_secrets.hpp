// Secrets that need no key in front of them for the masking: their shape alone says what they are.
#pragma once

#include "secret_value_reader.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

namespace orvane::core {

// The shortest name that may start such a secret ("eyJ" and the two parts after it come on top of it).
inline constexpr std::size_t shortest_keyless_start = 10;

// Whether a name starting with `first` and `length` long may start a secret without a key: most words of a log are
// turned away here, before the call to keyless_secret_end. Pure; any thread.
[[nodiscard]] constexpr bool may_start_keyless_secret(char first, std::size_t length)
{
    return length >= shortest_keyless_start
        && (first == 'e' || first == 'g' || first == 'x' || first == 'A' || first == 's');
}

// The end of the secret that the name `name` at [name_start, name_end) of `line` starts, when it starts one: a JSON
// web token (three base64url parts, the first "eyJ", a signature that may be empty), or an access key or personal
// token behind its issuer's published prefix ("ghp_", "github_pat_", "glpat-", "xoxb-", "AIza", "sk-") with a long
// token after it. Reads the token's parts past the name once.
[[nodiscard]] std::optional<std::size_t> keyless_secret_end(SecretValueReader& line, std::string_view name,
                                                            std::size_t name_end);

} // namespace orvane::core
