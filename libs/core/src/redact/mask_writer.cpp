#include "mask_writer.hpp"

#include <orvane/core/redact.hpp>

#include <algorithm>
#include <utility>

namespace orvane::core::redact {

void MaskWriter::add(Secret const& secret)
{
    // Most lines note nothing: add then makes no call but its last.
    if (m_noting) {
        add_noted(secret);
        return;
    }
    hold(secret);
}

void MaskWriter::add_noted(Secret const& secret)
{
    if (m_later && secret.name_begin >= m_later->value_begin)
        add(*std::exchange(m_later, std::nullopt));
    // Noted when added, not when written: a key read later, before this mask is written, asks whether it took a mark.
    if (!secret.kept)
        note_masked(secret.mask_begin, secret.mask_end);
    hold(secret);
}

inline void MaskWriter::hold(Secret const& secret)
{
    if (!secret.kept) {
        m_last_begin = secret.mask_begin;
        m_last_end = secret.mask_end;
    }
    // A value that is the next key's name, whose own value lies past it, stays: that key masks what follows.
    bool const leads_on = m_holding && secret.name_begin == m_held.value_begin && m_held.value_end <= secret.name_end
        && secret.value_begin >= m_held.value_end;
    if (m_holding && !leads_on) {
        write_held_then_hold(secret);
        return;
    }
    m_held = secret;
    m_holding = true;
}

void MaskWriter::write_held_then_hold(Secret const& secret)
{
    write(m_held);
    m_held = secret;
}

void MaskWriter::finish()
{
    if (m_later)
        add(*std::exchange(m_later, std::nullopt));
    if (m_holding)
        write(m_held);
    m_holding = false;
    copy_to(m_line.size());
}

void MaskWriter::note_watched_masked(std::size_t begin, std::size_t end)
{
    for (std::size_t slot = 0; slot < m_watched_slots; ++slot) {
        auto& watch = m_watches[slot];
        watch.left_masked = watch.left_masked || (begin <= watch.left.offset && watch.left.offset < end);
        watch.taken_masked = watch.taken_masked || (begin <= watch.taken && watch.taken < end);
        // Masked again, the mask's bytes are gone: the first mark like the one taken after it stands in.
        if (begin <= watch.again && watch.again < end)
            watch.again = mark_after(m_line[watch.taken], end);
    }
}

std::size_t MaskWriter::mark_after(char mark, std::size_t from)
{
    // A search from inside the last one for the same mark reads nothing again, so a line's watches, however many
    // masks cover their marks, read each byte of it once a mark: linear time.
    auto const slot = static_cast<std::size_t>(mark) % m_searched_marks.size();
    auto& last = m_mark_searches[slot];
    if (m_searched_marks[slot] == mark && last.from <= from && from <= last.found)
        return from < m_line.size() && m_line[from] == mark ? from : last.found;
    auto found = m_line.find(mark, from);
    while (found != std::string_view::npos && found != from && m_line[found - 1] == '\\')
        found = m_line.find(mark, found + 1);
    m_searched_marks[slot] = mark;
    last = { from, found };
    return found;
}

void MaskWriter::note_copied(std::size_t end)
{
    for_each_watched([&](KeyOut& key) {
        if (m_copied <= key.offset && key.offset < end)
            key.out = m_out.size() + (key.offset - m_copied);
    });
}

inline void MaskWriter::write(Secret const& secret)
{
    if (m_masked && secret.mask_begin <= m_copied) {
        if (secret.mask_end > m_copied && m_closing_end > m_copied) {
            copy_to(m_closing_end);
            m_copied = m_closing_end;
            if (secret.mask_end > m_copied) {
                m_out.append(redaction_mask);
                m_copied = secret.mask_end;
            }
            m_closing_end = m_copied;
            return;
        }
        // Within or past the mask just written: one mask. Written plain, a JSON value's mask leaves its close, as a
        // quoted value's does: masked again, a word right after that close is still none of the value's.
        m_copied = std::max(m_copied, secret.json ? secret.value_end : secret.mask_end);
        return;
    }
    copy_to(secret.mask_begin);
    if (secret.kept) {
        m_out.append(m_line.data() + secret.mask_begin, secret.mask_end - secret.mask_begin);
    } else {
        // Masks written here start past those before them: the first is the first on the line.
        if (m_first_mask_begin == std::string_view::npos)
            m_first_mask_begin = secret.mask_begin;
        if (secret.json)
            m_out.append(": \"");
        m_out.append(redaction_mask);
        if (secret.json && secret.value_after > secret.value_end)
            m_out.push_back('"');
    }
    m_copied = secret.mask_end;
    m_closing_end = secret.mask_end == secret.value_end ? secret.value_after : secret.mask_end;
    m_masked = true;
}

} // namespace orvane::core::redact
