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

// What is masked (x: the secret, each x becomes the mask; the rules, the issuers' prefixes and the log prefixes'
// layouts among them, are rows of src/redact/rules.hpp):
//
// key, in any letter case, '_' and '-' left out          | its value is masked
// -------------------------------------------------------|------------------------------------------------------------
// ending in token, password, secret, ticket, credential, | always: accessToken=x, client_secret: x, myaccessToken=x,
// deviceCode, apiKey, authKey, webhook…; holding         | secret_key_base = x
// secretKey or privateKey anywhere                       |
// such a plural (UserTokens)                             | only as a list: "UserTokens":[x]; access_tokens=2 is a count
// code, signature, sig                                   | only as a query's or form's parameter: ?code=x&lc=1033
// session, sessionId, auth, credentials, key, "-key"     | only when x is 16 bytes or more and no address, dotted name
//                                                        | (key.keyboard.f5) or record (ChunkPos[1, 2]); or a scheme's;
//                                                        | or a user and a password (steve:hunter2). hot-key: F3 stays
// Authorization                                          | scheme and credentials; a "Bearer" written so stays
// Bearer; a key as an option: --accessToken, --session   | the next word; an option's, the next element of a list
// Cookie, Set-Cookie                                     | every pair's value after it; Path=/, Max-Age=… stay
//
// where a key's value stands                             | example
// -------------------------------------------------------|------------------------------------------------------------
// after =, :, => or ->, in any escape, blanks around     | token = x, "token":"x" (written "token": "x"), token%3Dx
// after an option or a scheme                            | --accessToken x, ["--accessToken","x"], Bearer x
// an element's text, the "value" attribute of one        | <token>x</token>, <p name="token">x</p>,
// naming the key (either order, two attributes between)  | <e name="token" t="s" value="x"/>, <token value="x"/>
// a record's first field, a call's string                | Token{value=x, n=1}, AccessToken(x), setToken("x")
// after YAML's tag, which stays                          | password: !!str x
// the next line, after its log prefix and blank lines    | a key at a line's end or before "|" or ">-"
// the next word in prose, when it looks random           | access token 0f1e2d3c4b5a6978, API key (both letter cases)
// a quoted value after a key word in capitals (SQL's)    | WITH PASSWORD 'x'
// a login plugin's command, as a server's console repeats | Steve issued server command: /login x (/register x x),
// it, as chat shows it; a redis prompt's AUTH            | <Steve> /login x; 127.0.0.1:6379> AUTH user x
// a command's password option: attached, apart,          | sshpass -p 'x y', mysql -px, curl -sSfu me:x,
// clustered or quoted; SQL's                             | mcrcon -p x, IDENTIFIED BY 'x'
//
// a value ends                                           | at its closing quotation mark (""" at """), the bracket
//                                                        | that closes its list, a blank, or where the key's syntax
//                                                        | goes on: &name=, ;name=, ", name=", a record's bracket, '<'
//
// keyless, masked where it stands                        | a JSON web token (eyJ…), an issuer's prefixed token with a
//                                                        | random-looking body (ghp_, github_pat_, glpat-, xoxb-,
//                                                        | AIza, sk-, M.C5, M.R3_), https://user:x@host, the lines of a
//                                                        | private key's block ("-----BEGIN … PRIVATE KEY-----")
//
// kept                                                   | a value without a letter or digit; null, true, false; an
//                                                        | object; a value that is itself a key (its own value is
//                                                        | masked); a mask (masking a masked text again never shows
//                                                        | what the first pass hid, and on real text changes nothing)
//
// Line ends come back as line feeds (carriage returns before them dropped; a final line feed kept). Never fails.
// Pure; any thread.
[[nodiscard]] std::string redact_secrets(std::string_view text);

// The most times redact_secrets reads a byte of its text, counted where the scan and each value's search read one,
// not measured: loose, as no text tests or fuzzing found is read 20 times a byte.
inline constexpr std::size_t redaction_max_reads_per_byte = 266;

// redact_secrets, also adding to `bytes_read` how many bytes of `text` the masking read, a byte read twice counted
// twice: the measure of its linear time, which tests and fuzzing bound per byte whatever the text holds.
[[nodiscard]] std::string redact_secrets(std::string_view text, std::size_t& bytes_read);

// What a line leaves open for the next: a key whose value has not begun, a quoted value not yet closed, a private
// key's block. Opaque to callers.
struct OpenKey {
    std::uint8_t kind = 0;   // The waiting key's kind, plus one; 0 when none waits.
    bool certain = false;    // Its syntax leaves no doubt that a value follows ("token=", not prose's "token:").
    bool first_word = false; // An option's or a scheme's: the next word is its value, whatever follows it.
    std::uint8_t quote = 0;  // The spelling of a quoted value still open at the line's end, plus one.
    std::uint8_t block = 0;  // Inside a private key's block: 1 in its body, 2 after its headers.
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
