// The masking's rules as rows of data (key names, words, marks, token shapes, log prefixes); lookups.cpp reads them.
#pragma once

#include <orvane/core/ascii_case.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace orvane::core::redact {

inline constexpr auto npos = std::string_view::npos;

// What a key's value is.
enum class KeyKind : std::uint8_t {
    Secret,     // Always a secret: accessToken, password, client_secret, deviceCode.
    Secrets,    // A secret's plural: a list of them ("UserTokens":[…]); anything else is a count.
    Parameter,  // A query's or form's parameter only (?code=…&): "exit code=1" is prose.
    Credential, // A word that names a count or a state as often: its value only when shaped like a credential.
    Name,       // "key", "-key": a keyboard's or a registry's key as often; a game's resource name is none.
    Header,     // Authorization: a scheme and its credentials.
    Cookies,    // Cookie, Set-Cookie: every pair's value after it.
    Scheme,     // Bearer: the next word.
};

struct Key {
    KeyKind kind;
    bool option = false; // Written "--name": the next word is its value.
};

// The key `word` names (letters, digits, '_', '-', '.'), if any. Pure; any thread.
[[nodiscard]] std::optional<Key> key_named(std::string_view word);

// What an authorization scheme's credentials are ("Bearer", "Basic", "XBL3.0", YAML's "!!str").
struct Scheme {
    bool rest_of_word = false; // Its credentials run to the next blank whatever marks they hold ("x=hash;token").
    bool header_only = false;  // Names credentials only in an Authorization header ("Basic", "Digest").
};

// Whether `word` is one of `words` (rows::cookie_attributes, …), in any letter case.
[[nodiscard]] bool is_one_of(std::string_view word, std::span<std::string_view const> words);
// The row of `rows` that `word` names in any letter case (rows::schemes, rows::references), or, `leading`, that
// leads `word` before a blank or its end (a command: "/login x"); null if none.
template <class Row, std::size_t count, class Name = decltype([](Row const& row) { return row.first; })>
[[nodiscard]] Row const* row_named(std::string_view word, std::array<Row, count> const& rows, bool leading = false,
                                   Name name = {})
{
    auto const found = std::ranges::find_if(rows, [&](Row const& row) {
        std::string_view const spelled = name(row);
        auto const head = leading ? word.substr(0, spelled.size()) : word;
        return equals_ignoring_ascii_case(head, spelled)
            && (head.size() == word.size() || word[head.size()] == ' ' || word[head.size()] == '\t');
    });
    return found == rows.end() ? nullptr : &*found;
}
// The length of the token at `at` whose shape needs no key (a JSON web token, an issuer's prefixed token), 0 if none.
[[nodiscard]] std::size_t keyless_token_length(std::string_view line, std::size_t at);
// Whether the key `name` names an address holding its token (rows::address_keys). The token an address's path holds
// at the '/' at `at` by an issuer's shape (rows::token_paths): its start and end in `path`, equal if none.
[[nodiscard]] bool names_address(std::string_view name);
[[nodiscard]] std::pair<std::size_t, std::size_t> path_token(std::string_view path, std::size_t at);
// The length of the line's log prefix (its time, thread and level, or a label) and of two nested in it, 0 if none.
[[nodiscard]] std::size_t log_prefix_length(std::string_view line, int depth = 0);

// How a mark is written: itself, after one backslash ("\\\"") or three, as "\\u0022", percent-encoded once or twice
// ("%22", "%2522"), or as a reference by name, number or hex number ("&quot;", "&#34;", "&#x22;").
enum class Spelling : std::uint8_t { Plain, Backslash, Backslashes, Unicode, Percent, Percent2, Named, Decimal, Hex };

// A mark where it stands, as written.
struct alignas(4) Spelled { // Four bytes, returned in one register.
    std::uint8_t length = 0; // 0: none there.
    char mark = '\0';        // What it stands for; '\0' an escape of a byte no rule reads.
    Spelling spelling = Spelling::Plain;
    // Whether it is the mark `other` is, spelled alike: a quotation closes with the spelling that opened it.
    [[nodiscard]] bool same_as(Spelled other) const
    {
        return length > 0 && mark == other.mark && spelling == other.spelling;
    }
};
// The mark at `at` (inside the line), each escape and reference read as the byte it stands for.
[[nodiscard]] Spelled mark_at(std::string_view line, std::size_t at);

