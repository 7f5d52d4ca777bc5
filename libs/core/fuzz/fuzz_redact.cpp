// A secret planted in any form a key takes, between any text, is masked whole: no byte of it survives, and the
// masking reads each byte of the text a bounded number of times. The secret is drawn from letters, digits and marks
// that neither the forms, nor the mask, nor the text around it (which is drawn without them) hold, so any of them in
// the output is a leak; between them it holds quotation marks, blanks and punctuation as far as its form allows
// (escaped inside quotation marks). It begins and ends with a letter or digit, so it is always a secret and a cut
// anywhere shows. The first byte picks the form, the second the secret's length.
#include <orvane/core/redact.hpp>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// What a secret may hold besides its own letters and marks, and how, in the place its form gives it.
enum class Place {
    Bare,         // Up to white space: any mark but white space.
    DoubleQuoted, // Between '"': blanks and any mark, '"' and '\\' escaped.
    SingleQuoted, // Between '\'': blanks and any mark, '\'' and '\\' escaped.
    Escaped,      // Between escaped or percent-encoded marks ("\\\"…\\\"", "%22…%22"): no '"', '%' or '\\'.
    Cookie,       // A cookie's value: no white space and no ';'.
    Bracketed,    // Inside "Token{…}" or "[…]": no '}' or ']'.
};

struct Form {
    std::string_view text; // "{}" stands for the secret.
    Place place;
};

constexpr std::array<Form, 66> forms { {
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
    { "[--username, Steve, --accessToken, {}]", Place::Bare },
    { "accessToken: bearer {}", Place::Bare },
    // Escaped or percent-encoded once more.
    { "{\\\\\\\"accessToken\\\\\\\":\\\\\\\"{}\\\\\\\"}", Place::Escaped },
    { "%22accessToken%22%3A%22{}%22", Place::Escaped },
    { "access_token%253D{}", Place::Bare },
    // The value on the next line.
    { "\"access_token\":\n  \"{}\",", Place::DoubleQuoted },
    { "accessToken=\n{} ", Place::Bare },
    { "--accessToken\n{}", Place::Bare },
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
    { "-H 'Authorization: Bearer {}'", Place::Bare },
    { "x?access_token={}&y=1", Place::Bare },
    { "token=[{}]", Place::Bracketed },
    { "--accessToken, {}", Place::Bare },
} };

// Found in no form and not in the mask. The first ones are letters and digits.
constexpr std::array<std::string_view, 20> secret_only {
    "g", "j", "q", "G", "J", "Q", "W", "4", "7", "9", "\xC3\xA9", "\xD0\xB6",
    "#", "!", "$", "~", "+", "@", "^", "|",
};
constexpr std::size_t secret_letters = 12;
// Marks a secret may hold that the text around it and the forms may hold too.
constexpr std::array<char, 20> shared { '-', '_', '.', ':', '=', '%', ',', '}', '{', '[',
                                        ']', '/', ';', '&', '"', '\'', '\\', ' ', '\t', '<' };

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

constexpr bool forms_hold_no_secret_byte()
{
    for (auto const form : forms) {
        for (char const c : form.text) {
            if (is_secret_only(static_cast<unsigned char>(c)))
                return false;
        }
    }
    for (char const c : orvane::core::redaction_mask) {
        if (is_secret_only(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}
static_assert(forms_hold_no_secret_byte());

bool fits(char mark, Place place)
{
    bool const blank = mark == ' ' || mark == '\t';
    switch (place) {
    case Place::Bare:
        return !blank;
    case Place::DoubleQuoted:
    case Place::SingleQuoted:
        return true;
    case Place::Escaped:
        return mark != '"' && mark != '%' && mark != '\\';
    case Place::Cookie:
        return !blank && mark != ';';
    case Place::Bracketed:
        return mark != '}' && mark != ']';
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

std::string secret_from(std::string_view bytes, Place place)
{
    std::string secret;
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        auto const byte = static_cast<unsigned char>(bytes[index]);
        bool const edge = index == 0 || index + 1 == bytes.size();
        auto const mark = shared[byte / 2 % shared.size()];
        if (edge)
            secret += secret_only[byte % secret_letters];
        else if (byte % 2 == 0 || !fits(mark, place))
            secret += secret_only[byte / 2 % secret_only.size()];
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
    auto const form = forms[static_cast<unsigned char>(bytes[0]) % forms.size()];
    auto const length = std::min<std::size_t>(1 + static_cast<unsigned char>(bytes[1]) % 64, size - 2);
    auto const rest = bytes.substr(2 + length);
    std::string planted(form.text);
    planted.replace(planted.find("{}"), 2, secret_from(bytes.substr(2, length), form.place));

    auto const text = surrounding_text(rest.substr(0, rest.size() / 2)) + " " + planted + " "
        + surrounding_text(rest.substr(rest.size() / 2));
    std::size_t bytes_read = 0;
    auto const masked = orvane::core::redact_secrets(text, bytes_read);
    for (char const c : masked) {
        if (is_secret_only(static_cast<unsigned char>(c)))
            std::abort();
    }
    // Linear time: a line that makes the masking read its bytes over and over fails here, however fast it runs.
    if (bytes_read > orvane::core::redaction_max_reads_per_byte * text.size())
        std::abort();
    return 0;
}
