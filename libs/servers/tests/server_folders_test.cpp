// A new server's folder, the destination of a deleted one, and the console log's tail read from its end.
#include "masked_log_lines.hpp"
#include "temp_dir.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/servers/server_folders.hpp>

#include <gtest/gtest.h>

#include <fstream>

using namespace orvane;
using namespace orvane::servers;
namespace fs = std::filesystem;

TEST(ServerFolders, CreationChecksNamePortAndMemoryAndWritesTheDefaults)
{
    orvane::testing::TempDir dir;
    auto const servers = dir.path() / "servers";
    struct Case {
        std::string name;
        std::uint32_t memory;
        std::uint16_t port;
        std::string refusal;
    };
    for (auto const& c : std::vector<Case> { { "   ", 2048, 25565, "" }, { "Fine", 2048, 0, "the port cannot be 0" },
             { "Fine", 1023, 25565, "a server needs at least 1024 MB" } }) {
        SCOPED_TRACE(c.name);
        auto const created = create_server_folder(c.name, servers, c.memory, c.port);
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error().kind(), core::ErrorKind::InvalidInput);
        if (!c.refusal.empty()) {
            EXPECT_EQ(created.error().text(), c.refusal);
        }
    }
    EXPECT_FALSE(fs::exists(servers));

    auto const symbols = create_server_folder("!!!", servers, 1024, 25565);
    ASSERT_TRUE(symbols) << symbols.error().message();
    EXPECT_TRUE(symbols->id.starts_with("server-")) << symbols->id;

    auto const created = create_server_folder("  My World ", servers, 1024, 25570);
    ASSERT_TRUE(created) << created.error().message();
    EXPECT_TRUE(created->id.starts_with("my-world-")) << created->id;
    EXPECT_EQ(created->dir, servers / created->id);
    EXPECT_EQ(core::read_file_bytes(created->dir / "server.properties").value_or(""),
              "motd=A Orvane Launcher server \u2014 My World\nserver-port=25570\nmax-players=20\nview-distance=10\n"
              "simulation-distance=8\nonline-mode=true\nenable-command-block=false\nspawn-protection=16\n");

    // A file where the servers folder should be.
    auto const blocked = create_server_folder("Blocked", created->dir / "server.properties", 1024, 25565);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().kind(), core::ErrorKind::Io);
}

TEST(ServerFolders, DeletedServersGoUnderAStampedName)
{
    auto const instant = std::chrono::sys_days { std::chrono::year { 2026 } / 1 / 31 } + std::chrono::hours(7)
        + std::chrono::minutes(4) + std::chrono::seconds(5) + std::chrono::milliseconds(900);
    EXPECT_EQ(deleted_server_destination("/data/backups", "friends-0a1b2c3d", instant),
              fs::path("/data/backups/servers/20260131-070405-friends-0a1b2c3d"));
}

TEST(ServerFolders, LogTailCountsLinesFromTheEnd)
{
    orvane::testing::TempDir dir;
    EXPECT_EQ(server_log_tail(dir.path(), std::nullopt).value_or("x"), "");
    fs::create_directories(dir.path() / "logs" / "latest.log");
    EXPECT_EQ(server_log_tail(dir.path(), std::nullopt).value_or("x"), "");
    fs::remove(dir.path() / "logs" / "latest.log");

    ASSERT_TRUE(core::write_file_bytes(dir.path() / "logs" / "latest.log", "one\r\ntwo\nthree\n"));
    struct Case {
        std::optional<std::uint64_t> lines;
        std::string tail;
    };
    for (auto const& c : { Case { 0, "three" }, Case { 2, "two\nthree" }, Case { 100000, "one\ntwo\nthree" },
             Case { std::nullopt, "one\ntwo\nthree" } }) {
        EXPECT_EQ(server_log_tail(dir.path(), c.lines).value_or("<error>"), c.tail);
    }

    ASSERT_TRUE(core::write_file_bytes(dir.path() / "logs" / "latest.log", "bad \xff\nfine\n"));
    auto const bad = server_log_tail(dir.path(), 5);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind(), core::ErrorKind::Io);
}

// The live console masks secrets, so the log file's tail must too: a plugin or the server itself can print a token.
TEST(ServerFolders, LogTailMasksSecrets)
{
    orvane::testing::TempDir dir;
    fs::create_directories(dir.path() / "logs");
    ASSERT_TRUE(core::write_file_bytes(dir.path() / "logs" / "latest.log",
                                       "[12:00:00] [Server thread/INFO]: Starting\n"
                                       "[12:00:01] [Auth/DEBUG]: {\"access_token\": \"eyJhbGciOi.x\"}\n"
                                       "[12:00:02] [Server thread/INFO]: Cookie: session=s3cr3t; theme=dark\n"));
    auto const tail = server_log_tail(dir.path(), std::nullopt);
    ASSERT_TRUE(tail) << tail.error().message();
    EXPECT_EQ(*tail, "[12:00:00] [Server thread/INFO]: Starting\n"
                     "[12:00:01] [Auth/DEBUG]: {\"access_token\": \"***redacted***\"}\n"
                     "[12:00:02] [Server thread/INFO]: Cookie: session=***redacted***; theme=***redacted***");
}

// Each of these lines was masked wrongly in the server's log tail.
TEST(ServerFolders, LogTailMasksEveryLineTheMaskingOnceReadWrongly)
{
    orvane::testing::TempDir dir;
    fs::create_directories(dir.path() / "logs");
    ASSERT_TRUE(core::write_file_bytes(dir.path() / "logs" / "latest.log", orvane::testing::printed_log_text()));
    EXPECT_EQ(server_log_tail(dir.path(), std::nullopt).value_or("<error>"), orvane::testing::masked_log_text());
}

// A long log whose start is not UTF-8: only the end is read, so the tail comes back (reading it all would fail on
// the first bytes), and at most 5000 lines of it. The size does not matter to the proof, so the file stays small.
TEST(ServerFolders, ALargeLogTailsWithoutReadingItAll)
{
    orvane::testing::TempDir dir;
    fs::create_directories(dir.path() / "logs");
    auto const log = dir.path() / "logs" / "latest.log";
    {
        std::ofstream out(log, std::ios::binary);
        out << "\xff\xfe not text\n";
        std::string const block(64 * 1024, 'a');
        for (int i = 0; i < 200; ++i)
            out << block << '\n';
        for (int i = 0; i < 6000; ++i)
            out << "line " << i << '\n';
    }
    auto const tail = server_log_tail(dir.path(), 100000);
    ASSERT_TRUE(tail) << tail.error().message();
    EXPECT_TRUE(tail->starts_with("line 1000\n")) << tail->substr(0, 40);
    EXPECT_TRUE(tail->ends_with("\nline 5999"));
}

// One endless line of two-byte characters whose read window starts inside one: the tail starts at the next.
TEST(ServerFolders, ALogTailCutInsideACharacterStillShows)
{
    orvane::testing::TempDir dir;
    fs::create_directories(dir.path() / "logs");
    {
        std::ofstream out(dir.path() / "logs" / "latest.log", std::ios::binary);
        out << "first line\n";
        for (int i = 0; i < 4'500'000; ++i)
            out << "\xC3\xA9";
        out << 'z';
    }
    auto const tail = server_log_tail(dir.path(), 1);
    ASSERT_TRUE(tail) << tail.error().message();
    EXPECT_TRUE(tail->starts_with("\xC3\xA9"));
    EXPECT_TRUE(tail->ends_with("\xC3\xA9z"));
}
