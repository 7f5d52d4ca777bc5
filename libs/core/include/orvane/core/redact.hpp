// Masks the secrets that game command lines, installer and game output, and log files carry (access tokens,
// session ids, device codes, bearer headers) before such text is shown, sent as an event, stored or handed on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane::core {

// What every recognised secret value becomes.
inline constexpr std::string_view redaction_mask = "***redacted***";

// Masks line by line, in one pass over each line, the value of every secret key: any name ending in "token",
// "password", "secret", "ticket" or "device_code"/"deviceCode" (any letter case; a plural one only holding a list),
// "--session", the "Authorization" header (any letter case; its scheme and credentials), "Bearer" (that exact case)
// and, after a "Cookie" or "Set-Cookie" header, every name=value pair. A key's value follows "=" or ":" (white space
// allowed around them, or percent-encoded as %3D and %3A, also twice), white space alone after an option
// ("--accessToken x") or "Bearer", the next element of an argument list after an option, and a quoted key's
// closing quotation mark (also escaped once or more, or percent-encoded); it runs to white space or the line's end
// (a quotation mark followed by letters or digits is part of it), or when quoted to its closing quotation mark
// (the line's end when none follows). A list ("[\"x\"]") is masked within its brackets, and so is a record after
// a key ("Token{value=x}"); an object keeps its keys, which mask their own values. A value that is itself a key,
// or a scheme ("Bearer", any case after a key, or "XBL3.0") with its credentials, stays, and what follows it is
// masked. A key whose value is missing at the line's end masks the first value of the next line that has one. A
// value without a letter or digit ("token: }"), or null, true or false, is left. A JSON string value becomes
// `: "***redacted***"`; masks that touch become one. Line ends come back as plain line feeds; a final line feed is
// kept. Every byte is read a bounded number of times. Never fails. Pure; any thread.
[[nodiscard]] std::string redact_secrets(std::string_view text);

// The most times redact_secrets reads a byte of its text, whatever the text holds: each byte is looked at by the
// scan for names, by the form of the key before it and by at most one search of each kind (white space, each
// quotation mark, brackets, a letter or digit). The real count stays below half of it.
inline constexpr std::size_t redaction_max_reads_per_byte = 16;

// redact_secrets, also adding to `bytes_read` how many bytes of `text` the masking read, a byte read twice counted
// twice: the measure of its linear time, which tests and fuzzing bound per byte whatever the text holds.
[[nodiscard]] std::string redact_secrets(std::string_view text, std::size_t& bytes_read);

} // namespace orvane::core
