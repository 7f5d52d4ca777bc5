#include "db_fixture.hpp"
#include "log_capture.hpp"

#include <orvane/core/time.hpp>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <random>
#include <string_view>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvane;
using namespace orvane::db;
using namespace orvane::db::testing;
using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

namespace {

void write_random_bytes(fs::path const& file, std::size_t size)
{
    std::mt19937 generator(42);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(generator());
    std::ofstream(file, std::ios::binary) << bytes;
}

std::vector<std::string> names_in(fs::path const& folder)
{
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string stamp_now()
{
    return core::format_compact_stamp(std::chrono::system_clock::now());
}

// Hears every try at switching a file to WAL on the connections opened while it lives: the engine calls each
// automatic extension on a new connection, which sets a trace that hears each statement as it starts.
class WalSwitchTries {
public:
    WalSwitchTries()
    {
        std::lock_guard const guard(heard().mutex);
        heard().count = 0;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&watch));
    }
    WalSwitchTries(WalSwitchTries const&) = delete;
    WalSwitchTries& operator=(WalSwitchTries const&) = delete;
    ~WalSwitchTries() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&watch)); }

    // True once the switch has been tried `count` times; false when it was not within `limit`.
    [[nodiscard]] bool wait_for(int count, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(heard().mutex);
        return heard().changed.wait_for(lock, limit, [count] { return heard().count >= count; });
    }

private:
    struct Heard {
        std::mutex mutex;
        std::condition_variable changed;
        int count = 0;
    };
    // Static: the engine's automatic extensions take no context, and a connection may outlive the watch.
    static Heard& heard()
    {
        static Heard shared;
        return shared;
    }

    static int watch(sqlite3* handle, char const**, sqlite3_api_routines const*)
    {
        sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &statement_started, nullptr);
        return SQLITE_OK;
    }

    static int statement_started(unsigned, void*, void*, void* sql)
    {
        if (std::string_view(static_cast<char const*>(sql)).find("journal_mode = WAL") != std::string_view::npos) {
            std::lock_guard const guard(heard().mutex);
            ++heard().count;
            heard().changed.notify_all();
        }
        return 0;
    }
};

class OpenDatabase : public ::testing::Test {
protected:
    [[nodiscard]] fs::path folder() const { return m_folder.path() / "db"; }
    [[nodiscard]] fs::path file() const { return folder() / "orvane.db"; }

private:
    TempFolder m_folder;
};

} // namespace

