// Masks the secrets that game command lines, installer and game output, and log files carry (access tokens,
// session ids, device codes, bearer headers) before such text is shown, sent as an event, stored or handed on.
#pragma once

#include <string>
#include <string_view>

namespace orvane::core {

// What every recognised secret value becomes.
inline constexpr std::string_view redaction_mask = "***redacted***";

// Masks line by line, in one pass over each line, the value of every secret key: any name ending in "token",
// "password", "secret" or "device_code"/"deviceCode" (any letter case), "--session", the "Authorization" header
// (any letter case; its scheme and credentials) and "Bearer" (that exact case). A key's value follows "=" or ":"
// (white space allowed around them, or percent-encoded as %3D and %3A), white space alone after an option
// ("--accessToken x") or "Bearer", and a quoted key's closing quotation mark; it runs to white space, a quotation
// mark or the line's end, or when quoted to its closing quotation mark (the line's end when none follows). A value
// that is itself a key with its own value stays, and that key's value is masked. A value without a letter or digit
// ("token: }"), or null, true or false, is left. A JSON string value becomes `: "***redacted***"`. Line ends come
// back as plain line feeds; a final line feed is kept. Never fails. Pure; any thread.
[[nodiscard]] std::string redact_secrets(std::string_view text);

} // namespace orvane::core
