#include "temp_dir.hpp"

#include <orvane/minecraft/game_log_tail.hpp>

#include "masked_log_lines.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>

using namespace orvane::minecraft;
using orvane::testing::TempDir;
namespace fs = std::filesystem;

namespace {

void write_log(fs::path const& dir, std::string const& bytes)
{
    fs::create_directories(dir / "logs");
    std::ofstream(dir / "logs/latest.log", std::ios::binary) << bytes;
}

} // namespace

TEST(LastLines, SplitsAtLineFeedsAndDropsCarriageReturns)
{
    struct Case {
        std::string_view text;
        std::size_t count;
        std::string_view expected;
    };
    Case const cases[] = {
        { "a\r\nb\r\nc\r\n", 2, "b\nc" },
        { "a\nb\nc", 10, "a\nb\nc" },
        { "a\n\nb\n", 2, "\nb" },
        { "\na", 5, "\na" },
        { "a\nb\n", 0, "" },
        { "", 3, "" },
        { "only\r", 1, "only" },
    };
    for (auto const& [text, count, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(last_lines(text, count), expected);
    }
}

TEST(GameLogTail, KeepsAtMostFiveThousandMaskedLines)
{
    TempDir temp;
    std::string log;
    for (int line = 1; line <= 6000; ++line)
        log += fmt::format("line {}\r\n", line);
    log += "Setting user: Steve --accessToken eyJhbGciOi.secret\r\n";
    write_log(temp.path(), log);

    auto const tail = game_log_tail(temp.path(), 10'000);
    ASSERT_TRUE(tail) << tail.error().message();
    EXPECT_EQ(std::count(tail->begin(), tail->end(), '\n'), 4999);
    EXPECT_TRUE(tail->starts_with("line 1002\n"));
    EXPECT_TRUE(tail->ends_with("line 6000\nSetting user: Steve --accessToken ***redacted***"));
    EXPECT_EQ(tail->find('\r'), std::string::npos);
    EXPECT_EQ(tail->find("secret"), std::string::npos);

    auto const default_tail = game_log_tail(temp.path(), std::nullopt);
    ASSERT_TRUE(default_tail);
    EXPECT_EQ(std::count(default_tail->begin(), default_tail->end(), '\n'), 199);
    EXPECT_EQ(game_log_tail(temp.path(), 0).value_or("failed"), "");
}

// A kept log is masked as a whole when its tail is read: each of these lines was masked wrongly there.
TEST(GameLogTail, MasksEveryLineTheMaskingOnceReadWrongly)
{
    TempDir temp;
    write_log(temp.path(), orvane::testing::printed_log_text());
    EXPECT_EQ(game_log_tail(temp.path(), 1000).value_or("failed"), orvane::testing::masked_log_text());
}

// A runaway game can write one line for ever: the tail reads a bounded end of it, never the whole file.
TEST(GameLogTail, AnEndlessLineCostsAtMostTheByteLimit)
{
    TempDir temp;
    std::string log(max_log_tail_bytes + (3 << 20), 'x');
    log += "\nthe crash\n";
    write_log(temp.path(), log);

    EXPECT_EQ(game_log_tail(temp.path(), 1).value_or("failed"), "the crash");
    // The endless line is cut at the limit, and a cut line is not shown.
    EXPECT_EQ(game_log_tail(temp.path(), 3).value_or("failed"), "the crash");
}

TEST(GameLogTail, NoLogIsEmptyAndAnUnreadableOneNamesTheFile)
{
    TempDir temp;
    EXPECT_EQ(game_log_tail(temp.path(), 10).value_or("failed"), "");

    write_log(temp.path(), "ok\n\xC3\x28\n");
    auto const tail = game_log_tail(temp.path(), 10);
    ASSERT_FALSE(tail);
    EXPECT_EQ(tail.error().kind(), orvane::core::ErrorKind::Io);
    EXPECT_EQ(tail.error().path(), temp.path() / "logs/latest.log");
}

// The byte window of a long line can start inside a character: the tail starts at the next whole character, so a
// valid log always shows, whatever the character's length and where the cut falls.
TEST(GameLogTail, AWindowCutInsideACharacterStartsAtTheNextOne)
{
    for (std::string_view const character : { "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E" }) { // é, €, 𝄞
        for (std::size_t shift = 0; shift < character.size(); ++shift) {
            SCOPED_TRACE(fmt::format("{} bytes a character, shifted by {}", character.size(), shift));
            TempDir temp;
            std::string log = "first line" + std::string(shift, '!') + "\n";
            auto const repeats = max_log_tail_bytes / character.size() + 1;
            log.reserve(log.size() + repeats * character.size() + 1);
            for (std::size_t i = 0; i < repeats; ++i)
                log += character;
            log += 'z';
            write_log(temp.path(), log);

            auto const tail = game_log_tail(temp.path(), 1);
            ASSERT_TRUE(tail) << tail.error().message();
            EXPECT_EQ(tail->size() % character.size(), 1U);
            EXPECT_TRUE(tail->starts_with(character));
            EXPECT_TRUE(tail->ends_with(std::string(character) + "z"));
            EXPECT_GT(tail->size(), max_log_tail_bytes - character.size());
        }
    }
}