TEST_F(OpenDatabase, FreshFileIsConfiguredAndMigratedOnce)
{
    LogCapture log;
    watch_connections();
    {
        auto database = Database::open(file());
        ASSERT_TRUE(database) << database.error().message();
        EXPECT_EQ(database->schema_version(), 1u);
        // These settings belong to the connection, so only the launcher's own connection can tell them.
        struct Case {
            char const* pragma;
            std::string_view value;
        };
        for (auto const& [pragma, value] : { Case { "PRAGMA journal_mode", "wal" },
                                             Case { "PRAGMA synchronous", "1" }, // NORMAL
                                             Case { "PRAGMA foreign_keys", "1" },
                                             Case { "PRAGMA busy_timeout", "5000" } }) {
            sqlite3_stmt* statement = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(last_opened_connection, pragma, -1, &statement, nullptr), SQLITE_OK);
            ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
            EXPECT_EQ(std::string_view(reinterpret_cast<char const*>(sqlite3_column_text(statement, 0))), value)
                << pragma;
            sqlite3_finalize(statement);
        }
    }
    EXPECT_THAT(log.text(), HasSubstr("migration applied"));
    EXPECT_THAT(log.text(), HasSubstr("initial_schema"));
    EXPECT_THAT(log.text(), Not(HasSubstr("WARN")));
    EXPECT_EQ(query_raw(file(), "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(query_raw(file(), "PRAGMA user_version"), "1");

    LogCapture reopen_log;
    auto reopened = Database::open(file());
    ASSERT_TRUE(reopened) << reopened.error().message();
    EXPECT_THAT(reopen_log.text(), Not(HasSubstr("migration applied")));
    EXPECT_EQ(names_in(folder()), (std::vector<std::string> { "orvane.db", "orvane.db-shm", "orvane.db-wal" }));
}

TEST_F(OpenDatabase, RandomBytesAreMovedAsideWithTheirLogAndAFreshDatabaseOpens)
{
    fs::create_directories(folder());
    write_random_bytes(file(), 8192);
    write_random_bytes(fs::path(file()) += "-wal", 4096);
    LogCapture log;

    auto const before = stamp_now();
    auto database = Database::open(file());
    auto const after = stamp_now();
    ASSERT_TRUE(database) << database.error().message();
    EXPECT_EQ(database->schema_version(), 1u);

    // Named by the second of the move, whichever of the seconds the open took that was.
    ASSERT_TRUE(database->moved_aside());
    auto const moved = database->moved_aside()->filename().string();
    std::string_view const prefix = "orvane.db.corrupt-";
    ASSERT_TRUE(moved.starts_with(prefix)) << moved;
    auto const stamp = moved.substr(prefix.size());
    EXPECT_EQ(stamp.size(), before.size()) << moved;
    EXPECT_GE(stamp, before) << moved; // These stamps sort as the times they name.
    EXPECT_LE(stamp, after) << moved;
    EXPECT_EQ(fs::file_size(folder() / moved), 8192u);
    EXPECT_EQ(fs::file_size(folder() / (moved + "-wal")), 4096u);
    EXPECT_EQ(names_in(folder()), (std::vector<std::string> { "orvane.db", "orvane.db-shm", "orvane.db-wal", moved,
                                                              moved + "-shm", moved + "-wal" }));
    EXPECT_THAT(log.text(), HasSubstr("database was unreadable and has been moved to " + (folder() / moved).string()));
}

TEST_F(OpenDatabase, SecondMoveInTheSameSecondKeepsTheFirstCopy)
{
    fs::create_directories(folder());
    // Plant copies under every name the next minute could produce: however loaded the machine, the open moves the
    // file within it and finds its name taken.
    std::vector<std::string> stamps;
    auto const now = std::chrono::system_clock::now();
    for (int second = 0; second <= 60; ++second)
        stamps.push_back(core::format_compact_stamp(now + std::chrono::seconds(second)));
    for (auto const& planted : stamps)
        std::ofstream(folder() / ("orvane.db.corrupt-" + planted)) << "first copy";
    write_random_bytes(file(), 4096);

    ASSERT_TRUE(Database::open(file()));

    for (auto const& planted : stamps) {
        std::ifstream first(folder() / ("orvane.db.corrupt-" + planted));
        std::string content((std::istreambuf_iterator<char>(first)), {});
        EXPECT_EQ(content, "first copy");
    }
    auto const names = names_in(folder());
    auto const second_copies = std::count_if(names.begin(), names.end(), [](std::string const& name) {
        return name.starts_with("orvane.db.corrupt-") && name.ends_with("-2");
    });
    EXPECT_EQ(second_copies, 1) << ::testing::PrintToString(names);
}

TEST_F(OpenDatabase, DatabaseLockedByAnotherProcessIsLeftAlone)
{
    ASSERT_TRUE(Database::open(file()));
    execute_raw(file(), "CREATE TABLE keep_me (x); INSERT INTO keep_me VALUES (7);");

    int locked[2];
    int release[2];
    ASSERT_EQ(::pipe(locked), 0);
    ASSERT_EQ(::pipe(release), 0);
    auto const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Holds the file the way a foreign tool can: exclusive locking mode and an open write transaction.
        sqlite3* handle = nullptr;
        sqlite3_open(file().c_str(), &handle);
        auto const code = sqlite3_exec(handle,
                                       "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; "
                                       "INSERT INTO keep_me VALUES (8);",
                                       nullptr, nullptr, nullptr);
        char const ready = code == SQLITE_OK ? 'y' : 'n';
        (void)!::write(locked[1], &ready, 1);
        char done = 0;
        (void)!::read(release[0], &done, 1);
        ::_exit(0);
    }
    char ready = 0;
    ASSERT_EQ(::read(locked[0], &ready, 1), 1);
    ASSERT_EQ(ready, 'y');

    auto opened = Database::open(file());

    char const done = 'x';
    (void)!::write(release[1], &done, 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : { locked[0], locked[1], release[0], release[1] })
        ::close(fd);

    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind(), core::ErrorKind::Database);
    EXPECT_THAT(opened.error().message(), HasSubstr("locked"));
    for (auto const& name : names_in(folder()))
        EXPECT_THAT(name, Not(HasSubstr("corrupt")));
    EXPECT_EQ(query_raw(file(), "SELECT COUNT(*) FROM keep_me"), "1");
}

