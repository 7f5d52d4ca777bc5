#include <orvane/core/line_reader.hpp>
#include <orvane/core/process.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace orvane::core;

namespace {

// `input` through a pipe, read in reads of `read_bytes` so lines straddle reads.
std::vector<std::string> lines_of(std::string_view input, LineLimits limits)
{
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    UniqueFd read_end(fds[0]);
    {
        UniqueFd write_end(fds[1]);
        EXPECT_EQ(::write(write_end.get(), input.data(), input.size()), static_cast<ssize_t>(input.size()));
    }
    std::vector<std::string> lines;
    EXPECT_TRUE(read_lines(
        read_end.get(), [&](std::string_view line) { lines.emplace_back(line); }, limits));
    return lines;
}

} // namespace

TEST(ReadLines, SplitsTrimsReplacesAndCuts)
{
    using Lines = std::vector<std::string>;
    struct Case {
        std::string_view input;
        Lines lines;
    };
    Case const cases[] = {
        { "", {} },
        { "a\nb\n", { "a", "b" } },
        { "a\r\nb", { "a", "b" } },                 // The last line needs no line feed.
        { "a\r\r\n\n", { "a\r", "" } },             // Only the CR right before the LF goes.
        { "x\r", { "x\r" } },
        { "ok\xff\xfe!\nnext\n", { "ok\xEF\xBF\xBD\xEF\xBF\xBD!", "next" } },
        { "abcdefghij\nk\n", { "abcdef", "k" } },    // Over the limit of 6: the rest of the line is dropped.
        { "abcdef\r\nk", { "abcdef", "k" } },         // Exactly the limit, before a CRLF.
        { "abcdefg", { "abcdef" } },
        { "abcd\xC3\xA9\nk", { "abcd\xC3\xA9", "k" } }, // A two-byte character that just fits.
        { "abcde\xC3\xA9z\nk", { "abcde", "k" } },      // Cut before a character, never inside it.
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        EXPECT_EQ(lines_of(c.input, { .read_bytes = 3, .max_line_bytes = 6 }), c.lines);
    }
}

TEST(ReadLines, ReadsAHugeLineThenBadBytesToTheEndOfAChildsOutput)
{
    ProcessSpec spec;
    spec.program = "/bin/sh";
    spec.args = { "-c", "head -c 10485760 /dev/zero | tr '\\000' a; printf '\\n\\377\\376 bad\\nafter\\r\\nlast'" };
    spec.stdout_mode = StdioMode::Pipe;
    auto child = spawn_process(spec);
    ASSERT_TRUE(child) << child.error().message();
    auto const out = child->take_stdout();

    std::vector<std::string> lines;
    std::size_t longest = 0;
    ASSERT_TRUE(read_lines(out.get(), [&](std::string_view line) {
        longest = std::max(longest, line.size());
        lines.emplace_back(line.substr(0, 16));
    }));
    EXPECT_EQ(longest, 64u * 1024);
    EXPECT_EQ(
        lines, (std::vector<std::string> { std::string(16, 'a'), "\xEF\xBF\xBD\xEF\xBF\xBD bad", "after", "last" }));
    EXPECT_TRUE(child->wait()->success());
}

// A writer out of our reach keeps the stream open: the reading ends when it is stopped, with what it read.
TEST(ReadLines, EndsOnceStoppedThoughTheStreamStaysOpen)
{
    int output[2];
    int stop[2];
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);
    UniqueFd const read_end(output[0]);
    UniqueFd const write_end(output[1]);
    UniqueFd const watched(stop[0]);
    UniqueFd trigger(stop[1]);
    ASSERT_EQ(::write(write_end.get(), "a\nb", 3), 3);

    std::vector<std::string> lines;
    auto const on_line = [&](std::string_view line) {
        lines.emplace_back(line);
        trigger.reset();
    };
    EXPECT_TRUE(read_lines_until(read_end.get(), watched.get(), on_line));
    EXPECT_EQ(lines, (std::vector<std::string> { "a", "b" }));
}
