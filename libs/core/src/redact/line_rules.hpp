// The rules of the masking over the tokens of one line: the walk and its keys (line_masker.cpp), a key's value by its
// form (key_forms.cpp), secrets that need no key (keyless_secrets.cpp), a value carried to the next line and mask_line
// (carried_values.cpp), quoted values kept whose close a mask may take (kept_values.cpp), a private key's block
// (private_key_blocks.cpp), the plainest keys' values read from their bytes (plain_pairs.cpp), cookies (cookies.cpp).
#pragma once

#include "key_table.hpp"
#include "line_masker.hpp"
#include "line_reader.hpp"
#include "mask_writer.hpp"

#include <orvane/core/ascii_case.hpp>
#include <orvane/core/redact.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvane::core::redact {

// What may stand after a value on a line of its own: white space and the marks that close what holds the value.
inline constexpr std::string_view blanks_and_closers = " \t\n\v\f\r,;]})";

struct LinePrefix;

class LineMasker {
public:
    // `words_masked`: the words after a value carried to this line were masked into one with it, as masking the
    // line again reads them, so they are no prose.
    // `carried_close`: where the value carried to this line closes, as carried_close_again() found it; npos when the
    // line tells.
    LineMasker(std::string_view line, std::string& out, std::size_t& bytes_read, bool words_masked,
               LookedUp const& looked_up, std::size_t carried_close = std::string_view::npos)
        : m_line(line), m_read(line, bytes_read), m_writer(line, out), m_out(out), m_out_start(out.size()),
          m_bytes_read(bytes_read), m_words_masked(words_masked), m_carried_close(carried_close),
          m_last_word(looked_up.word), m_last_key(looked_up.key)
    {
    }

    // Masks the line's tokens from `from` on (0 when the line before left a key open).
    void run(OpenKey& open, std::uint32_t from);

    // Where a value carried to this line starts that words follow, in the line as masked; npos when none does.
    [[nodiscard]] std::size_t carried_prose() const { return m_carried_prose; }

    // Where masking again closes a value carried to this line that was stretched past the close a key inside it
    // masked, when a mask the walk added later took the close it was stretched to: the next mark like it after the
    // masks. npos when none did.
    [[nodiscard]] std::size_t carried_close_again() const
    {
        return m_stretched_close_watched && m_writer.only_taken(stretched_close_slot)
            ? m_writer.again_at(stretched_close_slot)
            : std::string_view::npos;
    }

    // Whether the value `open` carries to this line is masked.
    [[nodiscard]] bool masks_carried_value(OpenKey const& open)
    {
        carried(open);
        return m_carried_masked;
    }

private:
    // How a key is written: its value right after the separator, the key quoted, JSON's `"key": "`.
    struct Shape {
        bool tight = false;
        bool quoted_key = false;
        bool json = false;
        std::uint32_t key_end = 0;
    };

    [[nodiscard]] bool is_value_at(std::uint32_t index);

    [[nodiscard]] std::optional<Key> key_of(std::uint32_t index);
    // Inlined: each word a rule reads asks it, most the word asked last, and a call costs more than that answer.
    [[nodiscard]] [[gnu::always_inline]] std::optional<Key> const& key_of_word(std::string_view word)
    {
        // A line of many keys names the same few again and again ("a&token=b&token=b…"): the last answer is kept.
        if (!token_bytes::same_bytes(word, m_last_word)) {
            m_last_word = word;
            m_last_key = key_named(word);
        }
        return m_last_key;
    }

    // Where the first word from `from` on that a rule may take starts and ends; the line's end when none.
    [[nodiscard]] std::pair<std::uint32_t, std::uint32_t> next_word_to_read(std::uint32_t from) const;

    // Whether keyless() finds a secret at the word from `word` to `end`, a word may_start_keyless takes: a JSON web
    // token's header before its '.', or an issuer's prefixed token.
    [[nodiscard]] bool starts_keyless(std::size_t word, std::size_t end) const;

    // Whether the word from `word` to `end` lies inside a value masked whole, where it can change nothing: passed
    // over, or not read as a key. A word found after '%' or '\\' is asked as the token an escape leaves of it.
    [[nodiscard]] bool changes_nothing_in_mask(std::uint32_t word, std::uint32_t end);
    // The same, out of the walk: for a short path that reads on as the walk would.
    [[nodiscard]] bool walk_passes_over(std::uint32_t word, std::uint32_t end);

