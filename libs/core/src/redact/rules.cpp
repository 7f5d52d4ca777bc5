// The masking's rules as rows, one a form (a new form is a row), and the tables derived from them.
#include "rules.hpp"

#include <orvane/core/ascii_case.hpp>

#include <algorithm>

namespace orvane::core::redact {

namespace rows {

namespace {

// A name ending in one of these is a key (the first row it ends with), a secret's plural a list's: a presigned
// address's "X-Amz-Signature", a webhook's address (it holds the token that posts to it), "Set-Cookie".
constexpr auto secret = KeyKind::Secret, parameter = KeyKind::Parameter, credential = KeyKind::Credential;
constexpr auto key_rows = std::to_array<KeyRow>({
    { "token", secret },        { "password", secret },    { "passwd", secret },     { "passphrase", secret },
    { "secret", secret },       { "ticket", secret },      { "credential", secret }, { "devicecode", secret },
    { "code", parameter },      { "signature", parameter }, { "sig", parameter },    { "apikey", secret },
    { "accesskey", secret },    { "privatekey", secret },  { "secretkey", secret },  { "sessionkey", secret },
    { "authkey", secret },      { "webhook", secret },     { "webhookurl", secret }, { "session", credential },
    { "sessionid", credential }, { "auth", credential },   { "credentials", credential },
    { "authorization", KeyKind::Header },                  { "cookie", KeyKind::Cookies },
});
static_assert(std::ranges::none_of(key_rows, [](KeyRow const& later) { // No row hides a later one.
    return std::ranges::any_of(key_rows, [&](KeyRow const& row) {
        return &row < &later && later.first.ends_with(row.first);
    });
}));
// Held anywhere in a name, these make it a secret's key ("secret_key_base", "AWS_SECRET_ACCESS_KEY" ends so too).
constexpr std::array<std::string_view, 2> held_anywhere_rows { "secretkey", "privatekey" };

// Lower case. Xbox Live's "XBL3.0 x=<user hash>;<token>" runs to the blank; YAML's tags stand before a value.
constexpr auto scheme_rows = std::to_array<std::pair<std::string_view, Scheme>>({
    { "bearer", {} },                { "basic", { false, true } }, { "digest", { false, true } },
    { "negotiate", { false, true } }, { "ntlm", { false, true } },  { "token", { false, true } },
    { "xbl3.0", { true, false } },   { "!!str", {} },              { "!!binary", {} },
});
// A cookie's attributes, no cookie of their own; an element's attributes that name a key (name="password"); a key's
// values that hold no secret.
constexpr std::array<std::string_view, 11> cookie_attribute_rows { "path", "domain", "expires", "max-age", "samesite",
    "secure", "httponly", "version", "comment", "priority", "partitioned" };
constexpr std::array<std::string_view, 3> attribute_key_name_rows { "name", "key", "id" };
constexpr std::array<std::string_view, 5> kept_word_rows { "null", "true", "false", "nil", "undefined" };

// A dedicated server's console repeats a player's command; the login plugins' take passwords as arguments.
constexpr std::array<std::string_view, 11> password_command_rows { "/login", "/l", "/log", "/register", "/reg",
    "/changepassword", "/changepass", "/changepw", "/cp", "/unregister", "/unreg" };

// The references by name a mark of syntax may be written as; any other stands for no mark.
constexpr auto reference_rows = std::to_array<Reference>(
    { { "quot", '"' }, { "apos", '\'' }, { "amp", '&' }, { "equals", '=' }, { "colon", ':' } });
// The marks that play each role, in any spelling.
constexpr auto role_marks = std::to_array<std::pair<MarkRole, std::string_view>>(
    { { quotation, "\"'" }, { separation, "=:" }, { pairing, "&,;" }, { token_dot, "." } });

// Microsoft's sign-in code ("M.C507_BAY.2.U.<uuid>") and refresh token hold marks.
constexpr auto issuer_rows = std::to_array<Issuer>({
    { "ghp_", 20, 36 },       { "gho_", 20, 36 },        { "ghu_", 20, 36 },       { "ghs_", 20, 36 },
    { "ghr_", 20, 36 },       { "github_pat_", 20, 82 }, { "glpat-", 20, 20 },     { "xoxb-", 20, 0, true },
    { "xoxp-", 20, 0, true }, { "xoxa-", 20, 0, true },  { "xoxr-", 20, 0, true }, { "xoxs-", 20, 0, true },
    { "xoxe-", 20, 0, true }, { "AIza", 20, 35 },        { "sk-", 20, 48 },        { "M.C5", 40, 0, false, ".!*$" },
    { "M.R3_", 40, 0, false, ".!*$" },
});
// A log prefix's layout, letter by letter: T a time ("12:00:00.123"), N a bracket's date and time ("15Dec2026
// 13:08:47.184"), D digits, L a level, W a word, * a thread's name (any byte but brackets), ~ a blank or 'T' between a
// date and its time; any other byte stands for itself. The first that matches is the line's.
constexpr std::array<std::string_view, 11> log_layout_rows {
    "[N] [*]: ",      // The game's: "[12:00:00] [Render thread/INFO]: ".
    "[N] [*] [*]: ",  // A loader's, naming the logger: "[15Dec2026 13:08:47.184] [main/INFO] [cpw.mods.x/]: ".
    "T [*] L W - ",   // logback's: "12:00:00.123 [main] INFO net.x.Y - ".
    "D-D-D~T [*] L ", // An ISO date-time, a thread and a level.
    "D-D-D~T L ",     // "2026-12-15 12:00:00 DEBUG ".
    "L: ",            // java.util.logging's second line: "INFO: ".
    "[W] ",           // A stream's label: "[stdout] ".
    "W[D]=",          // An argument's index: "arg[13]=".
    "W W[D]=",        // "FAKEGAME arg[13]=".
    "W: ",            // A label: "arg: ".
    "[N] ",           // A time alone.
};
constexpr std::array<std::string_view, 12> log_level_rows { "TRACE", "DEBUG", "INFO", "WARN", "WARNING", "ERROR",
    "FATAL", "SEVERE", "CONFIG", "FINE", "FINER", "FINEST" };

// Which of `rows` start (or end) with each byte, in either letter case: most bytes start or end no row.
template <class Row, std::size_t count>
constexpr std::array<std::uint32_t, 256> by_byte(std::array<Row, count> const& rows, std::string_view Row::*text,
                                                 bool last)
{
    static_assert(count <= 32);
    std::array<std::uint32_t, 256> table {};
    for (unsigned byte = 0; byte < 256; ++byte) {
        for (std::size_t row = 0; row < count; ++row) {
            auto const spelled = rows[row].*text;
            if (ascii_lower(static_cast<char>(byte)) == ascii_lower(last ? spelled.back() : spelled.front()))
                table[byte] |= 1U << row;
        }
    }
    return table;
}

} // namespace

constexpr std::span<KeyRow const> keys = key_rows;
constexpr std::array<std::uint32_t, 256> keys_by_last = by_byte(key_rows, &KeyRow::first, true);
constexpr std::span<std::pair<std::string_view, Scheme> const> schemes = scheme_rows;
constexpr std::span<Reference const> references = reference_rows;
constexpr std::array<std::uint8_t, 256> mark_roles = [] {
    std::array<std::uint8_t, 256> table {};
    for (auto const& [role, marks] : role_marks) {
        for (char const mark : marks)
            table[static_cast<unsigned char>(mark)] |= role;
    }
    return table;
}();
// Escapes and references start with '\\', '%' or '&'; "->" with '-'.
constexpr std::array<std::uint8_t, 256> mark_starts = [] {
    auto table = mark_roles;
    for (char const c : std::string_view("\\%&"))
        table[static_cast<unsigned char>(c)] |= quotation | separation | pairing | token_dot;
    table['-'] |= separation;
    return table;
}();
constexpr std::span<Issuer const> issuers = issuer_rows;
constexpr std::array<std::uint32_t, 256> issuers_by_first = by_byte(issuer_rows, &Issuer::prefix, false);
constexpr std::string_view command_lead = "issued server command: ";
constexpr std::span<std::string_view const> held_anywhere = held_anywhere_rows,
                                             cookie_attributes = cookie_attribute_rows,
                                             attribute_key_names = attribute_key_name_rows, kept_words = kept_word_rows,
                                             password_commands = password_command_rows, log_layouts = log_layout_rows,
                                             log_levels = log_level_rows;

} // namespace rows

constexpr std::array<std::uint8_t, 256> letter_numbers = [] {
    std::array<std::uint8_t, 256> table {};
    for (unsigned c = 0; c < 256; ++c) {
        auto const lower = ascii_lower(static_cast<char>(c));
        table[c] = static_cast<std::uint8_t>(is_ascii_letter(lower) ? lower - 'a' + 1 : is_ascii_digit(lower) ? 27 : 0);
    }
    return table;
}();

constexpr std::array<std::uint32_t, 28 * 28> key_endings = [] {
    std::array<std::uint32_t, 28 * 28> table {};
    auto const add = [&](char third, char second, char last) {
        auto const number = [](char c) { return letter_numbers[static_cast<unsigned char>(c)]; };
        table[number(second) * 28U + number(last)] |= 1U << number(third) | 1U; // Bit 0: "session_id".
        table[number(last)] = ~0U; // "tok_n": the letter before the mark is the one before last.
    };
    for (auto const& [ending, kind] : rows::key_rows) {
        auto const size = ending.size();
        add(ending[size - 3], ending[size - 2], ending[size - 1]);
        add(ending[size - 2], ending[size - 1], 's');
    }
    add('k', 'e', 'y');
    add('r', 'e', 'r');
    for (std::size_t number = 0; number < 28; ++number)
        table[number * 28] = ~0U; // "token_", "token.".
    return table;
}();

} // namespace orvane::core::redact
