// A secret planted in any form a key takes, or in a shape that needs no key, at a line's start after a log's prefix
// or none, with any text after it, is masked whole: no byte of it survives, and the masking reads each byte of the
// text a bounded number of times; masking the masked text again shows nothing the first pass hid. The secret is drawn
// from letters, digits and marks that neither the forms, nor the prefixes, nor the mask, nor the text after it (which
// is drawn without them) hold, so any of them in the output is a leak; between them it holds quotation marks, blanks
// and punctuation as far as its form allows (escaped inside quotation marks). It begins and ends with a letter or
// digit, so it is always a secret and a cut anywhere shows. A form is one of the list below, or a key written with
// each quoting, each separator and each quoting of its value. The first byte and the top two bits of the second pick
// the form, the rest of the second the secret's length; the byte after the secret picks the prefix.
#include "../tests/masked_again.hpp"

#include <orvane/core/redact.hpp>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// What a secret may hold besides its own letters and marks, and how, in the place its form gives it.
enum class Place {
    Bare,         // Up to white space: any mark but white space, '&', ',' and ';'.
    DoubleQuoted, // Between '"': blanks and any mark, '"' and '\\' escaped.
    SingleQuoted, // Between '\'': blanks and any mark, '\'' and '\\' escaped.
    Escaped,      // Between escaped or percent-encoded marks ("\\\"…\\\"", "%22…%22"): no '"', '%' or '\\'.
    Referenced,   // Between "&quot;" or "\\u0022" marks: blanks and any mark.
    Cookie,       // A cookie's value: no white space and no ';'.
    Bracketed,    // Inside "Token{…}" or "[…]": no '}', ']' or ','.
    Query,        // A query's parameter: no white space and no '&'.
    Element,      // Of JSON, a record or a list, unquoted: no white space, ',', '}', ']' or ')'.
    RecordValue,  // A record's field: no white space, ',' or ';', and a letter after a closing bracket.
    TokenPart,    // Part of a token that needs no key: ASCII letters and digits, '-' and '_'.
    Base64,       // A line of a private key's body: ASCII letters and digits, '/' and '='.
    Text,         // An XML element's text: blanks and any mark but '<'.
    Field,        // A field of a record in parentheses: blanks and any mark but ',' and ')'.
    UserInfo,     // An address's password: no white space, '/', '?', '#', quotation mark, '<', '>', '\\', '[' or ']'.
};

struct Form {
    std::string_view text; // "{}" stands for the secret.
    Place place;
};

