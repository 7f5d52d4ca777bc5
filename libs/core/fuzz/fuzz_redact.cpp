// A secret planted in any form a key takes, between any text, is masked whole: no byte of it survives. The secret
// is drawn from letters, digits and marks that neither the forms, nor the mask, nor the text around it (which is
// drawn without them) hold, so any of them in the output is a leak. It begins and ends with a letter or digit, so
// it is always a secret and a cut anywhere shows. The first byte picks the form, the second the secret's length.
#include <orvane/core/redact.hpp>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// "{}" stands for the secret.
constexpr std::array<std::string_view, 39> forms {
    "--accessToken {}",
    "--accessToken={}",
    "--accessToken \"{}\"",
    "--accessToken '{}'",
    "accessToken={}",
    "accessToken = {}",
    "accessToken\t:\t{}",
    "accessToken=\"{}\"",
    "\"accessToken\": \"{}\"",
    "{\"access_token\":\"{}\"}",
    "'refresh_token': '{}'",
    "\\\"access_token\\\":\\\"{}\\\"",
    "\"auth_access_token\": \"{}\"",
    "clientToken:{}",
    "deviceCode: {}",
    "DEVICE_CODE={}",
    "token:{}",
    "--session {}",
    "--session token:{}",
    "--SESSION={}",
    "Bearer {}",
    "Bearer:{}",
    "Bearer\t\"{}\"",
    "Authorization: Bearer {}",
    "authorization: bearer {}",
    "AUTHORIZATION: Basic {}",
    "Authorization={}",
    "id_token={}",
    "password={}",
    "secret: {}",
    "client_secret={}",
    "access_token%3D{}",
    "token%3a{}",
    "accessToken: Bearer {}",
    "token: Bearer {}",
    "--session Bearer {}",
    "--accessToken --session {}",
    "\"accessToken\":\"clientToken\": \"{}\"",
    "accessToken: Bearer:{}",
};

// Found in no form and not in the mask. The first ones are letters and digits.
constexpr std::array<std::string_view, 25> secret_only {
    "g", "j", "m", "q", "y", "G", "J", "M", "Q", "Y", "0", "5", "9", "\xC3\xA9", "\xD0\xB6",
    "#", "!", "$", "~", "+", "/", "@", "&", "?", ";",
};
constexpr std::size_t secret_letters = 15;
// Marks a secret may hold that the text around it may hold too.
constexpr std::array<std::string_view, 8> shared { "-", "_", ".", ":", "=", "%", ",", "}" };

bool is_secret_only(unsigned char byte)
{
    for (auto const unit : secret_only) {
        if (unit.find(static_cast<char>(byte)) != std::string_view::npos)
            return true;
    }
    return false;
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

std::string secret_from(std::string_view bytes, bool quoted)
{
    std::string secret;
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        auto const byte = static_cast<unsigned char>(bytes[index]);
        bool const edge = index == 0 || index + 1 == bytes.size();
        if (edge)
            secret += secret_only[byte % secret_letters];
        else if (quoted && byte % 8 == 0)
            secret += byte % 16 == 0 ? ' ' : '\t';
        else if (byte % 2 == 0)
            secret += secret_only[byte / 2 % secret_only.size()];
        else
            secret += shared[byte / 2 % shared.size()];
    }
    return secret;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 3)
        return 0;
    std::string_view const bytes(reinterpret_cast<char const*>(data), size);
    std::string form(forms[static_cast<unsigned char>(bytes[0]) % forms.size()]);
    auto const at = form.find("{}");
    bool const quoted = at > 0 && (form[at - 1] == '"' || form[at - 1] == '\'');
    auto const length = std::min<std::size_t>(1 + static_cast<unsigned char>(bytes[1]) % 64, size - 2);
    auto const rest = bytes.substr(2 + length);
    form.replace(at, 2, secret_from(bytes.substr(2, length), quoted));

    auto const text = surrounding_text(rest.substr(0, rest.size() / 2)) + " " + form + " "
        + surrounding_text(rest.substr(rest.size() / 2));
    auto const masked = orvane::core::redact_secrets(text);
    for (char const c : masked) {
        if (is_secret_only(static_cast<unsigned char>(c)))
            std::abort();
    }
    return 0;
}
