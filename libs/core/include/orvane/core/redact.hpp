// Masks the secrets that game command lines, installer and game output, and log files carry (access tokens,
// session ids, device codes, bearer headers) before such text is shown, sent as an event, stored or handed on.
#pragma once

#include <string>
#include <string_view>

namespace orvane::core {

// What every recognised secret value becomes.
inline constexpr std::string_view redaction_mask = "***redacted***";

// Masks line by line the values of the secret keys "accessToken", "refreshToken", "deviceCode" (and their
// snake_case spellings) in every form: key=value, --key=value, key:value, key: value, --key value (any white
// space) and the JSON string value of the quoted key; the values of "--session", of "token:" and "token=" (the
// legacy session id), and what follows "Bearer ". Keys match whole words, case-sensitively. A value ends at white
// space or a quotation mark; a quoted value is masked inside its quotation marks. Line ends come back as plain
// line feeds; a final line feed is kept. Never fails. Pure; any thread.
[[nodiscard]] std::string redact_secrets(std::string_view text);

// Replaces the string value of each occurrence of the JSON key `key` (given without quotation marks) by
// `: "***redacted***"`. A value that is not a string is left alone; a string that does not end on the line is
// masked to the end of the line. Pure; any thread.
[[nodiscard]] std::string mask_json_string_value(std::string_view text, std::string_view key);

} // namespace orvane::core
