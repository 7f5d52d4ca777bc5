#include "secret_key_names.hpp"

#include <orvane/core/ascii_case.hpp>

#include <array>
#include <bit>
#include <cstdint>

namespace orvane::core {

namespace {

using namespace std::string_view_literals;

bool ends_with_ignoring_case(std::string_view name, std::string_view ending)
{
    if (name.size() < ending.size())
        return false;
    // From the last letter back: most endings tried differ there, and are turned away after one comparison.
    for (std::size_t back = 1; back <= ending.size(); ++back) {
        if (ascii_lower(name[name.size() - back]) != ending[ending.size() - back])
            return false;
    }
    return true;
}

// Any name ending in one of these (written in lower case), in any letter case, is a secret key: accessToken,
// refresh_token, id_token, x-auth-token, client_secret, db_password, deviceCode, RpsTicket, x-api-key, apiKey and
// the like. With a plural ending ("UserTokens") it is one only when it holds a list: "access_tokens=2" is a count.
constexpr std::array<std::string_view, 9> secret_name_endings {
    "token", "password", "secret", "ticket", "device_code", "devicecode", "api-key", "api_key", "apikey",
};
// Any other header's "-key" (with its dash: "key" alone is a word of the game's log, "Missing translation key: x")
// names a credential or a key of the keyboard.
constexpr std::string_view credential_ending = "-key";
constexpr std::string_view bearer = "bearer";
constexpr std::string_view xbox_live_scheme = "XBL3.0"; // The sign-in chain's: "XBL3.0 x=<hash>;<token>".
constexpr std::string_view authorization_header = "authorization";
constexpr std::string_view cookie_header = "cookie"; // Also the end of "Set-Cookie".
constexpr std::string_view session_option = "--session";

constexpr auto last_letters_of_keys = [] {
    std::array<std::uint32_t, 27 * 27> table {};
    auto const take = [&](char third_last, char before_last, char last) {
        table[letter_number(before_last) * 27 + letter_number(last)] |= 1U << letter_number(third_last);
    };
    for (auto const ending : secret_name_endings) {
        auto const size = ending.size();
        take(ending[size - 3], ending[size - 2], ending.back());
        take(ending[size - 2], ending.back(), 's'); // The plural.
    }
    for (auto const name : { bearer, authorization_header, cookie_header, session_option, credential_ending })
        take(name[name.size() - 3], name[name.size() - 2], name.back());
    return table;
}();

// Which of the endings above end in each letter: a name is compared only with those ending in its own last letter.
constexpr auto endings_by_last_letter = [] {
    std::array<std::uint16_t, 26> table {};
    for (std::size_t index = 0; index < secret_name_endings.size(); ++index)
        table[static_cast<std::size_t>(secret_name_endings[index].back() - 'a')] |= std::uint16_t(1U << index);
    return table;
}();

bool ends_in_secret_name(std::string_view name)
{
    auto const last = ascii_lower(name.back());
    if (last < 'a' || last > 'z')
        return false;
    for (unsigned endings = endings_by_last_letter[static_cast<std::size_t>(last - 'a')]; endings != 0;
         endings &= endings - 1) {
        if (ends_with_ignoring_case(name, secret_name_endings[static_cast<std::size_t>(std::countr_zero(endings))]))
            return true;
    }
    return false;
}

} // namespace

std::array<std::uint32_t, 27 * 27> const key_last_letters = last_letters_of_keys;

// "Bearer" keeps its case as a key: the lower-case word is prose ("the bearer of"); after another key it is a
// scheme whatever its case.
std::optional<Key> key_named(std::string_view name)
{
    bool const option = name.starts_with("--"sv);
    if (ends_in_secret_name(name))
        return Key { .kind = KeyKind::Secret, .spaced = option, .option = option };
    if (name == "Bearer"sv)
        return Key { .kind = KeyKind::Scheme, .spaced = true, .option = false };
    if (ends_with_ignoring_case(name, credential_ending))
        return Key { .kind = KeyKind::Credential, .spaced = option, .option = option };
    if (ends_with_ignoring_case(name, authorization_header))
        return Key { .kind = KeyKind::Header, .spaced = option, .option = option };
    if (ends_with_ignoring_case(name, cookie_header))
        return Key { .kind = KeyKind::Cookies, .spaced = option, .option = option };
    if (equals_ignoring_ascii_case(name, session_option))
        return Key { .kind = KeyKind::Secret, .spaced = true, .option = true };
    if (ascii_lower(name.back()) == 's' && ends_in_secret_name(name.substr(0, name.size() - 1)))
        return Key { .kind = KeyKind::Secrets, .spaced = option, .option = option };
    return std::nullopt;
}

bool is_scheme_name(std::string_view word)
{
    return equals_ignoring_ascii_case(word, bearer) || equals_ignoring_ascii_case(word, xbox_live_scheme);
}

} // namespace orvane::core
