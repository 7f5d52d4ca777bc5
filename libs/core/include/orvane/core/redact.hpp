// Masks the secrets that game command lines, installer and game output, and log files carry (access tokens,
// session ids, device codes, bearer headers) before such text is shown, sent as an event, stored or handed on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::core {

// What every recognised secret value becomes.
inline constexpr std::string_view redaction_mask = "***redacted***";

// Masks line by line, in one pass over each line, the value of every secret key: any name ending in "token",
// "password", "secret", "ticket", "device_code"/"deviceCode", "api_key"/"apiKey" or, as a header's, "-key" (any
// letter case; a plural one only holding a list), "--session", the "Authorization" header (any letter case; its
// scheme and credentials), "Bearer" (that exact case) and, after a "Cookie" or "Set-Cookie" header, every
// name=value pair; and the password in an address's user part ("https://steve:x@host/"). Between a key and its
// value stands a short run of white space and separators, '=' or ':' each written plainly, percent-encoded ("%3D",
// also twice), as "\u003d" or as an HTML character reference ("&#61;", "&colon;"); or white space alone after an
// option ("--accessToken x", also quoted: "'--accessToken' 'x'") or "Bearer"; the next element of an argument list
// after an option; '>' after "<key". The key may be quoted, and the value may open with a quotation mark, each
// written plainly, escaped with backslashes, percent-encoded, as "\u0022" or as "&quot;" (the single one too).
// A quoted value runs to its closing mark (the line's end when none follows, or when other syntax or another escape
// comes before a "\u0022" or "&quot;" one). An unquoted one runs to white space or the line's end (a quotation mark
// followed by letters or digits is part of it), or ends where its key's syntax ends it when that comes first:
// '&' after a query's key ("?access_token=x&v=2"), ',', '}', ']' or ')' after a quoted key or one just after an
// opening bracket or a comma ("{token=x}, retries=3"), ';' between cookies, '<' in an element (which no white space
// ends). What follows the value stays. A list ("[\"x\"]") is masked within its brackets, and so is a record after
// a key ("Token{value=x}", "Token[value=x]"); in "Token(value=x, n=1)" the first field to its ',' or ')' (the line's
// end when other syntax comes first), and a method's frame in a stack trace ("Parser.nextToken(Parser.java:70)") is
// none. An object keeps its keys, which mask their own values. A value that is itself a key, or a scheme ("Bearer",
// any case after a key, or "XBL3.0") with its credentials, stays, and what follows it is masked, ending where the
// value would. A key whose value is missing at the line's end, or a scheme whose credentials are, masks the first
// value of the next line that has one. A value without a letter or digit ("token: }"), or null, true or false, is
// left. A JSON string value becomes `: "***redacted***"`; masks that touch become one. Line ends come back as plain
// line feeds; a final line feed is kept. Every byte is read a bounded number of times. Never fails. Pure; any
// thread.
[[nodiscard]] std::string redact_secrets(std::string_view text);

// The most times redact_secrets reads a byte of its text, whatever the text holds. A byte is read by the scan for
// names, by the forms around the keys next to it, and by at most one search of each kind (white space, each
// quotation mark and each escape of one, brackets, syntax that ends a value, a letter or digit, an address's user
// part) in each of the two orders searches are asked in: along the keys, and ahead of them for a header's
// credentials, a search that reaches one asked ahead stopping there. Nothing proves the sum stays below this bound:
// a search over lines crafted to start every kind of search again and again found at most 13.3 reads a byte (the
// fuzz target stops past the bound), and a game's log takes under 3.
inline constexpr std::size_t redaction_max_reads_per_byte = 16;

// redact_secrets, also adding to `bytes_read` how many bytes of `text` the masking read, a byte read twice counted
// twice: the measure of its linear time, which tests and fuzzing bound per byte whatever the text holds.
[[nodiscard]] std::string redact_secrets(std::string_view text, std::size_t& bytes_read);

enum class KeyKind : unsigned char;        // Defined with the masking.
enum class ValueEnd : unsigned char;       // Defined with the masking.
enum class LinePrefixKind : unsigned char; // Defined with the masking.

// A key at the end of a line whose value has not begun, or whose quoted value is still open there, which the
// masking keeps for the next line.
struct OpenKey {
    KeyKind kind;
    ValueEnd value_end;         // The syntax that ends the value, as on the key's line.
    LinePrefixKind prefix_kind; // The log prefix of the key's line, which the value's line repeats.
    std::uint32_t prefix_label;
    char open_quote;   // The quotation mark of a value still open at the line's end; '\0' for none.
    char inner_quote;  // Another one opened inside it.
    bool key_in_quote; // A key at the line's end inside that value, whose value the next line may hold too.
};

// Masks a text that arrives one line at a time (a process's output) as redact_secrets masks it whole: a key whose
// value is missing at the end of one line masks the first value of a later line. One per stream, so that a key
// printed on standard output never reaches into standard error. Not for two threads at once.
class StreamRedactor {
public:
    // `line` (without its line feed) masked. Never fails.
    [[nodiscard]] std::string redact_line(std::string_view line);

private:
    std::optional<OpenKey> m_open_key;
};

} // namespace orvane::core