    // Where the walk goes on to reach the word at `word`: the blank before its run, when the walk stands before that;
    // else where it stands.
    std::uint32_t walk_start(std::uint32_t walked_to, std::uint32_t word);

    // Whether a record named after a secret opens at `index` ("Ticket[", "AccessToken("): it masks itself.
    // Inline: asked of each key's value, most no word before a bracket, it costs more called than it does.
    [[nodiscard]] bool opens_secret_record(std::uint32_t index)
    {
        if (auto const& word = m_read.at(index); word.kind != Kind::Word || !m_read.is(word.end, Kind::Open))
            return false;
        auto const first = m_line[index];
        auto const key = first >= 'A' && first <= 'Z' ? key_of(index) : std::nullopt;
        return key && key->kind == KeyKind::Secret;
    }

    // The secret of `value` for the key at `name`: none without a letter or digit, or for null, true and false; kept
    // when the mask stands there already.
    [[nodiscard]] std::optional<Secret> secret_of(std::uint32_t name, Value const& value);

    std::uint32_t word_at(std::uint32_t index, std::uint32_t after);

    void add(std::optional<Secret> const& secret)
    {
        if (!secret)
            return;
        if (!secret->kept)
            m_growth += redaction_mask.size() - (secret->mask_end - secret->mask_begin);
        m_writer.add(*secret);
    }

    void key_at(std::uint32_t index, Key key);

    // Whether a key ending at `end` (or a word that is none) inside a masked value changes nothing there.
    [[nodiscard]] bool changes_nothing(std::optional<Key> const& key, std::uint32_t end);

    // The syntax a key stands in, told by `before`, the token before it: a query's parameter, a record's element.
    [[nodiscard]] ValueEnd syntax_before(std::uint32_t index, Token before);

    // The value at `at` of the key at `name` masked: a list within its brackets, an object's keys mask their own
    // values, a scheme's credentials, a JSON string written whole.
    void value_of_key(std::uint32_t name, std::uint32_t at, Key key, ValueEnd end, Shape shape);

    // The secret of the value at `at` written; what ends a key's value there (`end`, when `ends_key_values`) and a
    // value masked whole noted. Inline: the general rules and the short path each write one a key.
    void note_value(std::uint32_t at, ValueEnd end, bool ends_key_values, Secret const& secret)
    {
        if (!secret.kept) {
            m_last_value = at;
            m_last_end = ends_key_values ? end : ValueEnd {};
            // An element's text ends at '<', where a key's value inside it goes on ("<auth>x password=a<b c"): such
            // keys are read.
            auto const value_end = secret.value_end;
            auto const first = m_read.at(at).kind;
            if (first != Kind::Quote && first != Kind::Open && secret.mask_begin == secret.value_begin
                && secret.mask_end == value_end && secret.value_after == value_end
                && (value_end == m_line.size() || m_line[value_end] != '<')) {
                m_masked_from = secret.value_begin;
                m_masked_end = secret.value_end;
            }
        }
        m_writer.add(secret);
    }