// What a mark does in a line's syntax.
enum MarkRole : std::uint8_t { quotation = 1, separation = 2, pairing = 4, token_dot = 8 };
// The mark at `at` if it plays `role`: also "=>" and "->" as separators, but not the ':' of "://" and "::".
[[nodiscard]] Spelled mark_playing(std::string_view line, std::size_t at, MarkRole role);
// The length of the white space at `at`, Unicode spaces included, 0 if none.
[[nodiscard]] std::size_t space_length(std::string_view line, std::size_t at);

[[nodiscard]] constexpr bool is_alphanumeric(char c) { return is_ascii_letter(c) || is_ascii_digit(c); }
[[nodiscard]] constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }
[[nodiscard]] constexpr bool is_any_of(char c, std::string_view marks)
{
    return std::ranges::find(marks, c) != marks.end(); // Unrolled for a few marks, where a search would be called.
}

// A value's shapes: a stack trace's frame ("(Auth.java:42)"); a scheme no row names ("Bot", "SSWS", "Client-ID"); a
// credential (a user and password, or a long run no address, record or dotted name); a resource ("minecraft:stone").
[[nodiscard]] bool is_stack_frame(std::string_view value);
[[nodiscard]] bool names_scheme(std::string_view word);
[[nodiscard]] bool is_credential_shaped(std::string_view value);
[[nodiscard]] bool is_resource_name(std::string_view value);
// Whether `value` looks random: one run of letters and digits (and '-', '_') with both, as a token is.
[[nodiscard]] bool looks_random(std::string_view value);

