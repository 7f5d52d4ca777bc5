// What the database tests share: a temporary data folder per test, an opened database in it, and a second,
// raw connection for planting rows the launcher itself would never write.
#pragma once

#include <orvane/db/database.hpp>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace orvane::db::testing {

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvane-db-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort(); // No test can run without its folder.
        m_path = pattern;
    }
    TempFolder(TempFolder const&) = delete;
    TempFolder& operator=(TempFolder const&) = delete;
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    [[nodiscard]] std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Runs `sql` on a connection of its own; fails the test when the engine refuses it.
inline void execute_raw(std::filesystem::path const& file, std::string const& sql)
{
    sqlite3* handle = nullptr;
    sqlite3_open(file.c_str(), &handle);
    sqlite3_busy_timeout(handle, 5000);
    char* error = nullptr;
    if (sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
        ADD_FAILURE() << "raw SQL failed: " << (error ? error : "?") << "\n" << sql;
    sqlite3_free(error);
    sqlite3_close(handle);
}

// The first column of the first row as text, or nullopt when there is no row or it is NULL.
inline std::optional<std::string> query_raw(std::filesystem::path const& file, std::string const& sql)
{
    sqlite3* handle = nullptr;
    sqlite3_open(file.c_str(), &handle);
    sqlite3_stmt* statement = nullptr;
    std::optional<std::string> answer;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL)
        answer = reinterpret_cast<char const*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return answer;
}

// The connection SQLite opened last in this process: the engine calls every automatic extension on each new
// connection, so the tests can ask the launcher's own connection for its per-connection settings.
inline sqlite3* last_opened_connection = nullptr;

extern "C" inline int remember_connection(sqlite3* handle, char const**, sqlite3_api_routines const*)
{
    last_opened_connection = handle;
    return SQLITE_OK;
}

inline void watch_connections()
{
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&remember_connection));
}

// A fresh database in a temporary folder.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = Database::open(file());
        ASSERT_TRUE(opened) << opened.error().message();
        m_database.emplace(std::move(*opened));
    }

    [[nodiscard]] std::filesystem::path file() const { return m_folder.path() / "db" / "orvane.db"; }
    [[nodiscard]] Database& db() { return *m_database; }
    void raw(std::string const& sql) { execute_raw(file(), sql); }

private:
    TempFolder m_folder;
    std::optional<Database> m_database;
};

} // namespace orvane::db::testing