    // The short path (plain_pairs.cpp) of the key at `index` ending at `key_end`, a plain '=' and a word that its
    // syntax plainly ends: the value masked as the general rules mask it, and the token the walk goes on after, past
    // the keys after it read the same way; no_token, with nothing done, for any other. Inline (line_masker.cpp) up to
    // its '=', which most keys in a log lack.
    std::uint32_t plain_pair(std::uint32_t index, std::uint32_t key_end, Key key);
    [[nodiscard]] bool opens_plain_pair(std::uint32_t key_end, Key key) const
    {
        return key.kind == KeyKind::Secret && key_end < m_line.size() && m_line[key_end] == '=';
    }
    std::uint32_t plain_pair_value(std::uint32_t index, std::uint32_t key_end, Key key);
    // `"key": "value"`, a string closed on its line that no backslash escapes in: masked as the general rules mask
    // it. The walk goes on after the key, where it reads the string's words; no_token, with nothing done, for any
    // other shape.
    std::uint32_t plain_json_value(std::uint32_t index, std::uint32_t key_end);
    // A key whose ':' only closing brackets follow before a blank or the line's end ("Unexpected token:} at"): no
    // value, as the general rules read it. The walk goes on after the key; no_token, with nothing done, for any other
    // shape.
    std::uint32_t closed_before_value(std::uint32_t index, std::uint32_t key_end);
    // A scheme before a '"', then a ',', a closing bracket or the line's end ("\"token_type\": \"Bearer\"}"): no
    // key, as the general rules read it. The walk goes on after it; no_token, with nothing done, for any other shape.
    std::uint32_t quoted_scheme_alone(std::uint32_t index, std::uint32_t key_end);
    // A scheme or an option, blanks and a plain word, which takes the plain word after it when it is a scheme
    // ("Bearer x", "--accessToken Bearer x"): masked as the general rules mask it, and so the schemes after it that
    // are each one's value ("Bearer Bearer x"). The walk goes on after the last key read; no_token, with nothing done,
    // for any other shape.
    std::uint32_t plain_scheme_value(std::uint32_t index, std::uint32_t key_end, Key key);
    // Past the plain word at `at` that a blank or the line's end ends, neither null, true nor false; no_token for none.
    // A scheme's credentials are the next scheme's value ("Bearer Bearer x"): the last answer is kept.
    [[nodiscard]] std::uint32_t plain_word_end(std::uint32_t at);
    // The same, or past words joined by dots ("eyJhbGciOi.x.y"); `first_word_end` set past the first word.
    [[nodiscard]] std::uint32_t plain_value_word_end(std::uint32_t at, std::uint32_t& first_word_end);
    // The plain value after the blanks at `at`: where it begins, past it (no_token for none) and past its first word.
    struct PlainValue {
        std::uint32_t begin = 0;
        std::uint32_t end = no_token;
        std::uint32_t first_word_end = no_token;
    };
    [[nodiscard]] PlainValue plain_value_after_blanks(std::uint32_t at);
    // A header, ':', blanks, a plain word and plain credentials after blanks ("Authorization: Bearer x"): masked as
    // the general rules mask it. The walk goes on after the key; no_token, with nothing done, for any other shape.
    std::uint32_t plain_header_value(std::uint32_t index, std::uint32_t key_end);
    struct PlainWord {
        std::uint32_t begin = no_token;
        std::uint32_t end = no_token;
    };
    // The word plain_word_end() read last: where it begins, its answer, and where its word bytes end, where a dot may
    // join the next word.
    struct ReadWord {
        std::uint32_t begin = no_token;
        std::uint32_t end = no_token;
        std::uint32_t word_end = no_token;
    };
    ReadWord m_plain_word;
    // The name after the mark that ended a plain value, as ends_plain_value read it: the next key the short path reads.
    PlainWord m_plain_name;
    // The plain value of such a key masked: where it ends, or its start when it is none; no_token, with nothing done,
    // when it is not plain. The syntax the key stands in is read before it, unless `known_end` tells it.
    std::uint32_t plain_value(std::uint32_t index, std::uint32_t key_end, Key key,
                              std::optional<ValueEnd> known_end = std::nullopt);

    // Whether a value of word bytes ends at `at`, in `end`'s syntax, by a blank, the line's end, or a plain mark that
    // a plain name follows.
    [[nodiscard]] bool ends_plain_value(std::uint32_t at, ValueEnd end);

    // Whether a field's name follows `at`, after any ASCII blanks: a word, then blanks and a ':' or '='.
    [[nodiscard]] bool field_name_follows(std::uint32_t at);

    std::optional<Secret> key_value(std::uint32_t name, std::uint32_t at, Key key, ValueEnd end, Shape shape);

    std::optional<Secret> list(std::uint32_t name, std::uint32_t open);

    // Whether the value at `at` of the option or scheme at `name` is the next element of a list: after its ',' or a
    // '[' before it ("[--accessToken, X, --version, 1]", "{Authorization=[Bearer X]}").
    [[nodiscard]] bool in_list(std::uint32_t name, std::uint32_t at);

    // The value of the "-key" or "session" at `name` is a credential's, not a keyboard's key ("hot-key: F3",
    // "key.keyboard.f5"), a count or an address, when it is a scheme, a user and a password, or longer than any key's
    // name and no address. One that holds a mask is none, and notes where it ends.
    [[nodiscard]] bool shaped_like_credential(std::uint32_t name, Value const& value);
    // Whether the JSON key at `name` writes its mask `: "***redacted***`: not inside a value judged no credential for
    // the mask it holds, which masked again would end at that blank and hold none.
    [[nodiscard]] bool writes_json_mask(std::uint32_t name) const { return name >= m_mask_holding_end; }

