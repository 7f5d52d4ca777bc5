// UTF-8 decoding shared by the text rules (name checks, redaction, output readers): one decoder, one idea of
// "invalid", and the Unicode classes those rules are written against.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane::core {

// Decodes the code point at `text[offset]`. On success returns it and sets `length` to its byte count; on an
// invalid or truncated sequence returns U+FFFD and sets `length` to the number of bytes to skip (the longest
// prefix of a valid sequence, at least 1), as WHATWG and Rust's lossy decoding do.
[[nodiscard]] char32_t decode_utf8(std::string_view text, std::size_t offset, std::size_t& length, bool& valid);

[[nodiscard]] bool is_valid_utf8(std::string_view text);

// Replaces every invalid sequence with U+FFFD; valid text comes back unchanged.
[[nodiscard]] std::string utf8_lossy(std::string_view text);

// The first `count` characters (code points) of `text`, invalid sequences counted and written as U+FFFD.
[[nodiscard]] std::string utf8_first_characters(std::string_view text, std::size_t count);

// How many characters (code points) `text` holds, each invalid sequence counted as one U+FFFD.
[[nodiscard]] std::size_t utf8_character_count(std::string_view text);

void append_utf8(std::string& out, char32_t code_point);

// Unicode White_Space.
[[nodiscard]] bool is_unicode_whitespace(char32_t code_point);

// Embeddings, overrides and isolates (U+202A..U+202E, U+2066..U+2069): they reorder the text around them, so a
// name holding one can show as another ("\u202Egnp.exe" shows as "exe.png").
[[nodiscard]] bool is_bidi_control(char32_t code_point);
[[nodiscard]] bool has_bidi_control(std::string_view text);

// Alphabetic or numeric (Nd, Nl, No) in the Unicode sense.
[[nodiscard]] bool is_unicode_alphanumeric(char32_t code_point);

// Full Unicode lower-casing in the root locale ("İ" becomes "i̇", "ẞ" becomes "ß"); invalid sequences become U+FFFD.
[[nodiscard]] std::string unicode_lowercase(std::string_view text);

// Removes Unicode white space from both ends.
[[nodiscard]] std::string_view trim_unicode_whitespace(std::string_view text);

// Empty or only Unicode white space: trim_unicode_whitespace leaves nothing of it. An invalid sequence is text.
[[nodiscard]] bool is_blank(std::string_view text);

// C0 (U+0000..U+001F), DEL and C1 (U+0080..U+009F): characters that break a line, move the cursor or start a
// terminal escape instead of drawing.
[[nodiscard]] bool is_control_character(char32_t code_point);

// Whether a tab counts as a control character in has_control_character: a console line keeps its tabs.
enum class Tab { Control, Allowed };

// Whether `text` holds a control character, read by code point: C1 controls are caught in their two-byte UTF-8
// form, and an invalid sequence (read as U+FFFD) is not one.
[[nodiscard]] bool has_control_character(std::string_view text, Tab tab = Tab::Control);

} // namespace orvane::core
