// A streamed answer arrives cut anywhere: tokens must come out whole, in order, and a broken line must stop it.
#include <orvane/ai/stream_lines.hpp>

#include <orvane/core/error.hpp>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::ai;

namespace {

// Checks how a streamed chat answer, one JSON object per line, turns into tokens.
// parse_stream_line takes a single line; feed_stream_lines takes chunks, returns the tokens of the
// lines that ended and keeps the rest in the LineBuffer for the next call. After the last chunk,
// finish_stream_lines yields the token of a line that got no line feed. line_of pastes its content
// unescaped, so a quote or backslash in it would change the JSON.
std::string line_of(std::string_view content)
{
    return std::string(R"({"message":{"role":"assistant","content":")") + std::string(content) + "\"}}";
}

} // namespace

TEST(StreamLines, ParsesOneLine)
{
    struct Case {
        std::string line;
        std::optional<std::string> token;
        std::string failure;
    };
    Case const cases[] = {
        { "", std::nullopt, "" },
        { " \t\r\f ", std::nullopt, "" },
        { line_of("Hi"), "Hi", "" },
        { line_of("Hi") + "\r", "Hi", "" },
        { line_of(""), std::nullopt, "" },
        { R"({"done":true})", std::nullopt, "" },
        { R"({"error":"model not found","message":{"role":"assistant","content":"x"}})", std::nullopt,
          "network error: Ollama: model not found" },
        { "not json", std::nullopt, "network error: unexpected Ollama stream line: " },
        { line_of("a") + " trailing", std::nullopt, "network error: unexpected Ollama stream line: " },
        { R"({"error":"a","error":"b"})", std::nullopt, "network error: unexpected Ollama stream line: duplicate field `error`" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.line);
        auto const parsed = parse_stream_line(c.line);
        if (c.failure.empty()) {
            ASSERT_TRUE(parsed) << parsed.error().message();
            EXPECT_EQ(*parsed, c.token);
        } else {
            ASSERT_FALSE(parsed);
            // Only the start is compared, so the JSON reader's own wording after the colon may
            // change without breaking the table.
            EXPECT_EQ(parsed.error().message().substr(0, c.failure.size()), c.failure);
        }
    }
}

TEST(StreamLines, KeepsLinesWholeAcrossChunks)
{
    LineBuffer buffer;
    auto const whole = line_of("Grüße") + "\n\n" + line_of(" there") + "\n" + line_of("!");
    // Cut inside the first line, inside the two-byte "ü", and leave the last line without its line feed.
    auto const cut_in_character = whole.find("ü") + 1;
    // The JSON before the content takes 42 bytes and "Gr" two more, so "ü" starts at byte 44 and
    // the cut is at 45.
    auto first = feed_stream_lines(buffer, std::string_view(whole).substr(0, cut_in_character));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->empty());
    auto second = feed_stream_lines(buffer, std::string_view(whole).substr(cut_in_character));
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, (std::vector<std::string> { "Grüße", " there" }));
    auto last = finish_stream_lines(buffer);
    ASSERT_TRUE(last);
    EXPECT_EQ(*last, std::optional<std::string>("!"));
    EXPECT_TRUE(buffer.pending.empty());
}

TEST(StreamLines, ABrokenLineDropsTheTokensOfItsChunk)
{
    LineBuffer buffer;
    // The first line is valid, yet its token is lost too: the result holds either tokens or an
    // error.
    auto const failed = feed_stream_lines(buffer, line_of("kept?") + "\n{oops\n" + line_of("later") + "\n");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), core::ErrorKind::Http);
}

// A server that never sends a line feed filled memory, and each chunk searched the whole pending line again.
TEST(StreamLines, RefusesALineLongerThanItsBound)
{
    struct Case {
        std::string_view name;
        std::vector<std::string> chunks;
    };
    // The first case fails on its second chunk, as 10 bytes pending and 10 new ones make 20, over
    // the bound of 16. The second shows that a line feed in the same chunk does not excuse 17
    // bytes.
    Case const cases[] = {
        { "never ended", { std::string(10, 'x'), std::string(10, 'x') } },
        { "ended in one chunk", { std::string(17, 'x') + "\n" } },
        { "rest after a blank line", { "  \n" + std::string(17, 'x') } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        LineBuffer buffer { .pending = {}, .max_line_bytes = 16 };
        // Starts as a success so that the loop feeds the first chunk, and stops feeding at the
        // first failure.
        Result<std::vector<std::string>> fed = std::vector<std::string>();
        for (auto const& chunk : c.chunks)
            if (fed)
                fed = feed_stream_lines(buffer, chunk);
        ASSERT_FALSE(fed);
        EXPECT_EQ(fed.error().message(), "network error: Ollama stream line is longer than 16 bytes");
        EXPECT_TRUE(buffer.pending.empty());
    }
    LineBuffer fits { .pending = {}, .max_line_bytes = 16 };
    // Exactly 16 bytes pass, ended or pending, and the line feed is not counted. Spaces are used
    // because a blank line parses without an error.
    EXPECT_TRUE(feed_stream_lines(fits, std::string(16, ' ') + "\n" + std::string(16, ' ')));
}