    // Moves the mask of a value a blank or the line's end ends that is a scheme onto the credentials after it
    // ("Bearer ***redacted***"); after an Authorization header, any value is masked with its credentials. False when
    // the credentials are on the next line, for which the key is left open.
    bool with_credentials(std::uint32_t name, Key key, ValueEnd end, Value const& value, Secret& secret);

    // "Token{value=x, n=1}", "AccessToken(x)": the first field, unless the record names what its fields hold
    // ("Ticket[type=player, level=31]"): then its "value" field is a key.
    void record(std::uint32_t name, std::uint32_t open);

    // `name="password" value="x"`, `<property name="accessToken">x</property>`: a key quoted as an attribute. Its
    // '=' inline, where it is asked: most quoted keys follow none.
    bool attribute_value(std::uint32_t index, std::uint32_t key_end, Key key)
    {
        return m_read.is_plain(m_read.before(index, 2), Kind::Separator, '=') && named_attribute(index, key_end, key);
    }
    // attribute_value past its '=': an attribute's name before it that names a key.
    bool named_attribute(std::uint32_t index, std::uint32_t key_end, Key key);

    // The `value="x"` attribute at `at`, or past one or two others (`type="string" value="x"`), masked as the value of
    // the key at `index`: whether one stands there.
    bool value_attribute(std::uint32_t index, std::uint32_t at, Key key);

    // `<setting value="x" name="password"/>`: the value attribute before the one that names its key.
    void value_before_its_key(std::uint32_t index);

    // A JSON web token (three base64url parts, the first "eyJ", the signature may be empty) or an issuer's token:
    // its last token; no_token when none starts at `index`.
    std::uint32_t keyless(std::uint32_t index, std::string_view word);

    // Whether the word at `index` starts an address: a scheme, then "://".
    [[nodiscard]] bool opens_address(std::uint32_t index);

    // "https://steve:x@host/": from the first ':' to the last '@' of the authority, and a user part that is a token
    // needing no key. Answers where the scan goes on.
    std::uint32_t address_password(std::uint32_t index);

    // `certain`: its syntax leaves no doubt that a value follows ("password=", "\"token\":", "--accessToken", a
    // header); a key word and ':' in prose ("Failed to refresh token:") does, when it is the first word of its message.
    void leave_open(std::uint32_t index, Key key, ValueEnd end, bool certain, char open_quote = '\0');

    // A quoted value, closed on its line, left as it is: a mask already, or no secret by its key's shape.
    struct KeptValue {
        std::uint32_t name;
        std::uint32_t close;
        Key key;
        ValueEnd end;
        bool certain;
        char quote;
        std::uint32_t begin; // Past its opening mark.
    };

    // Notes a kept value whose closing mark a mask may take, for reopen_kept_value at the line's end.
    void watch_kept_value(KeptValue const& value);
    // Keeps `value` in `slot` of m_kept_values, its close watched in the writer's slot of that number; or drops it,
    // and the watch with it.
    void keep_value(std::size_t slot, KeptValue const& value);
    void drop_kept_value(std::size_t slot);

    // A mask took the closing mark of a quoted value left as it is ("auth:'x token:y'z"): masking again reads that
    // value open to the line's end, so its key is left open now too, with a key left open after it.
    void reopen_kept_value(KeptValue const& kept);

    // Whether the word that ends `value` is an option ("x=--accessToken"), whose value follows the ',' after it.
    [[nodiscard]] bool ends_with_option(Value const& value);

    // `value`, a cookie's, cut before a pair's quoted value that is a mask alone and stands before its first letter
    // or digit: masking the line before read the value to a blank that mask took ("Cookie: a=-=' x'y" masked
    // "a=-='***redacted***'y").
    [[nodiscard]] Value cut_at_masked_pair(Value value);

    // The secret of the cookie named at `name`, its value read as `value`, and the listed header its mask leaves open.
    [[nodiscard]] std::optional<Secret> cookie_secret(std::uint32_t name, Value const& value);
    void note_listed_cookie_mask(Secret& secret);

    // A key left open notes its line's log prefix, for the value's line to repeat, and whether it is the first word
    // of its message (a key in prose, "Failed to refresh token:", leaves its value to the value's shape).
    void note_open_key_prefix();