constexpr std::array<Form, 123> forms { {
    { "--accessToken {}", Place::Bare },
    { "--accessToken={}", Place::Bare },
    { "--accessToken \"{}\"", Place::DoubleQuoted },
    { "--accessToken '{}'", Place::SingleQuoted },
    { "accessToken={}", Place::Bare },
    { "accessToken = {}", Place::Bare },
    { "accessToken\t:\t{}", Place::Bare },
    { "accessToken=\"{}\"", Place::DoubleQuoted },
    { "\"accessToken\": \"{}\"", Place::DoubleQuoted },
    { "{\"access_token\":\"{}\"}", Place::DoubleQuoted },
    { "'refresh_token': '{}'", Place::SingleQuoted },
    { "\\\"access_token\\\":\\\"{}\\\"", Place::Escaped },
    { "\"auth_access_token\": \"{}\"", Place::DoubleQuoted },
    { "clientToken:{}", Place::Bare },
    { "deviceCode: {}", Place::Bare },
    { "DEVICE_CODE={}", Place::Bare },
    { "token:{}", Place::Bare },
    { "--session {}", Place::Bare },
    { "--session token:{}", Place::Bare },
    { "--SESSION={}", Place::Bare },
    { "Bearer {}", Place::Bare },
    { "Bearer:{}", Place::Bare },
    { "Bearer\t\"{}\"", Place::DoubleQuoted },
    { "Authorization: Bearer {}", Place::Bare },
    { "authorization: bearer {}", Place::Bare },
    { "AUTHORIZATION: Basic {}", Place::Bare },
    { "Authorization={}", Place::Bare },
    { "id_token={}", Place::Bare },
    { "password={}", Place::Bare },
    { "secret: {}", Place::Bare },
    { "client_secret={}", Place::Bare },
    { "access_token%3D{}", Place::Bare },
    { "token%3a{}", Place::Bare },
    { "accessToken: Bearer {}", Place::Bare },
    { "token: Bearer {}", Place::Bare },
    { "--session Bearer {}", Place::Bare },
    { "--accessToken --session {}", Place::Bare },
    { "\"accessToken\":\"clientToken\": \"{}\"", Place::DoubleQuoted },
    { "accessToken: Bearer:{}", Place::Bare },
    // Argument lists, as JSON and as Arrays.toString print them.
    { "[\"--username\",\"Steve\",\"--accessToken\",\"{}\"]", Place::DoubleQuoted },
    { "[--username, Steve, --accessToken, {}]", Place::Element },
    { "accessToken: bearer {}", Place::Bare },
    // Escaped or percent-encoded once more.
    { "{\\\\\\\"accessToken\\\\\\\":\\\\\\\"{}\\\\\\\"}", Place::Escaped },
    { "%22accessToken%22%3A%22{}%22", Place::Escaped },
    { "access_token%253D{}", Place::Bare },
    // The value on the next line, alone there after the line's own prefix.
    { "\"access_token\":\n  \"{}\",\n", Place::DoubleQuoted },
    { "accessToken=\n{} \n", Place::Bare },
    { "--accessToken\n{}\n", Place::Bare },
    { "\n[12:00:00] [main/DEBUG]: accessToken:\n[12:00:01] [main/DEBUG]: {}\n", Place::Bare },
    { "\n2026-12-15 12:00:00 DEBUG refresh_token =\n2026-12-15 12:00:00 DEBUG \"{}\"\n", Place::DoubleQuoted },
    { "\narg: --accessToken\narg: {}\n", Place::Bare },
    { "\narg[12]=--accessToken\narg[13]={}\n", Place::Bare },
    { "password: \"0123\n{}\" rest", Place::Escaped },
    // Cookies.
    { "Cookie: session={}; theme=dark", Place::Cookie },
    { "Cookie: theme=dark; session={}", Place::Cookie },
    { "Set-Cookie: SID={}; Path=/", Place::Cookie },
    // Records as toString prints them.
    { "Token{value={}}", Place::Bracketed },
    { "AuthToken{value='{}', expires=\xE2\x80\xA6}", Place::SingleQuoted },
    { "'token': '{}'", Place::SingleQuoted },
    // The sign-in chain's own shapes.
    { "\"RpsTicket\":\"d={}\"", Place::DoubleQuoted },
    { "\"UserTokens\":[\"{}\"]", Place::DoubleQuoted },
    { "identityToken=XBL3.0 x=abc;{}", Place::Bare },
    { "{\"authorization\":[\"Bearer {}\"]}", Place::DoubleQuoted },
    { "{\\\"Authorization\\\":\\\"Bearer {}\\\"}", Place::Escaped },
    // Quotation marks inside a bare value.
    { "password=it's-{}", Place::Bare },
    { "'--accessToken {}' -v", Place::Bare },
    { "\"token={}\"", Place::Bare },
    { "-H 'Authorization: Bearer {}'", Place::SingleQuoted }, // A header ends where its argument closes.
    { "x?access_token={}&y=1", Place::Query },
    { "token=[{}]", Place::Bracketed },
    { "--accessToken, {}", Place::Element },
    // Headers, addresses, records, argument lists and elements.
    { "x-api-key: {}", Place::Bare },
    { "https://steve:{}@host/repo/maven-metadata.xml", Place::UserInfo },
    { "Token[value={}]", Place::Bracketed },
    { "Token(value={}, n=1)", Place::Field },
    { "AccessToken({})", Place::Field },
    { "\"--accessToken\" \"{}\"", Place::DoubleQuoted },
    { "'--accessToken' '{}'", Place::SingleQuoted },
    { "<accessToken>{}</accessToken>", Place::Text },
    { "{&quot;accessToken&quot;:&quot;{}&quot;}", Place::Referenced },
    { "Authorization: Bearer\n{}\n", Place::Bare },
    // Values that end where their syntax ends them, before more of it.
    { "client_id=abc&refresh_token={}&scope=service%3A%3Auser.auth", Place::Query },
    { "/xbl?access_token={}&v=2", Place::Query },
    { "{\"password\":null,\"token\":\"{}\",\"user\":\"steve\"}", Place::DoubleQuoted },
    { "{\"access_token\": {}, \"n\": 1}", Place::Element },
    { "headers={Authorization=Bearer {}}, retries=3", Place::Element },
    { "Session{user=steve,accessToken={},expires=3}", Place::Element },
    { "Cookie: a=b; session={}; theme=dark", Place::Cookie },
    // A query's parameter and a record's field on a cookie header's line.
    { "Cookie: a=b /login?sessionId=0123567901abcdef{}&n=1", Place::Query },
    { "Cookie: a=b Token[type=bearer, value={}]", Place::Element },
    { "{\"accessToken\":\"{}\u003d\u003d\"}", Place::DoubleQuoted },
    // Values that hold marks of their record's syntax.
    { "{password={}, user=steve}", Place::RecordValue },
    { "Request(password={}, username=steve)", Place::RecordValue },
    { "Credentials[password={}, user=steve]", Place::RecordValue },
    { "Config{rconPassword={}}, port=25575", Place::RecordValue },
    { "Token(value={}, n=1)", Place::RecordValue },
    { "x-custom-key: 0123567901abcdef{}", Place::Bare },
    { "Token[type=bearer, value={}]", Place::Element },
    // Shapes that need no key, and XML's name/value attribute pairs.
    { "Renewed eyJhbGciOiJSUzI1NiJ9.eyJ{}.sig for steve", Place::TokenPart },
    { "eyJhbGciOiJSUzI1NiJ9.eyJ0In0.{}", Place::TokenPart },
    { "ghp_abcdefghik0123567901{}", Place::TokenPart },
    { "github_pat_abcdefghik0123567901{}", Place::TokenPart },
    { "glpat-abcdefghik0123567901{}", Place::TokenPart },
    { "xoxb-abcdefghik0123567901{}", Place::TokenPart },
    { "AIzaabcdefghik0123567901{}", Place::TokenPart },
    { "sk-abcdefghik0123567901{}", Place::TokenPart },
    { "Got code M.C507_SN1.2.U.0f1e2d3c-5b6a-6970-0796-a5b3c3d2e1f0{}", Place::TokenPart },
    { "M.R3_BL2.-CZabcdefghik0123567901abcdefghik0123567901{}", Place::TokenPart },
    { "-----BEGIN PRIVATE KEY-----\n{}\n-----END PRIVATE KEY-----\n", Place::Base64 },
    { "-----BEGIN RSA PRIVATE KEY-----\nDEK-Info: DES-EDE3-CBC,0123ABCD\n\n{}\n-----END RSA PRIVATE KEY-----\n",
      Place::Base64 }, // Encrypted, in the older form: its headers and a blank line before its body.
    { "<entry key=\"clientToken\" value=\"{}\"/>", Place::DoubleQuoted },
    { "git clone https://ghp_abcdefghik0123567901{}@github.com/steve/pack.git", Place::TokenPart },
    // Words that name a count as often as a credential, and a quoted dotted key.
    { "session: 0123567901abcdef{}", Place::Bare },
    { "/login?sessionId=0123567901abcdef{}&n=1", Place::Query },
    { "<credentials auth=\"0123567901abcdef{}\"/>", Place::DoubleQuoted },
    { "{\"rcon.password\": \"{}\"}", Place::DoubleQuoted },
    // A sign-in's code as a parameter, a map's arrow, a setter's call, a user and a password written out, a "key"
    // alone, and a field of a connection string.
    { "/oauth20_desktop.srf?code={}&lc=1033", Place::Query },
    { "code={}&grant_type=authorization_code", Place::Bare },
    { "Props(user -> steve, password -> {})", Place::Element },
    { "client.setToken(\"{}\")", Place::DoubleQuoted },
    { "credentials=steve:{}", Place::Bare },
    { "key=0123567901abcdef{}", Place::Bare },
    { "Server=db;Password={};Database=mc", Place::Bare },
} };

