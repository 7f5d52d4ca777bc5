#include <orvane/core/text_lines.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/diagnostics/excerpt.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace orvane::diagnostics {

namespace {

// Room kept free beside each kept middle line, so the last one never lands right against the budget.
constexpr std::uint64_t middle_line_margin = 8;

bool is_continuation_byte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The first `count` characters (Unicode scalar values) of `text`.
std::string_view first_characters(std::string_view text, std::uint64_t count)
{
    std::size_t offset = 0;
    for (std::uint64_t taken = 0; taken < count && offset < text.size(); ++taken) {
        std::size_t length = 0;
        bool valid = false;
        (void)core::decode_utf8(text, offset, length, valid);
        offset += length;
    }
    return text.substr(0, offset);
}

// The last `count` characters of `text`.
std::string_view last_characters(std::string_view text, std::uint64_t count)
{
    auto offset = text.size();
    for (std::uint64_t taken = 0; taken < count && offset > 0; ++taken) {
        --offset;
        while (offset > 0 && is_continuation_byte(text[offset]))
            --offset;
    }
    return text.substr(offset);
}

bool is_relevant(std::string_view line)
{
    constexpr std::array<std::string_view, 4> contained { "ERROR", "FATAL", "Exception", "Error:" };
    constexpr std::array<std::string_view, 3> leading { "Caused by", "-- ", "Suspected Mods" };
    auto const trimmed = core::trim_unicode_whitespace(line);
    auto const holds = [trimmed](std::string_view part) { return trimmed.find(part) != std::string_view::npos; };
    return std::ranges::any_of(contained, holds)
        || std::ranges::any_of(leading, [trimmed](std::string_view part) { return trimmed.starts_with(part); })
        || holds("Failed");
}

} // namespace

std::string trim_log_excerpt(std::string_view text, std::uint64_t budget_bytes)
{
    if (text.size() <= budget_bytes)
        return std::string(text);
    // Two fifths of the budget, rounded down, without overflowing for a budget near the type's limit.
    auto const end_characters = budget_bytes / 5 * 2 + budget_bytes % 5 * 2 / 5;
    auto const head = first_characters(text, end_characters);
    auto const tail = last_characters(text, end_characters);

    // A head or tail that cuts a line counts that partial line.
    std::uint64_t const total = core::count_lines(text);
    std::uint64_t const first_middle = std::min<std::uint64_t>(core::count_lines(head), total);
    std::uint64_t const tail_lines = std::min<std::uint64_t>(core::count_lines(tail), total);
    auto const middle_end = total - tail_lines;
    auto const middle_budget = budget_bytes - 2 * end_characters;

    std::string kept;
    core::LineCursor cursor(text);
    for (std::uint64_t index = 0; index < middle_end; ++index) {
        // Once not even a one-byte line would fit, the rest of the middle cannot change the excerpt.
        auto const line = cursor.next();
        if (!line || kept.size() + 1 + middle_line_margin >= middle_budget)
            break;
        if (index >= first_middle && is_relevant(*line)
            && kept.size() + line->size() + middle_line_margin < middle_budget) {
            kept.append(*line);
            kept.push_back('\n');
        }
    }
    auto const omitted = first_middle + tail_lines >= total ? 0 : total - first_middle - tail_lines;
    return fmt::format("{}\n\n[... {} lines omitted by Orvane Launcher; the most relevant are kept below ...]\n\n{}\n"
                       "[... end of file ...]\n{}",
                       head, omitted, kept, tail);
}

} // namespace orvane::diagnostics
