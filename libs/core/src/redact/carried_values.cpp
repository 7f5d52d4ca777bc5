// The rules for a key whose value the line's end leaves for the next line: what it notes, and how that line's
// value is read after its own log prefix; and the masking of a line, read once more where masks made such a value
// one with the words after it.
#include "line_prefix.hpp"
#include "line_rules.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

namespace orvane::core::redact {

namespace {

// A key an open key holds, with the syntax that ends its value, as OpenKey stores them narrow.
std::pair<Key, ValueEnd> unpacked(OpenKey::Held const& held)
{
    return { { static_cast<KeyKind>(held.kind), held.option }, { static_cast<Syntax>(held.syntax), held.closing } };
}

OpenKey::Held packed(Key key, ValueEnd end)
{
    return { static_cast<std::uint8_t>(key.kind), static_cast<std::uint8_t>(end.syntax), end.closing, key.option };
}

} // namespace

void LineMasker::leave_open(std::uint32_t index, Key key, ValueEnd end, bool certain, char open_quote)
{
    // A quoted value the line's end cut holds whatever follows its key: its quotation mark goes on to the next line,
    // as masking the line again reads it. A key in it that opens a quoted value of its own masks the next line to
    // the later of the two closes; one that wants its value there masks that value too. There are two quotation
    // marks: the one besides the value's own is all the next line needs.
    certain = certain || key.option || key.kind == KeyKind::Header || key.kind == KeyKind::Scheme;
    if (m_open.open && m_open.open_quote != '\0' && index > m_open_at) {
        if (open_quote != '\0') {
            if (open_quote != m_open.open_quote) {
                m_open.inner_quote = open_quote;
                m_value_key_at = index; // Where a mask took the outer key, masking again reads this one alone.
                if (!m_open.value_too)
                    m_open.value = packed(key, end);
            }
        } else {
            m_open.value_too = true;
            m_value_key_at = index;
            m_open.value = packed(key, end);
        }
        m_open.certain = m_open.certain || certain;
        m_writer.watch_out(m_value_key_at);
        return;
    }
    m_open = OpenKey {};
    m_open.key = packed(key, end);
    m_open.open_quote = open_quote;
    m_open.open = true;
    m_open.certain = certain;
    m_open_at = m_value_key_at = index;
    m_writer.watch_out(index);
}

void LineMasker::reopen_kept_value(KeptValue const& kept)
{
    // A key left open after it lies inside it, masked again, and is left open there as such; but one whose value opens
    // with the same mark closes it there, and is the one left open, unless a mask took it. One left open before it
    // holds it, as a key inside its value that opened the other mark; with the same mark, how far the next line's
    // mask goes is not known.
    if (m_open.open && m_open_at < kept.name && m_open.open_quote != '\0' && m_open.open_quote != kept.quote) {
        leave_open(kept.name, kept.key, kept.end, kept.certain, kept.quote);
        return;
    }
    if (m_open.open
        && (m_open_at < kept.name || (m_open.open_quote == kept.quote && !m_writer.taken(m_open_at))))
        return;
    auto const inner = std::exchange(m_open, OpenKey {});
    auto const inner_at = m_open_at;
    auto const value_key_at = m_value_key_at;
    leave_open(kept.name, kept.key, kept.end, kept.certain, kept.quote);
    if (inner.open && inner_at > kept.name) {
        auto const [key, end] = unpacked(inner.key);
        leave_open(inner_at, key, end, inner.certain, inner.open_quote);
        if (inner.inner_quote != '\0') // One a key inside its value opened.
            leave_open(inner_at, key, end, inner.certain, inner.inner_quote);
        if (inner.value_too) { // The key inside its value that wants the next line's.
            auto const [value_key, value_end] = unpacked(inner.value);
            leave_open(value_key_at, value_key, value_end, inner.certain);
        }
    }
}

void LineMasker::note_open_key_prefix()
{
    if (m_open_at == no_token)
        return;
    // Masked again, a key left open that a mask took is gone, and the mark it opened closes what the mask took: the
    // key inside its value that opened the other mark is the one left open.
    if (m_open.inner_quote != '\0' && !m_open.value_too && m_writer.taken(m_open_at)
        && m_writer.out_offset(m_value_key_at) != std::string_view::npos) {
        m_open.key = m_open.value;
        m_open.open_quote = std::exchange(m_open.inner_quote, '\0');
        m_open_at = m_value_key_at;
    }
    auto const prefix = line_prefix(m_line, m_bytes_read);
    auto message = std::size_t { 0 };
    // A value carried to this line may have taken its label: the label is still the one the next line repeats. A
    // line that starts with a mask tells it, as masking again reads it.
    m_open.prefix_masked = m_writer.first_mask_begin() == 0 || (m_line[0] == '*' && m_read.masked_at(0));
    bool const label_masked = m_open.prefix_masked && prefix.kind == PrefixKind::Labelled;
    if (prefix.end <= m_open_at && (prefix.end <= m_writer.first_mask_begin() || label_masked)) {
        m_open.prefix_kind = static_cast<std::uint8_t>(prefix.kind);
        m_open.prefix_label = prefix.label;
        if (!m_open.prefix_masked)
            message = prefix.end;
    }
    // Masks before the key may make a time's or a thread's brackets the prefix of the line as written, or break it,
    // as masking again reads it; a label stays, but for such brackets before it ("[1E :] [token:]a]" as "[1E").
    if (!label_masked && m_writer.first_mask_begin() < m_open_at) {
        auto const written = line_prefix(std::string_view(m_out).substr(m_out_start), m_bytes_read);
        auto const key_out = m_writer.out_offset(m_open_at);
        bool const stamped = (written.kind == PrefixKind::Stamped || written.kind == PrefixKind::Dated)
            && key_out != std::string_view::npos && m_out_start + written.end <= key_out;
        if (stamped || prefix.kind != PrefixKind::Labelled) {
            m_open.prefix_kind = static_cast<std::uint8_t>(stamped ? written.kind : PrefixKind::None);
            m_open.prefix_label = 0;
            message = stamped ? written.end : 0;
        }
    }
    // The key whose value the next line holds is judged: a quotation mark that opened the value it lies in may be
    // the close of one masked whole, which masking again no longer reads as opening anything.
    auto key_begin = m_value_key_at;
    if (m_open.certain)
        return;
    // Read as masked, as masking the line again reads it: a mask before the key holds no blank. Masked again, a key
    // inside an open value that a mask took is gone, and the key the value is of is read. A key noted after the line
    // was written lies in the part copied last, when no mask took it.
    auto key_out = m_writer.out_offset(key_begin);
    if (key_out == std::string_view::npos && m_writer.out_offset(m_open_at) != std::string_view::npos) {
        key_begin = m_open_at;
        key_out = m_writer.out_offset(key_begin);
    } else if (key_out == std::string_view::npos && m_writer.taken(m_open_at)) {
        // So are the keys left open that masks took: the last one left open inside their values that none took is.
        auto const inner = m_writer.last_copied_after(m_open_at);
        if (inner == std::string_view::npos)
            return;
        key_begin = static_cast<std::uint32_t>(inner);
        key_out = m_writer.out_offset(inner);
    }
    if (key_out == std::string_view::npos) {
        if (key_begin < m_writer.copied())
            return;
        key_out = m_out.size() - (m_line.size() - key_begin);
    }
    auto const before_key = std::string_view(m_out).substr(m_out_start + message, key_out - m_out_start - message);
    m_bytes_read += before_key.size();
    m_open.certain = before_key.find_first_of(token_bytes::ascii_blanks) == std::string_view::npos;
}

bool LineMasker::starts_with_key(std::uint32_t index)
{
    if (m_read.is(index, Kind::Quote))
        index = m_read.next(index);
    if (!key_of(index))
        return false;
    auto const name_end = m_read.next(index);
    auto const after = m_read.skip_blank(m_read.is(name_end, Kind::Quote) ? m_read.next(name_end) : name_end);
    return m_read.is(after, Kind::Separator);
}

std::uint32_t LineMasker::carried(OpenKey const& open)
{
    auto const count = m_read.end();
    if (open.block && private_key_line(open.block_headers))
        return count;
    if (!open.open)
        return 0;
    if (open.open_quote != '\0') {
        auto const closing = [&](char quote, std::uint32_t from) {
            auto close = from;
            while (close < count && !m_read.is_plain(close, Kind::Quote, quote))
                close = m_read.next(close);
            return close;
        };
        // Where only the inner mark closes, or only the outer one, the value ends there; where both do, at the later.
        auto const closed = [count](std::uint32_t outer, std::uint32_t inner) {
            return outer < count && inner < count ? std::max(outer, inner) : std::min(outer, inner);
        };
        auto const outer = closing(open.open_quote, 0);
        auto const inner = open.inner_quote != '\0' ? closing(open.inner_quote, 0) : count;
        auto const close = closed(outer, inner);
        bool const closes = outer < count;
        auto const secret = close < count ? secret_of(0, { 0, close, m_read.next(close), true }) : std::nullopt;
        if (close < count) {
            add(secret);
            // Keys inside it may mask past it. Where only the inner mark closes, masking again reads the outer one
            // alone, its value masked: the line is a value of its own then too.
            if (!open.value_too && closes)
                return 0;
        }
        if (open.value_too && closes && !secret) {
            // Its value held no letter or digit, but the key inside it that wants this line's value may mask its
            // close, the outer mark or the inner one: masked again, the next mark like it closes the value, which is
            // masked to there.
            auto const at = carried_past_prefix(open);
            auto const after_mask = static_cast<std::uint32_t>(m_writer.last_mask_end());
            auto const again = [&](char quote, std::uint32_t mark) {
                return mark < count && m_writer.takes(mark) ? closing(quote, after_mask) : mark;
            };
            auto stretched = closed(again(open.open_quote, outer), again(open.inner_quote, inner));
            if (stretched != close && stretched < count) {
                // A mask the walk adds later may take that mark too: the line is read once more, to the close found.
                bool const found = m_carried_close != std::string_view::npos;
                stretched = found ? static_cast<std::uint32_t>(m_carried_close) : stretched;
                add(secret_of(0, { 0, stretched, m_read.next(stretched), true }));
                if (!found) {
                    m_writer.watch(stretched_close_slot, std::string_view::npos, stretched, stretched);
                    m_stretched_close_watched = true;
                }
            }
            return at;
        }
    }
    return carried_past_prefix(open);
}

std::uint32_t LineMasker::carried_past_prefix(OpenKey const& open)
{
    auto const prefix = line_prefix(m_line, m_bytes_read);
    auto const key_line_kind = static_cast<PrefixKind>(open.prefix_kind);
    bool certain = open.certain;
    std::size_t start = 0;
    bool label_under_mask = false;
    if (prefix.kind == PrefixKind::Labelled) {
        // Masked again, a key line whose label a mask took has none: its value line's label is the prefix where the
        // value after it, quoted, a list or neither, is masked already, and so only where that value is masked now.
        auto const opening = prefix.end < m_line.size() ? m_line[prefix.end] : '\0';
        bool const opened = token_bytes::lone_kind(opening) == Kind::Quote || opening == '[';
        auto const value = opened ? prefix.end + 1 : prefix.end;
        if (open.prefix_masked && m_read.masked_at(value)) {
            start = prefix.end;
        } else if (key_line_kind == PrefixKind::Labelled && prefix.label == open.prefix_label) {
            start = prefix.end;
            label_under_mask = open.prefix_masked;
        }
    } else if (prefix.kind != PrefixKind::None) {
        start = prefix.end;
        certain = certain && key_line_kind == prefix.kind; // Not a logger's next line: a value only by its shape.
    }
    if (label_under_mask) {
        auto const open_before = std::tuple { m_open, m_open_at, m_value_key_at };
        auto const at = carried_after(open, prefix, start, certain);
        if (m_carried_masked)
            return at;
        std::tie(m_open, m_open_at, m_value_key_at) = open_before;
        m_carried_prose = std::string_view::npos;
        m_kept_values = {};
        start = 0;
    }
    return carried_after(open, prefix, start, certain);
}

std::uint32_t LineMasker::carried_after(OpenKey const& open, LinePrefix const& prefix, std::size_t start,
                                        bool certain)
{
    auto const count = m_read.end();
    std::uint32_t at = 0;
    bool key_label = false;
    auto masked_in_prefix = no_token;
    auto const in_names = [&](std::uint32_t word) { return word >= prefix.names_begin && word < prefix.names_end; };
    while (at < count && at < start) {
        // A label that is a key ("Bearer x"), or a secret that needs no key, is text to mask, not a logger's prefix; a
        // word that is a key only by its value's shape ("https://session.example.com") is the prefix's, unless a
        // separator follows it ("[x-custom-key: v]"), and so is an address, its password masked. So is a secret that
        // needs no key in a thread's name, masked: masking again reads a thread's name there still.
        auto const key = key_of(at);
        auto const after = m_read.next(at);
        auto const word = m_read.is(at, Kind::Word) ? m_read.text(at, after) : std::string_view {};
        // An issuer's token whose prefix holds marks runs on past its first word ("M.R3_BAY.-CQ…").
        bool const keyless_secret = !word.empty()
            && (starts_keyless_secret(word, m_read.is(after, Kind::Mark, '.') ? '.' : '\0')
                || (may_start_keyless(word) && prefixed_token_length(m_line.substr(at), m_bytes_read) > 0));
        if ((key && (key->kind != KeyKind::Credential || (at > 0 && starts_with_key(at))))
            || (keyless_secret && !in_names(at)))
            start = 0;
        else if (keyless_secret)
            masked_in_prefix = std::min(masked_in_prefix, at);
        else if (key && at == 0)
            key_label = true;
        else if (!key && masked_in_prefix == no_token && m_read.is(at, Kind::Word) && opens_address(at))
            masked_in_prefix = at;
        at = after;
    }
    if (start == 0) {
        // No prefix: the value is judged as after a line without one, as masking again, the prefix broken, reads it.
        at = 0;
        certain = open.certain;
    }
    // Masks go in the order of the line: the prefix's secrets before the value after it.
    for (auto word = masked_in_prefix; start > 0 && word < start; word = m_read.next(word)) {
        if (!m_read.is(word, Kind::Word))
            continue;
        auto const text = m_read.text(word, m_read.next(word));
        if (opens_address(word))
            word = address_password(word);
        else if (auto const last = in_names(word) && may_start_keyless(text) ? keyless(word, text) : no_token;
                 last != no_token)
            word = last;
    }
    at = m_read.skip_blank(at);
    if (at >= count) {
        m_open = open; // A blank line, or a prefix alone, between the key and its value.
        return count;
    }
    if (starts_with_key(at) || opens_secret_record(at))
        return at;
    // A key inside an open value reads the value by its rules; masking again, that value masked, reads it by the
    // outer key's alone: it is masked when either masks it.
    auto const [value_key, value_end] = unpacked(open.value);
    auto const [own_key, own_end] = unpacked(open.key);
    bool const masked = (open.value_too && carried_value(at, value_key, value_end, certain))
        || carried_value(at, own_key, own_end, certain);
    // A value the carried key keeps is read by the key that labels the line ("auth: x"), as on a line without a key
    // before; a key in a thread's name is the prefix's.
    return masked || !key_label ? at : 0;
}

bool LineMasker::carried_value(std::uint32_t at, Key key, ValueEnd end, bool certain)
{
    // A value judged no secret leaves no quotation mark open for the next line: masking again reads it so too.
    auto const open_before = std::tuple { m_open, m_open_at, m_value_key_at };
    auto const kept = [&] {
        std::tie(m_open, m_open_at, m_value_key_at) = open_before;
        // Nor once a mask takes its close: masking again reads it open to the line's end, and judges it so too.
        if (m_kept_values[0] && m_kept_values[0]->name == at)
            drop_kept_value(0);
        return false;
    };
    auto secret = key_value(at, at, key, end, Shape {});
    if (!secret)
        return kept();
    bool const one = m_read.is(at, Kind::Quote) || m_read.is(at, Kind::Open, '[');
    if (!one && !key.option && !m_words_masked && !ends_its_line(std::max(secret->value_after, secret->mask_end))) {
        m_carried_prose = at + m_growth;
        return kept(); // Several words: prose.
    }
    // In prose only a value that looks random is one; a mask in it took a key's value inside it, which was the secret.
    auto const value = m_line.substr(secret->value_begin, secret->value_end - secret->value_begin);
    if (!certain && (!looks_random(value) || value.find(redaction_mask) != std::string_view::npos))
        return kept();
    secret->name_begin = secret->name_end = at;
    m_carried_masked = !secret->kept;
    m_writer.add(*secret);
    return true;
}

bool LineMasker::ends_its_line(std::size_t offset)
{
    auto const rest = m_line.substr(std::min(offset, m_line.size()));
    m_bytes_read += rest.size();
    return rest.find_first_not_of(blanks_and_closers) == std::string_view::npos;
}

void mask_line(std::string_view line, std::size_t from, OpenKey& open, std::string& out, std::size_t& bytes_read,
               LookedUp const& looked_up)
{
    auto const line_start = out.size();
    auto const carried = open;
    auto const start = static_cast<std::uint32_t>(open.open || open.block ? 0 : from);
    LineMasker masker(line, out, bytes_read, false, looked_up);
    masker.run(open, start);
    auto const close = masker.carried_close_again();
    if (masker.carried_prose() == std::string_view::npos && close == std::string_view::npos)
        return;
    // Masks that made the words after a carried value one with it: read once more as one word. So too when masks made
    // the credentials after it reach the line's end, and masking again masks the value. A carried value whose close
    // a later mask took is read once more to the close found.
    bool words_masked = false;
    if (masker.carried_prose() != std::string_view::npos) {
        auto const masked = std::string_view(out).substr(line_start);
        auto const rest = masked.substr(std::min(masker.carried_prose(), masked.size()));
        bytes_read += rest.size();
        auto const blank = rest.find_first_of(token_bytes::ascii_blanks);
        bool const words = blank != std::string_view::npos
            && rest.find_first_not_of(blanks_and_closers, blank) != std::string_view::npos;
        // Token offsets are 32 bits wide: masks that make a line longer than that leave it as it is.
        std::string unused;
        words_masked = !words
            || (masked.size() < no_token
                && LineMasker(masked, unused, bytes_read, false, {}).masks_carried_value(carried));
    }
    if (!words_masked && close == std::string_view::npos)
        return;
    out.resize(line_start);
    open = carried;
    LineMasker(line, out, bytes_read, words_masked, looked_up, close).run(open, start);
}

} // namespace orvane::core::redact
