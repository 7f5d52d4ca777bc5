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
// "password", "secret", "ticket", "device_code"/"deviceCode", "api_key"/"api-key"/"apiKey" (any letter case; a
// plural one only holding a list), any other "-key" when its value is shaped like a credential (a scheme with its
// credentials, or 16 bytes or more not starting "key.": "hot-key: F3" is a key of the keyboard), "--session", the
// "Authorization" header (any letter case; its scheme and credentials), "Bearer" (that exact case) and, after a
// "Cookie" or "Set-Cookie" header, every name=value pair; the password in an address's user part
// ("https://steve:x@host/"); the "value" attribute after a quoted key attribute ("<entry key=\"clientToken\"
// value=\"x\"/>"); and, with no key, a JSON web token (three base64url parts, the first "eyJ") and a token behind
// its issuer's published prefix ("ghp_", "github_pat_", "glpat-", "xoxb-", "AIza", "sk-" and a few more). Between a
// key and its value stands a short run of white space and separators, '=' or ':' each written plainly,
// percent-encoded ("%3D", also twice), as "\u003d" or as an HTML character reference ("&#61;", "&colon;"); or white
// space alone after an option ("--accessToken x", also quoted: "'--accessToken' 'x'") or "Bearer"; the next element
// of an argument list after an option; '>' after "<key". The key may be quoted, and the value may open with a
// quotation mark, each written plainly, escaped with backslashes, percent-encoded, as "\u0022" or as "&quot;" (the
// single one too). A quoted value runs to its closing mark (the line's end when none follows, or when other syntax
// or another escape comes before a "\u0022" or "&quot;" one). An unquoted one runs to white space or the line's end
// (a quotation mark followed by letters or digits is part of it), or ends where its key's syntax ends it when that
// comes first: '&' after a query's key ("?access_token=x&v=2"), ';' between cookies, '<' in an element (which no
// white space ends); after a quoted key or one just after an opening bracket or a comma, a ',' before the next
// field's name and its '=' or ':' (or JSON's quoted name), or a closing bracket (the one of the key's record when
// the key follows its opening one) before the line's end, white space, ',', ';' or another closing bracket
// ("{password=a,b}c, user=steve}" masks "a,b}c"). What follows the value stays. A list ("[\"x\"]") is masked within
// its brackets, and so is a record after a key ("Token{value=x}", "Token[value=x]"); in "Token(value=x, n=1)" the
// first field, ending as above (the line's end when nothing ends it); a record whose first field names what it
// holds and a second follows ("Ticket[type=player, level=31]") is no secret, but its "value" field is; a method's
// frame in a stack trace ("Parser.nextToken(Parser.java:70)") is none. An object keeps its keys, which mask their
// own values. A value that is itself a key (the whole value), a record named after a secret ("ticket: Ticket[…]"),
// or a scheme ("Bearer", any case after a key, or "XBL3.0") with its credentials, stays, and what follows it is
// masked, ending where the value would. A key whose value is missing at the line's end, or a scheme whose
// credentials are, masks the value of the next line that has one: after that line's own log prefix ("[12:00:00]
// [main/INFO]: ", "2026-12-15 12:00:00 DEBUG ", or the first word of the key's line, as "arg: "), which stays, its
// lone word, a quoted value or a list; several words are prose and stay. A quoted value still open at the line's
// end goes on to its closing mark on the next line. A value without a letter or digit ("token: }"), or null, true
// or false, is left. A value masked already, the mask followed by what ends a value, stays as it is, and a mask
// keeps the closing mark of the value it took: masking a masked text changes nothing. A JSON string value becomes
// `: "***redacted***"`; masks that touch become one. Line ends come back as plain line feeds (every carriage
// return before one dropped); a final line feed is kept. Every byte is read a bounded number of times. Never fails.
// Pure; any thread.
[[nodiscard]] std::string redact_secrets(std::string_view text);

// The most times redact_secrets reads a byte of its text, whatever the text holds. A byte is read by the scan for
// names, by the forms around the keys next to it, by at most one search of each kind (white space, each quotation
// mark and each escape of one, brackets, syntax that ends a value, a record's next field, a letter or digit, an
// address's user part) in each of the two orders searches are asked in: along the keys, and ahead of them for a
// header's credentials, a search that reaches one asked ahead stopping there; and on a line after a key left open,
// by its log prefix, its closing quotation marks, and, when masks make its words one, a second masking of the line.
// Nothing proves the sum stays below this bound: a search over short lines crafted to start every kind of search
// again and again found at most 14 reads a byte, long lines of one repeated unit at most 5 (the fuzz target stops
// past the bound), and a game's log takes under 3.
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
// value is missing at the end of one line masks the value of a later line. One per stream, so that a key
// printed on standard output never reaches into standard error. Not for two threads at once.
class StreamRedactor {
public:
    // `line` (without its line feed) masked. Never fails.
    [[nodiscard]] std::string redact_line(std::string_view line);

private:
    std::optional<OpenKey> m_open_key;
};

} // namespace orvane::core
