/*
 * Checks read_log_text on real files in a temporary folder: it returns the file's text whole, or
 * an error whose message names the path and the reason. A file over the byte limit and a path that
 * is no regular file give InvalidInput; gzip data and bytes that are not UTF-8 give Io. Whole
 * messages are compared, so rewording one means changing it here too.
 */
#include "temp_dir.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/diagnostics/log_file.hpp>

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

using namespace orvane;
using diagnostics::read_log_text;

TEST(ReadLogText, ReadsTextUpToTheLimit)
{
    orvane::testing::TempDir dir;
    auto const file = dir.path() / "latest.log";
    // 45 bytes but 44 characters, as the accented letter takes two bytes. The limit is inclusive,
    // and the refusal at 44 shows that it counts bytes. The expected message spells out that 44,
    // so it must follow any change to this text.
    std::string const text = "[Client thread/INFO]: Setting user: Steve\n\u00e9\n";
    ASSERT_TRUE(core::write_file_bytes(file, text));
    auto const read = read_log_text(file, text.size());
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, text);

    auto const larger = read_log_text(file, text.size() - 1);
    ASSERT_FALSE(larger);
    EXPECT_EQ(larger.error().kind(), core::ErrorKind::InvalidInput);
    EXPECT_EQ(larger.error().message(),
              "invalid input: " + file.string() + " is larger than 44 bytes, the most a log analysis reads; paste the part around the "
                              "crash instead");
}

TEST(ReadLogText, RefusesWhatIsNoTextWithThePath)
{
    orvane::testing::TempDir dir;
    struct Case {
        std::string name;
        std::string bytes;
        std::string reason;
    };
    // The explicit length 8 is needed because a plain literal would end at the first zero byte,
    // after three. Those bytes are not valid UTF-8 either, so the gzip reason has to win over the
    // UTF-8 one. In the second file 0xe9 opens a three-byte sequence that the newline breaks.
    std::vector<Case> const cases {
        { "crash.txt.gz", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8),
          "the file is gzip-compressed; unpack it first and choose the log inside" },
        { "latin1.log", "caf\xe9\n", "the file is not UTF-8 text" },
    };
    for (auto const& [name, bytes, reason] : cases) {
        SCOPED_TRACE(name);
        auto const file = dir.path() / name;
        ASSERT_TRUE(core::write_file_bytes(file, bytes));
        auto const read = read_log_text(file);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind(), core::ErrorKind::Io);
        EXPECT_EQ(read.error().message(), "i/o error at " + file.string() + ": " + reason);
    }

    auto const missing = read_log_text(dir.path() / "missing.log");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "i/o error at " + (dir.path() / "missing.log").string()
                                             + ": No such file or directory");
}

// A chosen "log" that is a FIFO hung the analysis in open(); a folder or a FIFO is refused before any read.
TEST(ReadLogText, RefusesWhatIsNoRegularFileWithoutWaiting)
{
    orvane::testing::TempDir dir;
    auto const fifo = dir.path() / "latest.log";
    // Nothing opens the FIFO for writing, so a blocking open for reading would hang this test
    // instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (auto const& path : { fifo, dir.path() }) {
        SCOPED_TRACE(path.string());
        auto const read = read_log_text(path);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind(), core::ErrorKind::InvalidInput);
        EXPECT_EQ(read.error().message(), "invalid input: " + path.string() + " is not a regular file");
    }
}
