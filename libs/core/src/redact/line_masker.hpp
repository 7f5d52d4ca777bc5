// The one scanner: reads a line once, left to right, finds each key by the rules' table and masks its value as the
// key's syntax says; keyless tokens where they stand. What a key at the line's end leaves open goes to the next line.
#pragma once

#include "rules.hpp"

#include <orvane/core/redact.hpp>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::core::redact {

// A change to a line: its bytes from `begin` to `end` written as `text`.
struct Edit {
    std::size_t begin, end;
    std::string_view text;
};

// Masks `line` (without its line feed) onto `out`; `open` is what the line before left open, and becomes what this
// one leaves. Returns the bytes read. `edits`: room the lines of a text share, so that few allocate.
std::size_t mask_line(std::string_view line, OpenKey& open, std::string& out, std::vector<Edit>& edits);

// How a key was written, which tells where its value ends.
struct Syntax {
    std::size_t key_end = 0;  // Past the key's name, before its closing quotation mark.
    bool equals = false;      // Its separator is '=' (a form's or query's parameter takes only that).
    bool json = false;        // "key": "value", written back with one blank after the ':'.
    bool quoted_key = false;  // A quoted key's pairs are separated by ',' alone, as JSON's and a record's are.
    bool first_word = false;  // An option's or a scheme's: the next word, whatever follows it.
    bool list_element = false; // An option inside an argument list: the element ends at ',' or ']'.
    bool scheme = false;      // A scheme's credentials: a challenge's parameters (realm="x") are none.
};

// A line may read each byte this many times, and this many reads besides, before its rest is hidden: four times the
// dearest real and crafted lines (4 a byte; a short one 210 reads). No rule, present or to come, then costs more.
constexpr std::size_t line_reads_per_byte = 16, line_reads_besides = 256;

class LineMasker {
public:
    LineMasker(std::string_view line, std::vector<Edit>& edits) : m_line(line), m_edits(edits) {}

    // Reads the line from `at` to `end` (a word that starts before it, to the word's end).
    void scan(std::size_t at, std::size_t end = npos);
    // The value a key on an earlier line left to this one, after this line's log prefix: where reading goes on.
    [[nodiscard]] std::size_t carried_value(OpenKey const& open);
    // The rest of a quoted value left open on the line before: where reading goes on.
    [[nodiscard]] std::size_t open_quote_rest(std::uint8_t quote);
    // A line inside a private key's block: where reading goes on (the line's end when its body was masked).
    [[nodiscard]] std::size_t private_key_line(std::uint8_t block);
    void write(std::string& out);
    // The line's log prefix's length, looked up once a line.
    std::size_t prefix_end()
    {
        return m_prefix_end != npos ? m_prefix_end : (m_prefix_end = log_prefix_length(m_line));
    }
    [[nodiscard]] OpenKey const& left_open() const { return m_open; }
    [[nodiscard]] std::size_t reads() const { return m_reads; } // The line's bytes read, twice if read twice.

private:
    std::size_t word(std::size_t begin, std::size_t end, bool key_like);
    std::size_t key_syntax(std::size_t begin, std::size_t end, Key key);
    std::size_t option_value(std::size_t at, Key key);
    std::size_t next_word(std::size_t at, Key key, Syntax syntax);
    std::size_t prose_value(std::size_t at, Key key, std::string_view name);
    std::size_t address(std::size_t at);
    std::size_t attribute_named_key(std::size_t end);
    void search_tag(Key key);
    std::size_t password_arguments(std::size_t at);
    std::size_t password_option(std::size_t begin, std::size_t at);
    // header_value.cpp: a header's value from its scheme at `at`; the context open at `at`, read on from the last.
    std::size_t header_value(std::size_t at);
    Spelled context_at(std::size_t at);
    // Where the bracket `opening` open before `at` closes, passing quoted runs; the line's end if nowhere.
    std::size_t bracket_close(std::size_t at, char opening);
    // `end` moved back over the closes of the contexts open at `begin`, innermost first, and a wire log's "[\r][\n]".
    std::size_t trimmed_end(std::size_t begin, std::size_t end);