// Starts at once on a new data folder: the engine refuses the switch of a file still in rollback mode to WAL
// while another connection writes it, at once and without the busy wait, and one start in several failed
// "database is locked". The open waits for the writer, within its bound.
TEST_F(OpenDatabase, ANewFileAnotherConnectionWritesIsOpenedOnceItIsDone)
{
    // Bounds for a loaded machine: neither is what is shown here.
    constexpr auto open_bound = std::chrono::minutes(1);
    constexpr auto refusal_bound = std::chrono::minutes(1);
    fs::create_directories(folder());
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &writer), SQLITE_OK);
    // Another start waits for the locks as the launcher does. Its commit needs the file to itself, which each of
    // the open's tries holds shared for a moment: without the wait the commit failed "busy", the writer kept the
    // file, and the open gave up on it.
    sqlite3_busy_timeout(writer, static_cast<int>(std::chrono::milliseconds(open_bound).count()));
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN; CREATE TABLE written_first (x);", nullptr, nullptr, nullptr), SQLITE_OK);
    WalSwitchTries tries;
    bool refused = false;
    int committed = SQLITE_ERROR;
    std::jthread finisher([&] {
        // The switch tried again: the first try was refused, and the open is waiting for the writer.
        refused = tries.wait_for(2, refusal_bound);
        committed = sqlite3_exec(writer, "COMMIT;", nullptr, nullptr, nullptr);
    });

    auto opened = Database::open(file(), open_bound);
    finisher.join();
    sqlite3_close(writer);

    EXPECT_TRUE(refused) << "the open did not wait for the writer";
    EXPECT_EQ(committed, SQLITE_OK);
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(query_raw(file(), "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(query_raw(file(), "SELECT COUNT(*) FROM written_first"), "0");
}

TEST_F(OpenDatabase, UnreadablePathIsLeftAlone)
{
    // A folder where the file should be: the engine cannot open it, and it is not damaged data to set aside.
    fs::create_directories(file() / "inside");
    auto opened = Database::open(file());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind(), core::ErrorKind::Database);
    EXPECT_TRUE(fs::is_directory(file() / "inside"));
    EXPECT_EQ(names_in(folder()), std::vector<std::string> { "orvane.db" });
}

// A home of 500 characters ended the launcher with the engine's "unable to open database file", which does not
// say that the path is what it cannot take. A path the engine takes opens.
TEST_F(OpenDatabase, APathLongerThanTheEngineTakesIsNamedSo)
{
    struct Case {
        std::size_t length;
        bool opens;
    };
    for (auto const [length, opens] : { Case { 504, true }, Case { 505, false }, Case { 585, false } }) {
        SCOPED_TRACE(length);
        // Folders of up to 200 bytes each: the file system's limit on one name is not what is tried here.
        auto file = folder();
        while (file.native().size() + 201 + 10 < length)
            file /= std::string(200, 'h');
        file /= std::string(length - file.native().size() - 1 - 10, 'd');
        file /= "orvane.db";
        file += std::string(length - file.native().size(), 'x');
        ASSERT_EQ(file.native().size(), length);
        auto const opened = Database::open(file);
        EXPECT_EQ(opened.has_value(), opens);
        if (!opened) {
            EXPECT_EQ(opened.error(), core::CoreError::database(fmt::format(
                                          "cannot open {}: its path is {} bytes long, more than the 504 the database "
                                          "engine can open",
                                          file.string(), length)));
        }
    }
}

TEST_F(OpenDatabase, FileInTheWayOfTheFolderIsAnIoError)
{
    fs::create_directories(folder().parent_path());
    std::ofstream(folder()) << "not a folder";
    auto opened = Database::open(file());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind(), core::ErrorKind::Io);
    EXPECT_EQ(opened.error().path(), folder());
}

TEST_F(OpenDatabase, RefusesSchemasItCannotRead)
{
    struct Case {
        std::string_view user_version;
        std::string_view error;
    };
    Case const cases[] = {
        { "2", "database error: database schema v2 is newer than this launcher supports (v1); update Orvane Launcher "
               "instead of downgrading it" },
        { "-1", "database error: column 0 holds -1, out of range for u32" },
    };
    fs::create_directories(folder());
    for (auto const& [user_version, error] : cases) {
        SCOPED_TRACE(user_version);
        fs::remove(file());
        execute_raw(file(), "CREATE TABLE foreign_data (x); PRAGMA user_version = " + std::string(user_version));
        auto opened = Database::open(file());
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().message(), error);
        EXPECT_EQ(query_raw(file(), "PRAGMA user_version"), user_version);
        EXPECT_EQ(query_raw(file(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'instances'"), "0");
    }
}

TEST_F(OpenDatabase, CompletesASchemaLeftHalfWay)
{
    fs::create_directories(folder());
    execute_raw(file(), "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                        "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                        "INSERT INTO settings VALUES ('theme', '\"light\"');");
    auto database = Database::open(file());
    ASSERT_TRUE(database) << database.error().message();
    EXPECT_EQ(database->schema_version(), 1u);
    EXPECT_EQ(
        query_raw(file(), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name != 'sqlite_sequence'"),
        "14");
    EXPECT_EQ(query_raw(file(), "SELECT value FROM settings WHERE key = 'theme'"), "\"light\"");
}
