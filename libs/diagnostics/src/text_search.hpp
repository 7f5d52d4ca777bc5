// Finding lines in a large text by what they contain, without walking every line: the facts and findings of a
// log sit on a handful of its lines.
#pragma once

#include <orvane/core/text_lines.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace orvane::diagnostics {

// The line that holds the byte at `offset` (a byte that is no line break): where it starts, and its text.
struct LineAt {
    std::size_t start = 0;
    std::string_view text;
};

[[nodiscard]] inline LineAt line_at(std::string_view text, std::size_t offset)
{
    auto const before = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
    auto const start = before == std::string_view::npos ? 0 : before + 1;
    core::LineCursor cursor(text, start);
    return { start, cursor.next().value_or(std::string_view {}) };
}

// Visits, in order, each line that contains any of `parts`, once, until `visit` returns true. Each part is
// searched for once per occurrence, so the walk stays linear however many lines hold one.
template <std::size_t Count, class Visit>
void visit_lines_containing(std::string_view text, std::array<std::string_view, Count> const& parts, Visit visit)
{
    std::array<std::size_t, Count> next {};
    for (std::size_t i = 0; i < Count; ++i)
        next[i] = text.find(parts[i]);
    std::size_t from = 0;
    while (true) {
        auto earliest = std::string_view::npos;
        for (std::size_t i = 0; i < Count; ++i) {
            if (next[i] != std::string_view::npos && next[i] < from)
                next[i] = text.find(parts[i], from);
            earliest = std::min(earliest, next[i]);
        }
        if (earliest == std::string_view::npos)
            return;
        auto const line = line_at(text, earliest);
        if (visit(line.text))
            return;
        from = line.start + line.text.size() + 1;
    }
}

} // namespace orvane::diagnostics
