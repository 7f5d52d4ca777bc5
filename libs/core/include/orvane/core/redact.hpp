// Masks the secrets that game command lines, installer and game output, and log files carry (access tokens,
// session ids, device codes, bearer headers) before such text is shown, sent as an event, stored or handed on.
#pragma once

#include <string>
#include <string_view>

namespace orvane::core {

// What every recognised secret value becomes.
inline constexpr std::string_view redaction_mask = "***redacted***";

// Masks line by line: the values after "--accessToken ", "--session token:" and "--session ", the string values
// of the JSON keys "access_token", "refresh_token" and "device_code" (and their camelCase spellings), and what
// follows "Bearer ". Line ends come back as plain line feeds; a final line feed is kept. Never fails. Pure; any
// thread.
[[nodiscard]] std::string redact_secrets(std::string_view text);

// Replaces the run right after each occurrence of `marker` (up to white space, a quotation mark or the end) with
// the mask; the marker stays, and an empty run is left alone. Pure; any thread.
[[nodiscard]] std::string mask_after_marker(std::string_view text, std::string_view marker);

// Replaces the string value of each occurrence of the JSON key `key` (given without quotation marks) by
// `: "***redacted***"`. A value that is not a string is left alone; a string that does not end on the line is
// masked to the end of the line. Pure; any thread.
[[nodiscard]] std::string mask_json_string_value(std::string_view text, std::string_view key);

} // namespace orvane::core
