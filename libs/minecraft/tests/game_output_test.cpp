#include "masked_log_lines.hpp"
#include "temp_dir.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/unique_fd.hpp>
#include <orvane/minecraft/game_output.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace orvane;
using namespace orvane::minecraft;
namespace fs = std::filesystem;

namespace {

// Pumps what a game would print through a real pipe, the writer on its own thread as the child would be.
std::vector<std::string> pump(std::string const& printed, GameOutputLog& log, std::string_view access_token = {})
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {};
    core::UniqueFd read_end(ends[0]);
    std::thread writer([fd = core::UniqueFd(ends[1]), printed]() {
        for (std::size_t done = 0; done < printed.size();) {
            auto const wrote = ::write(fd.get(), printed.data() + done, printed.size() - done);
            if (wrote <= 0)
                return;
            done += static_cast<std::size_t>(wrote);
        }
    });
    std::vector<std::string> lines;
    pump_game_output(read_end.get(), log, access_token,
                     [&lines](std::string_view line) { lines.emplace_back(line); });
    writer.join();
    return lines;
}

} // namespace

TEST(PumpGameOutput, DeliversEveryLineMaskedToLogAndCallback)
{
    orvane::testing::TempDir temp;
    auto const file = temp.path() / "launcher-output.log";
    std::ofstream(file) << "output of the previous launch\n";
    auto log = GameOutputLog::create(file);
    ASSERT_TRUE(log) << log.error().message();

    auto const lines = pump(
        "first\r\n\nSetting user: --accessToken eyJ.secret.sig\nbad \xff byte\nlast without line feed", **log);
    std::vector<std::string> const expected { "first", "", "Setting user: --accessToken ***redacted***",
        "bad \xEF\xBF\xBD byte", "last without line feed" };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(core::read_file_bytes(file).value_or(""),
              "first\n\nSetting user: --accessToken ***redacted***\nbad \xEF\xBF\xBD byte\nlast without line feed\n");
}

// The markers redact_secrets knows miss most of the ways a game or a mod prints the token (each of these got through);
// the session's exact value is masked wherever it appears, in the events and in the log alike.
TEST(PumpGameOutput, MasksTheSessionTokenInEveryForm)
{
    orvane::testing::TempDir temp;
    auto const file = temp.path() / "launcher-output.log";
    auto log = GameOutputLog::create(file);
    ASSERT_TRUE(log) << log.error().message();
    std::string const token = "eyJhbGciOiJ.session.sig";
    std::vector<std::string> const printed {
        "accessToken=" + token,
        "--accessToken=" + token,
        "--accessToken\t" + token,
        "token:" + token + ":0123abcd",
        "--accessToken",
        token,
        "two: " + token + token,
        "score 0 of 10",
    };
    std::string joined;
    for (auto const& line : printed)
        joined += line + "\n";
    auto const lines = pump(joined, **log, token);
    ASSERT_EQ(lines.size(), printed.size());
    for (auto const& line : lines)
        EXPECT_EQ(line.find("session"), std::string::npos) << line;
    EXPECT_EQ(lines[3], "token:***redacted***"); // The session form masks its value to the end of the word.
    EXPECT_EQ(lines[5], "***redacted***");
    EXPECT_EQ(core::read_file_bytes(file).value_or("").find("session"), std::string::npos);

    // An offline player's token "0" is no secret: masking it would garble every number the game prints.
    EXPECT_EQ(pump("score 0 of 10\n", **log, "0"), std::vector<std::string> { "score 0 of 10" });
}

// The game prints a key and its value on two lines (pretty-printed JSON, a header logged in parts); each line
// masked alone showed the value in the events and the kept log.
TEST(PumpGameOutput, MasksAValueOnTheLineAfterItsKey)
{
    orvane::testing::TempDir temp;
    auto const file = temp.path() / "launcher-output.log";
    auto log = GameOutputLog::create(file);
    ASSERT_TRUE(log) << log.error().message();

    auto const lines = pump("{\n  \"access_token\":\n      \"eyJ.split.sig\",\n}\naccessToken=\neyJ.split.sig\n"
                            "Authorization: Bearer\neyJ.split.sig\nscore 7\n",
                            **log);
    std::vector<std::string> const expected { "{", R"(  "access_token":)", R"(      "***redacted***",)", "}",
        "accessToken=", "***redacted***", "Authorization: Bearer", "***redacted***", "score 7" };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(core::read_file_bytes(file).value_or("eyJ").find("eyJ"), std::string::npos);
}

// Each of these showed a value's tail, masked a line's prefix or a word of prose, or showed a token without a key,
// in the events and the kept log; a masked line read back lost a word.
TEST(PumpGameOutput, MasksEveryLineTheMaskingOnceReadWrongly)
{
    orvane::testing::TempDir temp;
    auto const file = temp.path() / "launcher-output.log";
    auto log = GameOutputLog::create(file);
    ASSERT_TRUE(log) << log.error().message();

    auto const lines = pump(orvane::testing::printed_log_text(), **log);
    std::vector<std::string> expected;
    for (auto const& line : orvane::testing::printed_log_lines)
        expected.emplace_back(line.masked);
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(core::read_file_bytes(file).value_or(""), orvane::testing::masked_log_text() + "\n");
}

TEST(PumpGameOutput, TwoStreamsNeverSplitEachOthersLines)
{
    orvane::testing::TempDir temp;
    auto log = GameOutputLog::create(temp.path() / "launcher-output.log");
    ASSERT_TRUE(log);
    std::string out;
    std::string err;
    for (int index = 0; index < 2000; ++index) {
        out += "stdout line " + std::to_string(index) + " " + std::string(100, 'o') + "\n";
        err += "stderr line " + std::to_string(index) + " " + std::string(100, 'e') + "\n";
    }
    std::thread second([&] { pump(err, **log); });
    pump(out, **log);
    second.join();

    std::ifstream in(temp.path() / "launcher-output.log");
    int count = 0;
    for (std::string line; std::getline(in, line); ++count) {
        auto const tail = line.substr(line.size() - 100);
        EXPECT_TRUE(tail == std::string(100, 'o') || tail == std::string(100, 'e')) << line;
    }
    EXPECT_EQ(count, 4000);
}

TEST(GameOutputLog, ReportsAnUnwritablePlace)
{
    orvane::testing::TempDir temp;
    std::ofstream(temp.path() / "logs") << "a file where the folder should be";
    auto const log = GameOutputLog::create(temp.path() / "logs" / "launcher-output.log");
    ASSERT_FALSE(log);
    EXPECT_EQ(log.error().kind(), core::ErrorKind::Io);
}