// The rows, one a form (a new form is a row), and the tables derived from them by byte.
namespace rows {
// A name's ending: letters and digits, lower case; a capital first, only as a word of its own ("db_pass", "bypass" no).
using KeyRow = std::pair<std::string_view, KeyKind>;
using Reference = std::pair<std::string_view, char>; // A named reference, lower case, and the mark it stands for.
// An issuer's published prefix and the body after it.
struct Issuer {
    std::string_view prefix;
    std::size_t shortest_body;
    std::size_t fixed_length = 0; // A body this long mixing letter cases or digits is random whatever its '-' and '_'.
    bool numbered = false;        // Runs of digits, then more ("xoxb-1234567890-0987654321-abc…").
    std::string_view marks = {};  // Its body's bytes besides base64url's: then any mix of cases or digits is random.
};

// A name ending in one of these is a key (the first row it ends with), a secret's plural a list's: "X-Amz-Signature",
// a webhook's address, "Set-Cookie"; "PWD" a parameter (a shell's "PWD=/home/x" is its folder), "PHPSESSID", "sid".
constexpr auto secret = KeyKind::Secret, parameter = KeyKind::Parameter, credential = KeyKind::Credential;
inline constexpr auto keys = std::to_array<KeyRow>({
    { "token", secret }, { "password", secret }, { "passwd", secret }, { "passphrase", secret }, { "secret", secret },
    { "ticket", secret }, { "credential", secret }, { "devicecode", secret }, { "sharedaccesssignature", secret },
    { "accountkey", secret }, { "sharedaccesskey", secret }, { "code", parameter }, { "signature", parameter },
    { "sig", parameter }, { "apikey", secret }, { "accesskey", secret }, { "privatekey", secret },
    { "secretkey", secret }, { "sessionkey", secret }, { "authkey", secret }, { "webhook", secret },
    { "webhookurl", secret }, { "session", credential }, { "sessionid", credential }, { "auth", credential },
    { "credentials", credential }, { "authorization", KeyKind::Header }, { "cookie", KeyKind::Cookies },
    { "appkey", secret }, { "encryptionkey", secret }, { "masterkey", secret }, { "licensekey", secret },
    { "signingkey", secret }, { "hmackey", secret }, { "storagekey", secret }, { "Pass", secret },
    { "requirepass", secret }, { "storepass", secret }, { "keypass", secret }, { "creds", secret },
    { "hookurl", secret }, { "pwd", parameter }, { "sessid", secret }, { "Sid", credential },
});
static_assert(std::ranges::none_of(keys, [](KeyRow const& later) { // No row hides a later one.
    return std::ranges::any_of(keys, [&](KeyRow const& row) {
        return &row < &later && later.first.ends_with(row.first);
    });
}));
// A key whose value is an address: in prose too, the address after it is its value ("Using webhook https://…").
inline constexpr std::array<std::string_view, 2> address_keys { "webhook", "webhookurl" };
// Paths that hold a token, from a '/': D digits, * the token, to the segment's end; any other byte stands for itself.
// A chat service's webhook ("/api/webhooks/<id>/<token>"), a bot API's ("/bot<id>:<token>/sendMessage").
inline constexpr std::array<std::string_view, 2> token_paths { "/webhooks/D/*", "/botD:*" };
// Held anywhere in a name, these make it a secret's key ("secret_key_base", "AWS_SECRET_ACCESS_KEY" ends so too).
inline constexpr std::array<std::string_view, 2> held_anywhere { "secretkey", "privatekey" };

// Lower case. Xbox Live's "XBL3.0 x=<user hash>;<token>" runs to the blank; YAML's tags stand before a value.
inline constexpr auto schemes = std::to_array<std::pair<std::string_view, Scheme>>({
    { "bearer", {} },                { "basic", { false, true } }, { "digest", { false, true } },
    { "negotiate", { false, true } }, { "ntlm", { false, true } },  { "token", { false, true } },
    { "xbl3.0", { true, false } },   { "!!str", {} },              { "!!binary", {} },
});
// A cookie's attributes, no cookie of their own; an element's attributes that name a key (name="password"); a key's
// values that hold no secret; keys as often prose's words, a word or number after them then the sentence's.
inline constexpr std::array<std::string_view, 11> cookie_attributes { "path", "domain", "expires", "max-age",
    "samesite", "secure", "httponly", "version", "comment", "priority", "partitioned" };
inline constexpr std::array<std::string_view, 3> attribute_key_names { "name", "key", "id" };
inline constexpr std::array<std::string_view, 5> kept_words { "null", "true", "false", "nil", "undefined" };
inline constexpr std::array<std::string_view, 2> prose_keys { "pass", "creds" }; // Both end in 's'.

// Login plugins' commands as a console repeats them, and redis's AUTH: kept arguments, then passwords (npos: the last).
inline constexpr auto password_commands = std::to_array<std::pair<std::string_view, std::size_t>>({ { "/login", 0 },
    { "/l", 0 }, { "/log", 0 }, { "/register", 0 }, { "/reg", 0 }, { "/changepassword", 0 }, { "/changepass", 0 },
    { "/changepw", 0 }, { "/cp", 0 }, { "/unregister", 0 }, { "/unreg", 0 }, { "/authme register", 1 },
    { "/authme reg", 1 }, { "/authme changepassword", 1 }, { "/authme changepass", 1 }, { "/authme cp", 1 },
    { "/authme password", 1 }, { "/nlogin register", 1 }, { "/nlogin changepassword", 1 }, { "AUTH", npos } });
inline constexpr std::string_view command_lead = "issued server command: ";
// Commands that take a password in an option ("sshpass -p x", "curl -sSfu me:x", SQL's "identified by 'x'"): it, if
// only attached to it ("mysql -px": "-p db" asks), if with a user ("curl -u me:x"), and its long name.
struct PasswordOption {
    std::string_view command, option;
    bool attached_only = false, user_pair = false;
    std::string_view long_option = {};
};
inline constexpr auto password_options = std::to_array<PasswordOption>({ { "sshpass", "-p" },
    { "docker login", "-p" }, { "mysql", "-p", true }, { "mysqldump", "-p", true }, { "mysqladmin", "-p", true },
    { "curl", "-u", false, true, "--user" }, { "redis-cli", "-a" }, { "mcrcon", "-p" }, { "identified", "by" } });
inline constexpr std::size_t longest_command_read = command_lead.size()
    + std::ranges::max(password_commands, {}, [](auto const& row) { return row.first.size(); }).first.size() + 1;

// The references by name a mark of syntax may be written as; any other stands for no mark.
inline constexpr auto references = std::to_array<Reference>(
    { { "quot", '"' }, { "apos", '\'' }, { "amp", '&' }, { "equals", '=' }, { "colon", ':' } });
// The marks that play each role, in any spelling.
inline constexpr auto role_marks = std::to_array<std::pair<MarkRole, std::string_view>>(
    { { quotation, "\"'" }, { separation, "=:" }, { pairing, "&,;" }, { token_dot, "." } });

// Microsoft's sign-in code ("M.C507_BAY.2.U.<uuid>") and refresh token hold marks.
inline constexpr auto issuers = std::to_array<Issuer>({
    { "ghp_", 20, 36 },       { "gho_", 20, 36 },        { "ghu_", 20, 36 },       { "ghs_", 20, 36 },
    { "ghr_", 20, 36 },       { "github_pat_", 20, 82 }, { "glpat-", 20, 20 },     { "xoxb-", 20, 0, true },
    { "xoxp-", 20, 0, true }, { "xoxa-", 20, 0, true },  { "xoxr-", 20, 0, true }, { "xoxs-", 20, 0, true },
    { "xoxe-", 20, 0, true }, { "AIza", 20, 35 },        { "sk-", 20, 48 },        { "M.C5", 40, 0, false, ".!*$" },
    { "M.R3_", 40, 0, false, ".!*$" },
});
// A log prefix's layout, letter by letter: T a time ("12:00:00.123"), N a bracket's date and time ("15Dec2026
// 13:08:47.184"), D digits, L a level, W a word, * a thread's name (any byte but brackets), ~ a blank or 'T' between a
// date and its time, ' ' one blank or more; any other byte stands for itself. The first that matches is the line's.
inline constexpr std::array<std::string_view, 22> log_layouts {
    "[N] [*]: ",      // The game's: "[12:00:00] [Render thread/INFO]: ".
    "[N] [*] [*]: ",  // A loader's, naming the logger: "[15Dec2026 13:08:47.184] [main/INFO] [cpw.mods.x/]: ".
    "[T L]: ",        // A Paper or Spigot server's console: "[02:15:30 INFO]: ".
    "T [L] ", "W | ", "L:W:", // BungeeCord's "08:14:09 [INFO] ", docker compose's "mc-1  | ", Python's "INFO:root:".
    "T [*] L W - ",   // logback's: "12:00:00.123 [main] INFO net.x.Y - ".
    "T [*] L W -- ",  // logback 1.3's.
    "D-D-D~T L D --- [*] W : ",     // Spring Boot's: "2026-12-17 10:00:00.123  INFO 4242 --- [main] c.e.App : ".
    "D-D-D~T L D --- [*] [*] W : ", // Spring Boot's naming its application: "--- [app] [main] c.e.App : ".
    "W D T W W[D]: ", "D-D-D~T W W[D]: ", "D-D-D~T - W - L - ", // The journal's, short-iso's, Python's with a time.
    "D-D-D~T [*] L W - ", // An ISO date-time (log4j2's, Spring Boot's), a thread, a level and a logger.
    "D-D-D~T L W - ",     // "2026-12-17T10:00:00.123Z INFO  net.x.Y - ".
    "D-D-D~T [*] L ",     // An ISO date-time, a thread and a level.
    "D-D-D~T L ",         // "2026-12-15 12:00:00 DEBUG ".
    "[W] ",           // A stream's label: "[stdout] ".
    "W[D]=",          // An argument's index: "arg[13]=".
    "W W[D]=",        // "FAKEGAME arg[13]=".
    "W: ",            // A label: "arg: ", java.util.logging's second line: "INFO: ".
    "[N] ",           // A time alone.
};
inline constexpr std::array<std::string_view, 12> log_levels { "TRACE", "DEBUG", "INFO", "WARN", "WARNING", "ERROR",
    "FATAL", "SEVERE", "CONFIG", "FINE", "FINER", "FINEST" };

// Which of `rows` start (or end) with each byte, in either letter case: most bytes start or end no row.
template <class Row, std::size_t count>
constexpr auto by_byte(std::array<Row, count> const& rows, std::string_view Row::*text, bool last)
{
    static_assert(count <= 64);
    std::array<std::uint64_t, 256> table {};
    for (std::size_t row = 0; row < count; ++row) {
        auto const spelled = rows[row].*text;
        char const c = ascii_lower(last ? spelled.back() : spelled.front());
        table[static_cast<unsigned char>(c)] |= std::uint64_t { 1 } << row;
        table[static_cast<unsigned char>(is_ascii_letter(c) ? c - 'a' + 'A' : c)] |= std::uint64_t { 1 } << row;
    }
    return table;
}

inline constexpr std::array<std::uint64_t, 256> keys_by_last = by_byte(keys, &KeyRow::first, true);
inline constexpr std::array<std::uint64_t, 256> issuers_by_first = by_byte(issuers, &Issuer::prefix, false);
inline constexpr auto options_by_first = by_byte(password_options, &PasswordOption::command, false);
inline constexpr std::array<std::uint8_t, 256> mark_roles = [] {
    std::array<std::uint8_t, 256> table {};
    for (auto const& [role, marks] : role_marks) {
        for (char const mark : marks)
            table[static_cast<unsigned char>(mark)] |= role;
    }
    return table;
}();
// Escapes and references start with '\\', '%' or '&'; "->" with '-'.
inline constexpr std::array<std::uint8_t, 256> mark_starts = [] {
    auto table = mark_roles;
    for (char const c : std::string_view("\\%&"))
        table[static_cast<unsigned char>(c)] |= quotation | separation | pairing | token_dot;
    table['-'] |= separation;
    return table;
}();

} // namespace rows

