// Writes a line with its secrets masked, taking them in the order of their keys.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvane::core::redact {

// A secret found in a line, in byte offsets.
struct Secret {
    std::size_t name_begin; // Of its key, or of the secret itself when it needs none.
    std::size_t name_end;
    std::size_t value_begin;
    std::size_t value_end;
    std::size_t value_after; // Past its closing mark; value_end when there is none.
    std::size_t mask_begin;  // What is replaced: the value, or the separator and the value of a JSON key.
    std::size_t mask_end;
    bool json = false; // Written `: "***redacted***"`.
    bool kept = false; // The mask stands there already: the text stays.
};

// Each secret is held until the next shows whether it only leads there (a value that is itself a key, "--accessToken
// --session x"); secrets that overlap or touch become one mask, but for the closing mark of a quoted value or
// brackets, which a mask keeps so that masking again reads the same value.
class MaskWriter {
public:
    MaskWriter(std::string_view line, std::string& out) : m_line(line), m_out(out) { }

    void add(Secret const& secret);
    // A secret found ahead of the walk (a value attribute past others): added before the first secret added at or
    // past its value, or at the end, so that the masks of secrets the walk finds before it are written. One still
    // held lies before the walk now, and is added.
    void add_later(Secret const& secret)
    {
        m_noting = true;
        if (auto const held = std::exchange(m_later, secret))
            add(*held);
    }
    void finish();

    // How much of the line is written, masks included.
    [[nodiscard]] std::size_t copied() const { return m_copied; }

    // Notes in `slot` (0 to 4) whether masks take the byte at `taken` and leave the one at `left`, which
    // only_taken(slot) answers, and leave a mark like the one taken at `again` or after it (npos for none), which
    // stands in for the one taken when masking again: left_again(slot) answers. Where the byte at `left` lands in the
    // text written is watched as watch_out's are, for as long as `slot` is.
    void watch(std::size_t slot, std::size_t left, std::size_t taken, std::size_t again)
    {
        constexpr auto none = std::string_view::npos;
        for (; m_watched_slots < slot; ++m_watched_slots)
            m_watches[m_watched_slots] = { { none, none }, none, none, false, false };
        m_watches[slot] = { { left, none }, taken, again, false, false };
        m_watched_slots = std::max(m_watched_slots, slot + 1);
        m_noting = true;
    }
    // Watches nothing in `slot`; a slot past those watched is left as it is, unread.
    void unwatch(std::size_t slot)
    {
        constexpr auto none = std::string_view::npos;
        if (slot < m_watched_slots)
            m_watches[slot] = { { none, none }, none, none, false, false };
    }
    // Watches in `to` what `from` watched, and nothing in `from`.
    void move_watch(std::size_t from, std::size_t to)
    {
        constexpr auto none = std::string_view::npos;
        if (from < m_watched_slots)
            m_watches[to] = std::exchange(m_watches[from], { { none, none }, none, none, false, false });
    }
    [[nodiscard]] bool only_taken(std::size_t slot) const
    {
        return m_watches[slot].taken_masked && !m_watches[slot].left_masked;
    }
    [[nodiscard]] bool left_again(std::size_t slot) const { return again_at(slot) != std::string_view::npos; }
    // Where that mark stands; npos for none.
    [[nodiscard]] std::size_t again_at(std::size_t slot) const { return m_watches[slot].again; }
    // Whether masking again reads the value watched in `slot` open: a mask took its close, and left no mark like it.
    [[nodiscard]] bool reads_open(std::size_t slot) const { return only_taken(slot) && !left_again(slot); }

    // Notes where the byte at `offset` (a key's) lands in the text written, which out_offset(offset) answers once it
    // is copied: npos until then, when a mask took it, or for a byte not watched. The last few watched are kept.
    void watch_out(std::size_t offset)
    {
        m_noting = true;
        if (watched(offset) == nullptr)
            m_keys[m_keys_watched++ % m_keys.size()] = { offset, std::string_view::npos };
    }
    [[nodiscard]] std::size_t out_offset(std::size_t offset) const
    {
        auto const* const key = watched(offset);
        return key == nullptr ? std::string_view::npos : key->out;
    }
    // The last byte watched after `offset` that no mask took, once the line is written; npos for none.
    [[nodiscard]] std::size_t last_copied_after(std::size_t offset) const
    {
        auto last = std::string_view::npos;
        for_each_watched([&](KeyOut const& key) {
            bool const later = last == std::string_view::npos || key.offset > last;
            if (key.offset > offset && key.out != std::string_view::npos && later)
                last = key.offset;
        });
        return last;
    }
    // Whether a mask took the byte at `offset`, watched, once the line is written.
    [[nodiscard]] bool taken(std::size_t offset) const
    {
        auto const* const key = watched(offset);
        return key != nullptr && key->out == std::string_view::npos;
    }