// A key written with each quoting, then each separator, then its value with each quoting: every way the masking
// finds where a key's value starts and ends. "{}" stands for the key's name, then for the secret.
constexpr std::array<std::string_view, 8> key_quotings {
    "{}", "\"{}\"", "'{}'", "\\\"{}\\\"", "%22{}%22", "&quot;{}&quot;", "\\u0022{}\\u0022", "&#39;{}&#39;",
};
constexpr std::array<std::string_view, 11> separators {
    "=", ": ", " = ", "\t:", "%3D", "%253a", "\\u003d", "\\u003A", "&#61;", "&#x3a;", "&colon;",
};
constexpr std::array<Form, 10> value_quotings { {
    { "{}", Place::Bare },
    { "\"{}\"", Place::DoubleQuoted },
    { "'{}'", Place::SingleQuoted },
    { "\\\"{}\\\"", Place::Escaped },
    { "%22{}%22", Place::Escaped },
    { "%27{}%27", Place::Escaped },
    { "&quot;{}&quot;", Place::Referenced },
    { "&apos;{}&apos;", Place::Referenced },
    { "\\u0022{}\\u0022", Place::Referenced },
    { "\\u0027{}\\u0027", Place::Referenced },
} };
constexpr std::string_view composed_key = "accessToken";
constexpr std::size_t composed_forms = key_quotings.size() * separators.size() * value_quotings.size();
static_assert(forms.size() + composed_forms <= 1024, "the first two bytes pick among at most 1024 forms");