// Letters in either case and digits numbered from 1; 0 any other byte.
inline constexpr std::array<std::uint8_t, 256> letter_numbers = [] {
    std::array<std::uint8_t, 256> table {};
    for (unsigned c = 0; c < 256; ++c) {
        auto const lower = ascii_lower(static_cast<char>(c));
        table[c] = static_cast<std::uint8_t>(is_ascii_letter(lower) ? lower - 'a' + 1 : is_ascii_digit(lower) ? 27 : 0);
    }
    return table;
}();
[[nodiscard]] constexpr std::uint8_t letter_number(char c) { return letter_numbers[static_cast<unsigned char>(c)]; }
// Which of rows::keys end with each third-last and last letter, by their numbers: a name's long run of 's' is none's.
inline constexpr std::array<std::uint64_t, 28 * 28> keys_by_ends = [] {
    std::array<std::uint64_t, 28 * 28> table {};
    for (std::size_t row = 0; row < rows::keys.size(); ++row) {
        auto const ending = rows::keys[row].first;
        auto const ends = letter_number(ending[ending.size() - 3]) * 28U + letter_number(ending.back());
        table[ends] |= std::uint64_t { 1 } << row;
    }
    return table;
}();

// For a name's last two bytes, by their numbers: bit n set where a third-last byte numbered n makes them a key's ending
// (a row's, a secret's plural, "key", "Bearer"). A '_', '-' or '.' among them (0) hides the letters: set so too.
inline constexpr std::array<std::uint32_t, 28 * 28> key_endings = [] {
    std::array<std::uint32_t, 28 * 28> table {};
    auto const add = [&](char third, char second, char last) { // Bit 0 too: "session_id".
        table[letter_number(second) * 28U + letter_number(last)] |= 1U << letter_number(third) | 1U;
        table[letter_number(last)] = ~0U; // "tok_n": the letter before the mark is the one before last.
    };
    for (auto const& [ending, kind] : rows::keys) {
        auto const size = ending.size();
        add(ending[size - 3], ending[size - 2], ending[size - 1]);
        add(ending[size - 2], ending[size - 1], 's');
    }
    add('k', 'e', 'y');
    add('r', 'e', 'r');
    for (auto const& row : rows::password_options) { // A password command's name is read as a key's may be.
        auto const name = row.command.substr(0, row.command.find(' '));
        table[letter_number(name.end()[-2]) * 28U + letter_number(name.back())] |= 1U << letter_number(name.end()[-3]);
    }
    for (std::size_t number = 0; number < 28; ++number)
        table[number * 28] = ~0U; // "token_", "token.".
    return table;
}();