    // Whether the last mask added, written or not, takes the byte at `offset`.
    [[nodiscard]] bool takes(std::size_t offset) const { return m_last_begin <= offset && offset < m_last_end; }
    // Where the last mask added ends.
    [[nodiscard]] std::size_t last_mask_end() const { return m_last_end; }

    // Where the first mask written starts, as masking again reads the line: a value kept as it stands, or one that
    // only led to the next key, is none; npos when none does.
    [[nodiscard]] std::size_t first_mask_begin() const { return m_first_mask_begin; }

private:
    // add for a line that found a secret ahead of the walk, or watches: it notes what the secret masks first.
    [[gnu::noinline]] void add_noted(Secret const& secret);
    // Holds the secret until the next shows whether it only leads there, writing the one held before unless so.
    [[gnu::always_inline]] void hold(Secret const& secret);
    // Inlined where a mask is written: each mask costs no call of its own.
    [[gnu::always_inline]] void write(Secret const& secret);
    // Apart from hold, which calls it last: a secret that only leads on is held with no frame for the write.
    [[gnu::noinline]] void write_held_then_hold(Secret const& secret);
    // Copies the line from where it is copied to `end`. Inlined: each line and each mask copies.
    [[gnu::always_inline]] void copy_to(std::size_t end)
    {
        if (m_noting)
            note_copied(end);
        m_out.append(m_line.data() + m_copied, end - m_copied); // Within the line: no bounds to check.
    }
    // Notes where the watched bytes before `end` land, copied.
    void note_copied(std::size_t end);
    void note_masked(std::size_t begin, std::size_t end)
    {
        if (m_watched_slots > 0) // Most lines watch nothing.
            note_watched_masked(begin, end);
    }
    void note_watched_masked(std::size_t begin, std::size_t end);
    // Where the first `mark` at `from` or after it stands with no backslash before it from `from` on, as the line's
    // reader finds a close; npos for none.
    [[nodiscard]] std::size_t mark_after(char mark, std::size_t from);
    // The last search for each mark a close is written with (', ", \, % and & differ in their last three bits), kept
    // from the first: a slot is read only once its mark is noted, so a line that watches nothing sets only the marks.
    struct MarkSearch {
        std::size_t from;
        std::size_t found; // npos: none from `from` to the line's end.
    };
    std::array<char, 8> m_searched_marks {};
    std::array<MarkSearch, 8> m_mark_searches;

    struct KeyOut {
        std::size_t offset;
        std::size_t out;
    };
    struct Watch {
        KeyOut left;
        std::size_t taken;
        std::size_t again;
        bool left_masked;
        bool taken_masked;
    };

    std::string_view m_line;
    std::string& m_out;
    Secret m_held; // Read only while m_holding.
    bool m_holding = false;
    std::optional<Secret> m_later;
    // Set once the line watches a byte or holds a secret found ahead, which most lines never do: till then adding a
    // secret or copying notes nothing, asked once.
    bool m_noting = false;
    bool m_masked = false;
    std::size_t m_copied = 0;
    std::size_t m_closing_end = 0; // Past the closing mark that follows the last mask, when one does.
    std::size_t m_first_mask_begin = std::string_view::npos;
    [[nodiscard]] KeyOut const* watched(std::size_t offset) const
    {
        KeyOut const* found = nullptr;
        for_each_watched([&](KeyOut const& key) {
            if (key.offset == offset)
                found = &key;
        });
        return found;
    }
    // The keys watch_out watches, then the names of the values watched: a name a line of many values kept pushes
    // out of the first is still watched while its value is.
    void for_each_watched(auto visit) { visit_watched(*this, visit); }
    void for_each_watched(auto visit) const { visit_watched(*this, visit); }
    template <typename Writer> static void visit_watched(Writer& writer, auto visit)
    {
        for (std::size_t index = 0; index < std::min(writer.m_keys_watched, writer.m_keys.size()); ++index)
            visit(writer.m_keys[index]);
        for (std::size_t slot = 0; slot < writer.m_watched_slots; ++slot) {
            if (writer.m_watches[slot].left.offset != std::string_view::npos)
                visit(writer.m_watches[slot].left);
        }
    }
    // Keys left open watched by watch_out: the first m_keys_watched, most lines none.
    std::array<KeyOut, 4> m_keys;
    std::size_t m_keys_watched = 0;
    std::size_t m_last_begin = 0;
    std::size_t m_last_end = 0;
    // The first m_watched_slots are set, most lines none: the rest is not even cleared.
    std::array<Watch, 5> m_watches;
    std::size_t m_watched_slots = 0;
};

} // namespace orvane::core::redact
