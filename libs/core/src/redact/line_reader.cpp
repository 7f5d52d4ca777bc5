#include "line_reader.hpp"

#include "run_bytes.hpp"

#include <orvane/core/redact.hpp>

#include <algorithm>

namespace orvane::core::redact {

namespace {

constexpr auto syntax_steps = steps("}]);,<", escapes);
constexpr auto record_steps = steps("", "}]),");

// Whether `byte` may stand after a mask that took a whole value: what ended the value, or what ended one inside it.
bool may_follow_mask(char byte)
{
    constexpr std::string_view enders = "\"'\\%&;,<}])@";
    return token_bytes::is_ascii_blank(byte) || static_cast<unsigned char>(byte) >= 0x80
        || enders.find(byte) != std::string_view::npos;
}

} // namespace

LineReader::LineReader(std::string_view line, std::size_t& bytes_read)
    : m_line(line), m_size(static_cast<std::uint32_t>(line.size())), m_bytes_read(bytes_read)
{
    // Only offsets on the line, its end and no_token are asked: a short line's slots past its end are never read.
    std::fill_n(m_cut_at.begin(), std::min<std::size_t>(line.size() + 1, m_cut_at.size()), no_token);
    m_walked.fill(no_token);
    // What no_token's slot answers: the line's end.
    m_cut_at[no_token % m_cut.size()] = no_token;
    m_cut[no_token % m_cut.size()] = make_token(m_size, m_size, Kind::End);
}

Token const& LineReader::tokenized(std::uint32_t token)
{
    for (std::size_t index = 0; index < std::min(m_long_next, m_long.size()); ++index) {
        if (m_long[index].begin == token)
            return m_long[index];
    }
    auto const found = token_at(m_line, token, m_bytes_read);
    if (found.end - found.begin > longest_short)
        return m_long[m_long_next++ % m_long.size()] = found;
    return keep(found);
}

// Answers from a remembered reach when one covers `from`; else reads on, and stops at the start of a reach ahead,
// whose answer is then this one's too. So each of the places that ask in turn reads a byte once.
template <class Scan>
std::uint32_t LineReader::search(Reaches& reaches, std::uint32_t from, Scan scan)
{
    auto limit = m_size;
    for (auto const& reach : reaches) {
        if (reach.from <= from && from <= reach.found)
            return reach.found;
        if (reach.from > from && reach.from <= reach.found)
            limit = std::min(limit, reach.from);
    }
    auto const found = scan(from, limit);
    if (found == limit && limit < m_size) {
        for (auto& reach : reaches) {
            if (reach.from == limit && reach.from <= reach.found) {
                reach.from = from;
                return reach.found;
            }
        }
    }
    auto& first = reaches[0].found <= reaches[1].found ? reaches[0] : reaches[1];
    first = { from, std::min(found, m_size) };
    return first.found;
}

template <class Asked>
std::uint32_t LineReader::scan(std::uint32_t from, std::uint32_t limit, Steps const& steps, Asked asked)
{
    auto at_byte = from;
    while (at_byte < limit) {
        auto const step = steps[static_cast<unsigned char>(m_line[at_byte])];
        if (step == Step::Pass) {
            ++at_byte;
            continue;
        }
        if (step == Step::Found)
            break;
        auto const token = at(at_byte);
        if (asked(token))
            break;
        at_byte = token.end;
    }
    m_bytes_read += at_byte - from;
    return at_byte;
}

std::uint32_t LineReader::searched_alnum(std::uint32_t begin)
{
    return search(m_alnum, begin, [&](std::uint32_t from, std::uint32_t limit) {
        auto const alnum = [&](std::uint32_t at) {
            return scan(at, limit, alnum_steps, [](Token const& token) { return token.alnum; });
        };
        // A mask's letters are no value's: a value whose only letters are a mask's is prose, as before that mask.
        constexpr std::uint32_t first_letter = 3; // Of "***redacted***".
        auto found = alnum(from);
        while (found < limit && found >= from + first_letter && masked_at(found - first_letter))
            found = alnum(std::min<std::uint32_t>(found - first_letter + redaction_mask.size(), limit));
        return found;
    });
}

bool LineReader::masked_at(std::size_t offset)
{
    auto const mask_end = offset + redaction_mask.size();
    if (m_line.substr(offset, redaction_mask.size()) != redaction_mask
        || (mask_end < m_line.size() && !may_follow_mask(m_line[mask_end])))
        return false;
    m_bytes_read += redaction_mask.size();
    return true;
}

bool LineReader::holds(Sought sought, std::uint32_t begin, std::uint32_t end)
{
    auto const text = sought == Sought::Mask ? redaction_mask : std::string_view("&");
    auto& reaches = m_sought[static_cast<std::size_t>(sought)];
    auto const found = search(reaches, begin, [&](std::uint32_t from, std::uint32_t limit) {
        // A text that starts before `limit` is read to its end.
        auto const bytes = m_line.substr(from, limit - from + text.size() - 1);
        auto const at_byte = std::min(bytes.find(text), bytes.size());
        m_bytes_read += std::min(at_byte + text.size(), bytes.size());
        return std::min(from + static_cast<std::uint32_t>(at_byte), limit);
    });
    return found + text.size() <= end;
}

std::uint32_t LineReader::closing_quote(std::uint32_t quote)
{
    auto const mark = at(quote);
    auto const slot
        = static_cast<std::size_t>(mark.form) * 2 + (mark.form != Form::Percent && mark.byte == '"' ? 1 : 0);
    if (!m_quotes)
        m_quotes.emplace(std::array<Reach, 10> {}); // From a value: clang finds the array no default constructor here.
    auto& reach = (*m_quotes)[slot];
    auto const from = mark.end;
    if (reach.from <= from && from <= reach.found)
        return reach.found < m_size ? reach.found : no_token;
    // Only a byte that starts a mark written this way is cut: a plain or backslashed one's own byte, the '%', '\\'
    // or '&' of an escape.
    auto const sought = mark.form == Form::Plain || mark.form == Form::Backslashed ? mark.byte
        : mark.form == Form::Percent                                             ? '%'
        : mark.form == Form::Unicode                                             ? '\\'
                                                                                 : '&';
    // An empty string closes right where it opens ("\"\"", "&quot;&quot;"): that byte is asked before any search.
    auto const next_sought = [&](std::size_t at) {
        return at < m_size && m_line[at] == sought ? at : m_line.find(sought, at);
    };
    auto found = std::uint32_t { m_size };
    for (auto at_byte = next_sought(from); at_byte != std::string_view::npos;
         at_byte = m_line.find(sought, at_byte + 1)) {
        auto begin = at_byte;
        if (mark.form == Form::Plain || mark.form == Form::Backslashed) {
            while (begin > from && m_line[begin - 1] == '\\')
                --begin;
            if (((at_byte - begin) % 2 == 1) != (mark.form == Form::Backslashed))
                continue;
        } else if (mark.form == Form::Unicode) {
            while (at_byte + 1 < m_size && m_line[at_byte + 1] == '\\')
                ++at_byte; // An escape starts at a run's last backslash.
            begin = at_byte;
        }
        auto const token = at(static_cast<std::uint32_t>(begin));
        if (token.kind == Kind::Quote && token.form == mark.form
            && (mark.form == Form::Percent || token.byte == mark.byte)) {
            found = static_cast<std::uint32_t>(begin);
            break;
        }
    }
    m_bytes_read += found - from;
    reach = { from, found };
    return found < m_size ? found : no_token;
}

bool LineReader::masked_in_place(Token const& word)
{
    auto const text = m_line.substr(word.begin, word.end - word.begin);
    m_bytes_read += text.size();
    return prefixed_token_length(text, m_bytes_read) > 0 && !key_named(text);
}

bool LineReader::field_follows(std::uint32_t token)
{
    auto at_token = skip_blank(token);
    bool const quoted = is_plain(at_token, Kind::Quote, '"');
    if (quoted)
        at_token = next(at_token);
    at_token = name_end(at_token); // no_token, the End token, when none: no separator follows.
    if (quoted) {
        if (!is_plain(at_token, Kind::Quote, '"'))
            return false;
        at_token = next(at_token);
    }
    auto const& separator = at(skip_blank(at_token));
    return plain(separator, Kind::Separator, ':') || (!quoted && plain(separator, Kind::Separator, '='));
}

bool LineReader::record_goes_on(std::uint32_t token)
{
    return token >= m_size || is(token, Kind::Blank) || is(token, Kind::Close) || is(token, Kind::Mark, ',')
        || is(token, Kind::Mark, ';');
}

std::uint32_t LineReader::marked_end(std::uint32_t begin, ValueEnd end, std::uint32_t limit)
{
    if (end.syntax == Syntax::Record || end.syntax == Syntax::Field) {
        auto const mark = search(m_record, begin, [&](std::uint32_t from, std::uint32_t upto) {
            return scan(from, upto, record_steps, [&](Token const& found) {
                return found.kind == Kind::Close ? record_goes_on(found.end) : field_follows(found.end);
            });
        });
        auto const byte = mark < m_size ? at(mark).byte : '\0';
        return mark < limit && (byte == ',' || end.closing == '\0' || byte == end.closing) ? mark : limit;
    }
    // Only the first mark of syntax is looked at, so that each value asks one search.
    auto const mark = search(m_syntax, begin, [&](std::uint32_t from, std::uint32_t upto) {
        return scan(from, upto, syntax_steps, [](Token const& found) {
            return found.kind == Kind::Mark && found.byte == '&';
        });
    });
    if (mark >= limit)
        return limit;
    auto const byte = at(mark).byte;
    // A percent-encoded '&' after a plain separator is the value's own ("token=a%26b"): the value runs on.
    bool const ampersand = byte == '&' && (at(mark).form != Form::Percent || end.encoded);
    switch (end.syntax) {
    case Syntax::Cookie: // Nor a ',' before a blank, a record's or a merged header's: no cookie's value holds one.
        return byte == ';' || (byte == ',' && is(at(mark).end, Kind::Blank))
                || (end.closing != '\0' && byte == end.closing) ? mark : limit;
    case Syntax::Query:
        return ampersand ? mark : limit;
    case Syntax::Element:
        return byte == '<' ? mark : limit;
    default: {
        // "x&expires=3600": another pair follows, in any encoding of its marks; or a field after ';', as a connection
        // string or a list of settings writes them ("Password=x;Database=mc").
        auto const name = at(mark).end;
        if (byte == ';')
            return end.syntax != Syntax::Credentials && field_follows(name) ? mark : limit;
        return ampersand && is(name_end(name), Kind::Separator, '=') ? mark : limit;
    }
    }
}

LineReader::Run LineReader::read_run(std::uint32_t token)
{
    auto& run = m_runs[m_order];
    run = { token, token, no_token, no_token };
    auto at_byte = token;
    auto const note_quote = [&run](std::uint32_t quote) {
        if (run.cut == no_token && run.last_alnum != no_token)
            run.cut = quote;
    };
    auto const kind_at = [this](std::uint32_t at) { return run_bytes[static_cast<unsigned char>(m_line[at])]; };
    while (at_byte < m_size) {
        // Letters, digits and marks pass in one go; the last letter or digit among them is looked for from their end.
        auto const passed = at_byte;
        at_byte = static_cast<std::uint32_t>(passed_in_run(m_line, at_byte));
        for (auto back = at_byte; back > passed; --back) {
            if (kind_at(back - 1) == RunByte::Alnum) {
                run.last_alnum = back - 1;
                run.cut = no_token;
                break;
            }
        }
        if (at_byte >= m_size || kind_at(at_byte) == RunByte::Blank)
            break;
        if (kind_at(at_byte) == RunByte::Quote) {
            note_quote(at_byte++);
            continue;
        }
        auto const& found = at(at_byte);
        if (found.kind == Kind::Blank)
            break; // Unicode's white space.
        if (found.kind == Kind::Quote) {
            note_quote(at_byte);
        } else if (found.alnum || found.form != Form::Plain) {
            // An escape's spelling shows letters or digits, whatever it stands for: a quotation mark before it is
            // the value's own.
            run.last_alnum = at_byte;
            run.cut = no_token;
        }
        at_byte = found.end;
    }
    m_bytes_read += at_byte - token;
    run.blank = at_byte;
    return run;
}

Value LineReader::read_value(std::uint32_t token, ValueEnd end)
{
    auto const kind = token < m_size ? at(token).kind : Kind::End;
    if (kind == Kind::Quote) {
        auto closing = closing_quote(token);
        // A string in three marks ('''x''', TOML's and Python's): the empty one its first two make opens at its third.
        if (closing == next(token) && at(token).form == Form::Plain
            && is_plain(next(closing), Kind::Quote, m_line[token])) {
            token = next(closing);
            closing = closing_quote(token);
        }
        auto const first = at(token); // A copy: looking for its close cuts tokens.
        if (closing != no_token && first.form == Form::Percent && at(closing).byte != first.byte)
            closing = no_token; // "%22it%27s…": where it closes is not known.
        if (closing == no_token)
            return { first.end, m_size, m_size, true, true };
        return { first.end, closing, next(closing), true, false };
    }
    if (end.syntax == Syntax::Element || end.syntax == Syntax::Field) {
        auto const stop = syntax_end(token, end, m_size);
        return { token, stop, stop };
    }
    if (token >= m_size || kind == Kind::Blank)
        return { token, token, token };
    // Where the key's syntax ends the value, unless its run's last letter stands before that: then its quotation
    // marks end it first. Only then is the run read to its blank.
    auto const run = run_at(token);
    auto const mark = syntax_end(token, end, run.blank);
    if (mark < run.blank && first_alnum(mark, run.blank) < run.blank)
        return { token, mark, mark };
    // To the blank or the first quotation mark after the run's last letter or digit, less a wire log's "[\r][\n]".
    bool const quote_ends = run.last_alnum != no_token && run.last_alnum >= token && run.cut != no_token;
    auto stop = quote_ends ? syntax_end(token, end, run.cut) : mark; // To the blank: as asked above.
    while (stop - token > 4 && m_line[stop - 1] == ']' && m_line[stop - 3] == '\\' && m_line[stop - 4] == '['
           && (m_line[stop - 2] == 'n' || m_line[stop - 2] == 'r')) {
        m_bytes_read += 4;
        stop -= 4;
    }
    return { token, stop, stop };
}

std::uint32_t LineReader::closing_bracket(std::uint32_t open)
{
    if (m_list.from <= open && open < m_list.found)
        return m_list_quotes_brackets ? m_size : m_list.found; // A list inside the last: it closes before it.
    auto const opening = at(open).byte;
    auto const closing = closing_of(opening);
    std::uint32_t depth = 0;
    bool quotes_brackets = false;
    auto token = next(open);
    while (token < m_size) {
        auto const found = at(token);
        if (found.kind == Kind::Quote && found.form == Form::Plain) {
            if (auto const close = closing_quote(token); close != no_token) {
                for (auto inside = found.end; inside < close; inside = next(inside))
                    quotes_brackets |= is(inside, Kind::Open, opening);
                token = next(close);
                continue;
            }
        } else if (found.kind == Kind::Open && found.byte == opening) {
            ++depth;
        } else if (found.kind == Kind::Close && found.byte == closing) {
            if (depth == 0)
                break;
            --depth;
        }
        token = found.end;
    }
    m_list = { open, token };
    m_list_quotes_brackets = quotes_brackets;
    return token;
}

} // namespace orvane::core::redact