// Whether `word` may be a key, by its last three bytes or a 'k' where "secretkey" may end; inline: most words ask.
[[nodiscard]] inline bool may_be_key(std::string_view word)
{
    auto const size = word.size();
    if (size < 3)
        return false;
    auto const ending = letter_number(word[size - 2]) * 28U + letter_number(word[size - 1]);
    if ((key_endings[ending] >> letter_number(word[size - 3]) & 1U) != 0)
        return true;
    for (auto at = size >= 9 ? 6 : size; at < size; ++at) {
        if ((word[at] | 0x20) == 'k')
            return true;
    }
    return false;
}

// Where the run of bytes `is_member` takes from `at` ends; `at` if none.
template <class Member>
[[nodiscard]] std::size_t run_end(std::string_view line, std::size_t at, Member is_member)
{
    while (at < line.size() && is_member(line[at]))
        ++at;
    return at;
}
// Where a coloured console's escapes ("\x1b[0;33m") from `at` end; `at` if none.
[[nodiscard]] inline std::size_t colours_end(std::string_view line, std::size_t at)
{
    auto const is_parameter = [](char c) { return is_ascii_digit(c) || c == ';'; };
    while (line.substr(at, 2) == "\x1b[" && line.substr(run_end(line, at + 2, is_parameter), 1) == "m")
        at = run_end(line, at + 2, is_parameter) + 1;
    return at;
}

