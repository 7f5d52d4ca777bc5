#include "integrity_check.hpp"

#include "open_flags.hpp"
#include "open_refusal.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <memory>
#include <string_view>

namespace orvane::db {

namespace {

bool is_corruption(int code)
{
    auto const primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool is_ok_answer(std::string_view answer)
{
    return answer.size() == 2 && (answer[0] == 'o' || answer[0] == 'O') && (answer[1] == 'k' || answer[1] == 'K');
}

struct CloseConnection {
    void operator()(sqlite3* handle) const { sqlite3_close_v2(handle); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

Result<FileHealth> failure(std::filesystem::path const& file, sqlite3* handle, int code)
{
    if (is_corruption(code))
        return FileHealth::Corrupt;
    return fail(
        core::CoreError::database(fmt::format("cannot check {}: {}", file.string(), open_refusal(file, handle, code))));
}

} // namespace

Result<FileHealth> check_database_file(std::filesystem::path const& file, std::chrono::milliseconds busy_wait)
{
    sqlite3* raw_handle = nullptr;
    auto code = sqlite3_open_v2(file.c_str(), &raw_handle, open_flags, nullptr);
    std::unique_ptr<sqlite3, CloseConnection> const handle(raw_handle);
    if (code != SQLITE_OK)
        return failure(file, handle.get(), code);
    sqlite3_extended_result_codes(handle.get(), 1);
    // Another launcher starting on the same folder may hold the file for a moment while it sets it up.
    sqlite3_busy_timeout(handle.get(), static_cast<int>(busy_wait.count()));
    // Closing the last connection would checkpoint the -wal into the file and delete it with the -shm; a file
    // about to be moved aside must keep them for the move, and a healthy one loses nothing by waiting.
    sqlite3_db_config(handle.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    sqlite3_stmt* raw_statement = nullptr;
    code = sqlite3_prepare_v2(handle.get(), "PRAGMA integrity_check", -1, &raw_statement, nullptr);
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> const statement(raw_statement);
    if (code != SQLITE_OK)
        return failure(file, handle.get(), code);

    code = sqlite3_step(statement.get());
    if (code == SQLITE_DONE)
        return FileHealth::Corrupt; // An answer with no row is not "ok".
    if (code != SQLITE_ROW)
        return failure(file, handle.get(), code);
    if (sqlite3_column_type(statement.get(), 0) != SQLITE_TEXT)
        return FileHealth::Corrupt;
    std::string_view const answer(reinterpret_cast<char const*>(sqlite3_column_text(statement.get(), 0)),
                                  static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), 0)));
    return is_ok_answer(answer) ? FileHealth::Healthy : FileHealth::Corrupt;
}

} // namespace orvane::db
