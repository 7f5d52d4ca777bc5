// Masks the secrets that game command lines, installer and game output, and log files carry (access tokens,
// session ids, device codes, bearer headers) before such text is shown, sent as an event, stored or handed on.
#pragma once

#include <string>
#include <string_view>

namespace orvane::core {

// What every recognised secret value becomes.
inline constexpr std::string_view redaction_mask = "***redacted***";

// Masks line by line the values of the secret keys "accessToken", "refreshToken", "clientToken", "deviceCode" and
// their snake_case spellings, in any letter case, in the forms key=value, key:value, key: value (any white space),
// --key=value and --key value, and as the JSON string value of the quoted key; the values of "--session" (either
// option form), of "token=" and "token:" (the legacy session id, white space allowed after the colon), and what
// follows "Bearer " (that exact case). An opening quotation mark may come before the value. A value is a run of
// token characters (ASCII letters and digits and -_.+/=~:!*$%): what follows it stays, and a key followed by
// anything else ("token: }") is prose and is left alone. Line ends come back as plain line feeds; a final line
// feed is kept. Never fails. Pure; any thread.
[[nodiscard]] std::string redact_secrets(std::string_view text);

// Replaces the string value of each occurrence of the JSON key `key` (given without quotation marks) by
// `: "***redacted***"`. A value that is not a string is left alone; a string that does not end on the line is
// masked to the end of the line. Pure; any thread.
[[nodiscard]] std::string mask_json_string_value(std::string_view text, std::string_view key);

} // namespace orvane::core
