/*
 * Checks trim_log_excerpt, which shortens a log text that is over a byte budget, by comparing its
 * whole result with one built by the local excerpt(). A text within the budget comes back
 * unchanged. Otherwise the result keeps floor(2 * budget / 5) characters from each end and,
 * between two marker lines, the relevant lines of the middle that fit. The tests cover which lines
 * fit, which count as relevant, the smallest budgets and multi-byte letters.
 */
#include <orvane/diagnostics/excerpt.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>

using orvane::diagnostics::trim_log_excerpt;

namespace {

// Spells out the expected result, so a changed marker text has to be changed here as well.
// `omitted` counts the middle's lines including the kept ones, and an empty middle still leaves
// its line breaks in place.
std::string excerpt(std::string_view head, std::uint64_t omitted, std::string_view middle, std::string_view tail)
{
    return fmt::format("{}\n\n[... {} lines omitted by Orvane Launcher; the most relevant are kept below ...]\n\n{}\n"
                       "[... end of file ...]\n{}",
                       head, omitted, middle, tail);
}

std::string repeated(std::string_view line, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line;
    return text;
}

} // namespace

TEST(TrimLogExcerpt, KeepsEndsAndRelevantMiddleLines)
{
    // 40 characters at each end for a budget of 100, and 20 bytes for the middle: a kept line needs
    // kept + its length + 8 < 20.
    std::string const head = std::string(39, 'h') + "\n";
    std::string const tail = std::string(39, 't') + "\n";
    struct Case {
        std::string_view name;
        std::string middle;
        std::uint64_t omitted;
        std::string kept;
    };
    // Each middle takes the text past 100 bytes, or it would come back whole. In the last case "--
    // a" gives 0 + 4 + 8 = 12 and stays, the first "Failed" gives 5 + 6 + 8 = 19 and stays, the
    // second gives 12 + 6 + 8 = 26 and is dropped.
    std::vector<Case> const cases {
        { "only the first short relevant line fits", "ERROR boom\nERROR bang\n", 2, "ERROR boom\n" },
        { "a long relevant line is skipped, a later short one kept", "plain\nERROR this line is too long\nFATAL x\n", 3,
          "FATAL x\n" },
        { "case-sensitive tests, stack frames not relevant", "error: x\n\tat a.b.C\nwarn\n", 3, "" },
        { "a cause is relevant by its start", "Caused by\nplain filler line\n", 2, "Caused by\n" },
        { "a 500-line middle counts every line", repeated("filler\n", 497) + "-- a\n" + "Failed\nFailed\n", 500,
          "-- a\nFailed\n" },
    };
    for (auto const& [name, middle, omitted, kept] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(trim_log_excerpt(head + middle + tail, 100), excerpt(head, omitted, kept, tail));
    }
}

TEST(TrimLogExcerpt, RelevantLineTests)
{
    struct Case {
        std::string_view line;
        bool kept;
    };
    constexpr Case cases[] {
        { "java.lang.RuntimeException: x", true }, { "\tat a.b.C", false }, { "  Caused by: x", true },
        { "error: x", false },  { "Error: x", true },  { "[main/ERROR] x", true },
        { "FATAL", true },      { "-- Head --", true }, { "--no", false },
        { "Suspected Mods: a", true }, { "Failed x", true }, { "failed x", false },
    };
    // A budget of 1000: 400 characters at each end, 200 bytes for the middle.
    std::string const head = std::string(399, 'h') + "\n";
    std::string const tail = std::string(399, 't') + "\n";
    std::string const padding = std::string(300, 'p') + "\n";
    for (auto const& [line, kept] : cases) {
        SCOPED_TRACE(line);
        // Without the 301 bytes of padding the text would fit the budget and come back untrimmed.
        // The padding is an irrelevant line, counted but not kept, hence 2 omitted in each case.
        auto const text = head + std::string(line) + "\n" + padding + tail;
        auto const expected_middle = kept ? std::string(line) + "\n" : std::string();
        EXPECT_EQ(trim_log_excerpt(text, 1000), excerpt(head, 2, expected_middle, tail));
    }
}

TEST(TrimLogExcerpt, BudgetEdges)
{
    // 14 bytes in three lines. With the budget of 13 below, only "wo\nt" lies between the ends;
    // both pieces belong to lines cut by the head or the tail, so 0 lines count as omitted.
    std::string const text = "one\ntwo\nthree\n";
    EXPECT_EQ(trim_log_excerpt(text, text.size()), text);
    EXPECT_EQ(trim_log_excerpt("", 0), "");
    // One byte short: n = floor(2 * 13 / 5) = 5 characters each end, middle budget 3 bytes.
    EXPECT_EQ(trim_log_excerpt(text, text.size() - 1), excerpt("one\nt", 0, "", "hree\n"));
    // With no budget both ends are empty and the whole text is middle. A last line without a
    // newline counts too, which makes four in the second text.
    EXPECT_EQ(trim_log_excerpt(text, 0), excerpt("", 3, "", ""));
    EXPECT_EQ(trim_log_excerpt("a\nb\nc\nd", 0), excerpt("", 4, "", ""));
}

TEST(TrimLogExcerpt, CutsByCharactersNotBytes)
{
    // 30 two-byte letters: 60 bytes over a budget of 50, so 20 characters (40 bytes) from each end; they overlap.
    std::string letters;
    for (int i = 0; i < 30; ++i)
        letters += "\u00e9";
    // substr counts bytes, so 40 is 20 letters. All letters are equal, so this serves as head and
    // tail; the 10 letters they share appear twice in the result.
    std::string const twenty = letters.substr(0, 40);
    EXPECT_EQ(trim_log_excerpt(letters, 50), excerpt(twenty, 0, "", twenty));

    // Three-byte letters at the ends of a long text: 14 characters from each end, never half a letter.
    std::string const euros = "\u20ac\u20ac";
    auto const head = euros + std::string(12, 'x');
    auto const tail = std::string(12, 'y') + euros;
    auto const wide = head + "\n" + std::string(50, 'm') + "\n" + tail;
    // floor(2 * 35 / 5) = 14 characters are 18 bytes here. Only the line of m's counts as omitted,
    // not the newlines around it.
    EXPECT_EQ(trim_log_excerpt(wide, 35), excerpt(head, 1, "", tail));
}