    // value_extent.cpp: where each form of value ends, and whether it is a secret.
    std::size_t value(std::size_t at, Key key, Syntax syntax);
    std::size_t quoted(std::size_t at, Spelled quote, Key key, Syntax syntax);
    // Where the quotation `quote` opened closes from `at` (a plain one's '\\' escapes), the line's end if nowhere.
    std::size_t quote_close(std::size_t at, Spelled quote);
    std::size_t cookies(std::size_t at);
    std::size_t record_head(std::size_t at, Key key);
    std::size_t element_text(std::size_t at, Key key);
    std::size_t bare_end(std::size_t at, Syntax syntax, bool rest_of_word);
    std::size_t record_field_end(std::size_t at, char close);
    [[nodiscard]] bool leads_to_key(std::size_t at, Spelled quote, bool options_only);
    [[nodiscard]] bool names_pair(std::size_t at);
    [[nodiscard]] bool is_secret(std::size_t begin, std::size_t end, Key key, Syntax syntax, std::size_t after);
    [[nodiscard]] bool holds_alphanumeric(std::size_t begin, std::size_t end);
    // Masks a secret value; where reading goes on: after it, or at a short value's start, for the keys inside.
    std::size_t settle(std::size_t begin, std::size_t end, std::size_t after, bool secret);

    // Where the run of bytes `is_member` takes from `at` ends, its bytes counted as read.
    template <class Member>
    std::size_t read_run(std::size_t at, Member is_member)
    {
        auto const end = run_end(m_line, at, is_member);
        m_reads += end - at;
        return end;
    }
    std::size_t skip_blanks(std::size_t at) { return read_run(at, is_blank); }
    // Where `what` (or, not `whole`, one of its bytes) first stands from `at` before `end`, `end` if nowhere. Every
    // search of the line goes through here, its bytes counted as read, so one that runs past its rule shows.
    std::size_t find_first(std::size_t at, std::size_t end, std::string_view what, bool whole = false);
    // Notes a quotation mark escaped or encoded that the scan passes: open until one spelled alike passes.
    void pass_quote(Spelled quote);
    void mask(std::size_t begin, std::size_t end);
    // Leaves `key` open to the next line: the line's end, where reading stops.
    std::size_t carry(Key key, bool certain, bool first_word);

    std::string_view m_line;
    std::vector<Edit>& m_edits;
    std::size_t m_quote_in_value = npos; // The last bare value's first escaped quotation mark.
    // Where the element's tag the scan is in starts, and the tag searched last.
    std::size_t m_tag = npos, m_tag_searched = npos;
    std::size_t m_prefix_end = npos;
    // The quotation mark read last, and where it ends: it opens a key's name that starts there.
    struct { std::size_t end = npos; Spelled spelled; } m_quote;
    // The key a value turned out to be, where it stands: the scan reads it next, and need not look it up again.
    struct { std::size_t at = npos; Key key {}; } m_key_read;
    std::size_t m_reads = 0;
    OpenKey m_open;
    char m_context = '\0'; // The last pair's mark before a key ('&' a query's, ',' a record's, ';' a list's).
    Spelled m_spelled_quote;         // A quotation mark escaped or encoded that the scan passed open ("href=&quot;").
    bool m_value_field = false; // A record named by a key holds its secret in a field named "value" ("tokenValue").
    bool m_command = false; // The scan reads a password command's words for its option.
    std::size_t m_scanned = 0; // Where the last scan stopped.
    std::size_t m_path_end = 0; // Where the addresses' paths read so far end.
    std::array<Spelled, 16> m_openings {}; // The quotation marks and brackets open where context_at stopped.
    std::size_t m_opening_count = 0, m_openings_read = 0;
    // By a record's close ('}', ')', ']'): the stretch its last field's search read (none yet: a field is past 0).
    std::array<std::pair<std::size_t, std::size_t>, 3> m_field_ends {};
    struct { std::size_t begin = 0, end = 0; char context = '\0'; } m_run; // A bare value's run bare_end read.
};

} // namespace orvane::core::redact