// What a log writes before a line's own text: nothing, the game's, logback's and a plain one.
constexpr std::array<std::string_view, 4> log_prefixes {
    "", "[12:00:00] [Render thread/INFO]: ", "12:00:00.123 [main] INFO net.x.Y - ", "2026-12-15 12:00:00 DEBUG ",
};

// The form with number `index` (below forms.size() + composed_forms), "{}" standing for the secret.
Form form_numbered(std::size_t index, std::string& text)
{
    if (index < forms.size())
        return { text.assign(forms[index].text), forms[index].place };
    index -= forms.size();
    auto const key_quoting = key_quotings[index % key_quotings.size()];
    index /= key_quotings.size();
    auto const separator = separators[index % separators.size()];
    auto const value = value_quotings[index / separators.size()];
    text.assign(key_quoting);
    text.replace(text.find("{}"), 2, composed_key);
    text.append(separator).append(value.text);
    // After a quoted key, an unquoted value is JSON's, a record's or a list's element.
    bool const quoted_key = key_quoting != "{}";
    return { text, quoted_key && value.place == Place::Bare ? Place::Element : value.place };
}

// Found in no form, no prefix and not in the mask. The first ones are letters and digits ("J" is in every web token's
// "eyJ", "M" in Microsoft's, "K" and "Y" in a private key's "KEY", "F" in a log's "INFO").
constexpr std::array<std::string_view, 15> secret_only {
    "j", "Q", "W", "4", "8", "\xC3\xA9", "\xD0\xB6", "\xC2\xA7", "!", "$", "~", "+", "`", "^", "|",
};
constexpr std::size_t secret_letters = 7;
constexpr std::size_t secret_ascii_letters = 5; // The letters and digits a token's part may hold.
// Marks a secret may hold that the text after it and the forms may hold too.
constexpr std::array<char, 26> shared { '-', '_', '.', ':', '=', '%', ',', '}', '{', '[', ']', '(', ')',
                                        '/', ';', '&', '"', '\'', '\\', ' ', '\t', '<', '>', '@', '#', '?' };

constexpr bool is_secret_only(unsigned char byte)
{
    for (auto const unit : secret_only) {
        for (char const c : unit) {
            if (static_cast<unsigned char>(c) == byte)
                return true;
        }
    }
    return false;
}

