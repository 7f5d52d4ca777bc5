// Quoted values kept as they stand, watched for a mask that takes their close: masking again reads such a value open,
// and reopen_kept_value (carried_values.cpp) leaves its key open at the line's end.
#include "line_rules.hpp"

#include <utility>

namespace orvane::core::redact {

void LineMasker::watch_kept_value(KeptValue const& value)
{
    // The first whose closing mark a mask takes, and no mark like it after closes again, is the one masking again
    // reads open, and one of the other mark after it inside it. A mask added later may still take the close of a
    // value this one lies in, two deep, or leave the mark like that close after it, which closes it masked again.
    // One inside another whose close a mask took keeps its watch though such a mark follows: a later mask may take it.
    // Until then that mark closes it, and the next value is watched besides, as the one after the taken: the line's
    // end tells which reads open. That one gives its place to the next once a mark before the next one's value closes
    // it again: no mask added later starts that early.
    // One whose key a mask took is gone masking again: nothing of it reads open.
    if (m_writer.takes(value.name))
        return;
    auto const& [outer, inner, innermost, past_taken] = m_kept_values;
    bool const outer_taken = outer && m_writer.only_taken(0);
    if (outer_taken && !m_writer.left_again(0) && value.quote == outer->quote)
        return;
    std::size_t const taken = inner && m_writer.only_taken(1) ? 1 : innermost && m_writer.only_taken(2) ? 2 : 0;
    if (taken > 0) {
        bool const after_open = past_taken && m_writer.only_taken(after_taken)
            && m_writer.again_at(after_taken) >= value.begin;
        // Where masking again reads the taken one open to the line's end, one of the other mark inside it, and where
        // a mark closes it again, one inside the one after it: a mask added later may take that one's close too, and
        // masking again reads it open inside the other. It is watched in the free slot past the taken.
        bool const reads_open = !m_writer.left_again(taken);
        bool const within_past_taken = past_taken && !after_open && value.close < past_taken->close;
        // So too for one of the other mark inside the one after the taken, which masking again reads open past it.
        bool const other_mark_after_open = after_open && value.quote != past_taken->quote;
        bool const inside = reads_open || within_past_taken || other_mark_after_open;
        // One closed before this value that no mask took gives that slot up: no mask added later starts that early.
        if (inside && taken == 1 && innermost && innermost->close < value.name && !m_writer.only_taken(2)) {
            drop_kept_value(2);
        }
        if (inside && taken == 1 && !innermost) {
            keep_value(2, value);
            return;
        }
        if (reads_open || after_open)
            return;
        // Inside the one it gives its place to, unless masking again reads it open: then its key is left open.
        if (innermost && past_taken && innermost->name > past_taken->name && !m_writer.reads_open(2)) {
            drop_kept_value(2);
        }
        keep_value(after_taken, value);
        return;
    }
    // One inside a value past the close of the one that value lies in, which it opened with that close: the one it
    // lay in, closed before this one's value and its close not taken, stays closed, as no mask added later starts
    // that early; the values inside it move out a slot.
    for (std::size_t level = 0; level + 1 < after_taken;) {
        auto const& around = m_kept_values[level];
        auto const& within = m_kept_values[level + 1];
        if (!around || !within || around->close >= value.begin || value.name >= within->close
            || m_writer.only_taken(level)) {
            ++level;
            continue;
        }
        for (std::size_t slot = level + 1; slot < after_taken; ++slot) {
            m_kept_values[slot - 1] = std::exchange(m_kept_values[slot], std::nullopt);
            m_writer.move_watch(slot, slot - 1);
        }
    }
    std::size_t slot = outer && (value.name < outer->close || outer_taken) ? 1 : 0;
    slot += slot == 1 && inner && value.name < inner->close ? 1 : 0;
    for (auto deeper = slot + 1; deeper < m_kept_values.size(); ++deeper)
        drop_kept_value(deeper);
    keep_value(slot, value);
}

void LineMasker::keep_value(std::size_t slot, KeptValue const& value)
{
    m_kept_values[slot] = value;
    // Masked again, a mark like its close after the mask that took it closes it there; its key may be left open.
    auto const again = m_read.closing_quote(value.close);
    m_writer.watch(slot, value.name, value.close, again == no_token ? std::string_view::npos : again);
}

void LineMasker::drop_kept_value(std::size_t slot)
{
    m_kept_values[slot].reset();
    m_writer.unwatch(slot);
}

} // namespace orvane::core::redact