// A byte of a name: letters, digits, '_', '-' and '.'.
inline constexpr auto word_bytes = [] {
    std::array<bool, 256> table {};
    for (unsigned c = 0; c < 256; ++c)
        table[c] = is_alphanumeric(static_cast<char>(c)) || c == '_' || c == '-' || c == '.';
    return table;
}();
[[nodiscard]] constexpr bool is_word_byte(char c) { return word_bytes[static_cast<unsigned char>(c)]; }
// A byte that opens or closes no bracket or quotation and starts no escape: most bytes, passed in one run.
inline constexpr auto plain_bytes = [] {
    std::array<bool, 256> table {};
    table.fill(true);
    for (char const c : std::string_view("([{)]}\"'\\%&"))
        table[static_cast<unsigned char>(c)] = false;
    return table;
}();
[[nodiscard]] constexpr bool is_plain_byte(char c) { return plain_bytes[static_cast<unsigned char>(c)]; }

// mark_playing(), inline where the byte starts no mark of `role`, as most do.
[[nodiscard]] inline Spelled role_at(std::string_view line, std::size_t at, MarkRole role)
{
    return at < line.size() && (rows::mark_starts[static_cast<unsigned char>(line[at])] & role) != 0
        ? mark_playing(line, at, role)
        : Spelled {};
}
[[nodiscard]] inline Spelled quote_at(std::string_view line, std::size_t at) { return role_at(line, at, quotation); }
// Whether `found` plays `role`; a mark after backslashes only quotes.
[[nodiscard]] inline bool plays(Spelled found, MarkRole role)
{
    bool const backslashed = found.spelling == Spelling::Backslash || found.spelling == Spelling::Backslashes;
    bool const role_of_mark = (rows::mark_roles[static_cast<unsigned char>(found.mark)] & role) != 0;
    return role_of_mark && (!backslashed || role == quotation);
}

} // namespace orvane::core::redact