constexpr bool holds_no_secret_byte(std::string_view text)
{
    for (char const c : text) {
        if (is_secret_only(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

constexpr bool forms_hold_no_secret_byte()
{
    bool holds_none = holds_no_secret_byte(orvane::core::redaction_mask) && holds_no_secret_byte(composed_key);
    for (auto const form : forms)
        holds_none = holds_none && holds_no_secret_byte(form.text) && form.text.find("{}") != std::string_view::npos;
    for (auto const quoting : key_quotings)
        holds_none = holds_none && holds_no_secret_byte(quoting);
    for (auto const separator : separators)
        holds_none = holds_none && holds_no_secret_byte(separator);
    for (auto const quoting : value_quotings)
        holds_none = holds_none && holds_no_secret_byte(quoting.text);
    for (auto const prefix : log_prefixes)
        holds_none = holds_none && holds_no_secret_byte(prefix);
    return holds_none;
}
static_assert(forms_hold_no_secret_byte());

bool fits(char mark, Place place)
{
    bool const blank = mark == ' ' || mark == '\t';
    bool const quotation = mark == '"' || mark == '\'';
    switch (place) {
    case Place::Bare:
        // '&', ',' and ';' before a name and '=' start the next pair or field of a value's syntax.
        return !blank && mark != '&' && mark != ',' && mark != ';';
    case Place::DoubleQuoted:
    case Place::SingleQuoted:
    case Place::Referenced:
        return true;
    case Place::Escaped:
        return mark != '"' && mark != '%' && mark != '\\';
    case Place::Cookie:
        return !blank && mark != ';';
    case Place::Bracketed:
        return mark != '}' && mark != ']' && mark != ',';
    case Place::Query:
        return !blank && mark != '&';
    case Place::Element:
        return !blank && mark != ',' && mark != '}' && mark != ']' && mark != ')';
    case Place::RecordValue:
        return !blank && mark != ',' && mark != ';';
    case Place::TokenPart:
        return mark == '-' || mark == '_';
    case Place::Base64:
        return mark == '/' || mark == '=';
    case Place::Text:
        return mark != '<';
    case Place::Field:
        return mark != ',' && mark != ')';
    case Place::UserInfo:
        return !blank && !quotation && mark != '/' && mark != '?' && mark != '#' && mark != '<' && mark != '>'
            && mark != '\\' && mark != '[' && mark != ']';
    }
    return false;
}

// The mark as its place writes it: escaped where it would close the quotation.
std::string written(char mark, Place place)
{
    bool const escaped = (place == Place::DoubleQuoted && (mark == '"' || mark == '\\'))
        || (place == Place::SingleQuoted && (mark == '\'' || mark == '\\'));
    return escaped ? std::string { '\\', mark } : std::string(1, mark);
}

std::string surrounding_text(std::string_view bytes)
{
    std::string text(bytes);
    for (char& c : text) {
        if (is_secret_only(static_cast<unsigned char>(c)))
            c = ' ';
    }
    return text;
}

bool is_closing_bracket(char c)
{
    return c == '}' || c == ']' || c == ')';
}

std::string secret_from(std::string_view bytes, Place place)
{
    std::string secret;
    // A token's part holds its own letters only; a record's value a letter after a closing bracket, where a mark
    // would make it the record's close ("Token(value=ab){cd, n=1)" is a record and text after it).
    bool const token = place == Place::TokenPart || place == Place::Base64;
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        auto const byte = static_cast<unsigned char>(bytes[index]);
        bool const edge = index == 0 || index + 1 == bytes.size();
        auto const mark = shared[byte / 2 % shared.size()];
        bool const after_closing = place == Place::RecordValue && !secret.empty() && is_closing_bracket(secret.back());
        if (edge || after_closing)
            secret += secret_only[byte % (token ? secret_ascii_letters : secret_letters)];
        else if (byte % 2 == 0 || !fits(mark, place))
            secret += secret_only[byte / 2 % (token ? secret_ascii_letters : secret_only.size())];
        else
            secret += written(mark, place);
    }
    return secret;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 3)
        return 0;
    std::string_view const bytes(reinterpret_cast<char const*>(data), size);
    auto const second = static_cast<unsigned char>(bytes[1]);
    auto const number = (static_cast<unsigned char>(bytes[0]) | std::size_t { second } >> 6 << 8);
    std::string planted;
    auto const form = form_numbered(number % (forms.size() + composed_forms), planted);
    auto const length = std::min<std::size_t>(1 + second % 64, size - 2);
    auto rest = bytes.substr(2 + length);
    planted.replace(planted.find("{}"), 2, secret_from(bytes.substr(2, length), form.place));
    auto prefix = log_prefixes[0];
    if (!rest.empty()) {
        prefix = log_prefixes[static_cast<unsigned char>(rest[0]) % log_prefixes.size()];
        rest.remove_prefix(1);
    }
    auto const text = std::string(prefix) + planted + " " + surrounding_text(rest);
    std::size_t bytes_read = 0;
    auto const masked = orvane::core::redact_secrets(text, bytes_read);
    for (char const c : masked) {
        if (is_secret_only(static_cast<unsigned char>(c)))
            std::abort();
    }
    // Linear time: a line that makes the masking read its bytes over and over fails here, however fast it runs.
    if (bytes_read > orvane::core::redaction_max_reads_per_byte * text.size())
        std::abort();
    // A kept log is masked again when it is read back: that may mask a little more, never show what was hidden.
    if (!orvane::testing::shows_only_what_was_shown(masked, orvane::core::redact_secrets(masked)))
        std::abort();
    return 0;
}