    // Whether a key and its separator start at `index`: a line of its own key is not an earlier key's value.
    [[nodiscard]] bool starts_with_key(std::uint32_t index);

    // The value of a key the line before left open: after this line's own log prefix, its lone word, a quoted
    // value or a list. Answers where the scan for keys goes on.
    std::uint32_t carried(OpenKey const& open);

    // The value `open` carries to this line, read after this line's own log prefix; answers as carried() does.
    std::uint32_t carried_past_prefix(OpenKey const& open);

    // The value `open` carries to this line after its prefix, `prefix` read as its logger wrote it, which ends at
    // `start` (0 when it is none).
    std::uint32_t carried_after(OpenKey const& open, LinePrefix const& prefix, std::size_t start, bool certain);

    // Masks the value at `at` a key on the line before left open, by that key's rules: whether it did.
    bool carried_value(std::uint32_t at, Key key, ValueEnd end, bool certain);

    // A line that opens a private key's block ("-----BEGIN RSA PRIVATE KEY-----") leaves it open for the next; asked of
    // a line that ends with '-' or a blank.
    void open_private_key_block();

    // Whether this line is one of an open block's body: base64 to its end, after its log prefix or not; masked whole
    // and the block left open for the next line. An encrypted key's header, read as any line, and a blank line after
    // one (`after_headers`) leave it open. Any other line (its END line, or a key cut short) ends the block.
    bool private_key_line(bool after_headers);

    // Whether nothing but closing marks and white space follow `offset`: a value on a line of its own.
    [[nodiscard]] bool ends_its_line(std::size_t offset);

    std::string_view m_line;
    LineReader m_read;
    MaskWriter m_writer;
    std::string const& m_out; // Where the writer writes, and where this line starts there.
    std::size_t m_out_start;
    std::size_t& m_bytes_read;
    bool m_words_masked;
    std::size_t m_carried_prose = std::string_view::npos;
    // How much longer the masks add() took made the line, modulo the width of size_t: a carried value's secrets before
    // it (a prefix's password, the rest of a quoted value) move it in the line as masked.
    std::size_t m_growth = 0;
    bool m_carried_masked = false; // The value a key on the line before left open is masked.
    OpenKey m_open {};
    // Kept values watched: the first whose closing mark a mask took, else the last; one inside it, and one in that.
    // Last, one read after a value inside it whose close a mask took, while a mark like that close closes it again.
    std::array<std::optional<KeptValue>, 4> m_kept_values;
    static constexpr std::size_t after_taken = 3;
    // The writer's slot past the kept values' that watches the close a carried value was stretched to, when it does.
    static constexpr std::size_t stretched_close_slot = 4;
    bool m_stretched_close_watched = false;
    std::size_t m_carried_close;
    std::uint32_t m_open_at = no_token;
    std::uint32_t m_value_key_at = no_token; // The key whose value the next line holds: m_open_at's, or one inside it.
    std::uint32_t m_cookies_end = 0; // After a cookie header, every name=value pair up to here is a secret.
    bool m_cookie_header_masked = false; // That header lies under a mask: masked again, it is gone.
    // The last cookie's quoted value judged no secret: past its opening mark, and its close.
    std::pair<std::uint32_t, std::uint32_t> m_quoted_cookie { 1, 0 };
    std::uint32_t m_cut_listed_cookie = no_token; // The last listed cookie's value judged none, cut at an inner ']'.
    // The last mask that took a value's credentials, from and past its end: keys read inside it add theirs later.
    std::pair<std::size_t, std::size_t> m_credentials_mask { 1, 0 };
    bool m_secret_record = false; // After "Token[type=bearer, …", its "value" field is a key.
    std::uint32_t m_last_value = no_token; // Where the last secret's value starts, and what ends a key's there.
    ValueEnd m_last_end {};
    std::uint32_t m_mask_holding_end = 0; // Past the last value judged no credential for the mask it holds.
    std::size_t m_masked_from = 1; // The last value masked whole, unquoted.
    std::size_t m_masked_end = 0;
    std::string_view m_last_word; // The last word looked up in the key table, and its answer.
    std::optional<Key> m_last_key;
    struct OptionAsked {
        std::uint32_t end = no_token;
        bool option = false;
    };
    OptionAsked m_option_asked; // The last value's end ends_with_option was asked of, and its answer.
};

} // namespace orvane::core::redact
