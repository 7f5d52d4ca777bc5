// Masks the secrets that game command lines, installer and game output, and log files carry (access tokens,
// session ids, device codes, bearer headers) before such text is shown, sent as an event, stored or handed on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::core {

// What every recognised secret value becomes.
inline constexpr std::string_view redaction_mask = "***redacted***";

// A line's tokens are cut where the rules ask for them; the key table (src/redact/key_table.cpp) says which words
// are keys, which schemes, attribute names and issuers' prefixes there are.
//
// | form                                              | masked                                                |
// |---------------------------------------------------|-------------------------------------------------------|
// | key, then `=`, `:` (any escape), `=>` or `->`,    | the value: quoted to its closing mark (three marks    |
// | e.g. `token=x`                                    | to their closing three), a list within its brackets,  |
// |                                                   | else to a blank or where the key's syntax goes on     |
// |                                                   | (`&name=`, `;name=`, `;` after a cookie header,       |
// |                                                   | `, name=` or a record's bracket, `<` of an element)   |
// | `?code=x&` (a query's or a form's parameter)      | the value                                             |
// | JSON `"key": "x"`                                 | written `"key": "***redacted***"`                     |
// | option `--accessToken x`, `--session x`, `Bearer x`| the next word; an argument list's element             |
// | `Authorization: Basic x`, `Bearer x` after a key  | scheme and credentials; a `Bearer` scheme stays       |
// | `!!str x` (YAML's tag) after a key                | x; the tag stays                                      |
// | `Cookie:`/`Set-Cookie:` then `a=x; b=y`           | every pair's value (`Cookie=[a=x]`: the list's)       |
// | `<key>x</key>`, `<p name="key">x</p>`,            | the element's text, the `value` attribute             |
// | `name="key" value="x"` in either order, one or    |                                                       |
// | two attributes between, `<key value="x"/>`        |                                                       |
// | `Token{value=x, n=1}`, `AccessToken(x)`,          | the record's first field, the call's string           |
// | `setToken("x")`                                   |                                                       |
// | `https://user:x@host`                             | the password                                          |
// | a JSON web token, an issuer's prefixed token      | the token, when it is one random-looking run          |
// | `key: x`, `-key: x` (a keyboard's key as often),  | x when it is 16 bytes or more and no address (after   |
// | `session`, `sessionId`, `auth`, `credentials` (a  | a `key`, no game's name: `minecraft:stone`), a        |
// | count too)                                        | scheme's, or a user and a password (`steve:pass`)     |
// | key at a line's end, or before a YAML block's     | the next line's lone word after that line's own log   |
// | indicator (`password: >-`)                        | prefix; after a key in prose, only a random-looking   |
// |                                                   | one; after an option, the next word whatever follows  |
//
// Kept: prose (a value without a letter or digit, null, true, false), a value that is itself a key, a masked value
// (masking a masked text changes nothing), what follows a value. Line ends come back as line feeds (carriage
// returns before them dropped; a final line feed kept). Never fails. Pure; any thread.
[[nodiscard]] std::string redact_secrets(std::string_view text);

// The most times redact_secrets reads a byte of its text, counted from what reads one (src/redact/line_reader.hpp
// sums it), not measured: loose, as no text tests or fuzzing found is read 20 times a byte.
inline constexpr std::size_t redaction_max_reads_per_byte = 266;

// redact_secrets, also adding to `bytes_read` how many bytes of `text` the masking read, a byte read twice counted
// twice: the measure of its linear time, which tests and fuzzing bound per byte whatever the text holds.
[[nodiscard]] std::string redact_secrets(std::string_view text, std::size_t& bytes_read);

// A key at the end of a line whose value has not begun, or whose quoted value is still open there: kept for the
// next line. Opaque to callers.
struct OpenKey {
    // A key as kept: its kind, the syntax that ends its value with that syntax's closing bracket, and whether it is
    // an option (the next word is its value, whatever follows it).
    struct Held {
        std::uint8_t kind = 0;
        std::uint8_t syntax = 0;
        char closing = '\0';
        bool option = false;
    };
    std::uint32_t prefix_label = 0; // The key line's log prefix, which the value's line repeats.
    Held key;
    char open_quote = '\0'; // The quotation mark of a value still open at the line's end.
    char inner_quote = '\0'; // One a key inside that value opened; the next line's mask goes to the later close.
    std::uint8_t prefix_kind = 0;
    // A mask starts the key line, where its prefix may have stood: masked again, that line's label is gone.
    bool prefix_masked = false;
    bool open = false;
    bool certain = false; // Its syntax leaves no doubt that a value follows (not a key word in prose).
    // A key inside the open value wants the next line's value as well, read by its own kind and syntax.
    bool value_too = false;
    Held value;
    // A private key's block is open ("-----BEGIN RSA PRIVATE KEY-----"): the next line, base64, is masked whole; any
    // other is read as the key above, if any, says.
    bool block = false;
    // The line before was a header of an encrypted key's block ("Proc-Type: 4,ENCRYPTED"): a blank line may follow.
    bool block_headers = false;
};

// Masks a text that arrives one line at a time (a process's output) as redact_secrets masks it whole: a key whose
// value is missing at the end of one line masks the value of a later line. One per stream, so that a key
// printed on standard output never reaches into standard error. Not for two threads at once.
class StreamRedactor {
public:
    // `line` (without its line feed) masked. Never fails.
    [[nodiscard]] std::string redact_line(std::string_view line);

private:
    OpenKey m_open_key;
};

} // namespace orvane::core
