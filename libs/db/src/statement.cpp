/*
 * Wraps the SQLite statement calls so that failures come back as results. A statement is prepared,
 * has its parameters bound, is stepped, and may be reset for another round; Row reads the columns
 * of the row that the last step reached. Readers check the storage class before they fetch a
 * value, because SQLite would otherwise convert it silently.
 */
#include "statement.hpp"

#include <orvane/core/utf8.hpp>

#include <fmt/format.h>

#include <limits>
#include <utility>

namespace orvane::db {

namespace {

std::string_view storage_class_name(int type)
{
    switch (type) {
    case SQLITE_INTEGER:
        return "an integer";
    case SQLITE_FLOAT:
        return "a real number";
    case SQLITE_TEXT:
        return "text";
    case SQLITE_BLOB:
        return "a blob";
    default:
        return "NULL";
    }
}

core::CoreError wrong_storage_class(int column, int type, std::string_view wanted)
{
    return core::CoreError::database(
        fmt::format("column {} holds {} where {} was expected", column, storage_class_name(type), wanted));
}

} // namespace

// The handle describes its most recent call, so this has to run before another call on the same
// connection. Without a handle, or when the handle records no error, the text comes from the code
// alone.
core::CoreError database_error(sqlite3* handle, int code)
{
    if (handle != nullptr && sqlite3_errcode(handle) != SQLITE_OK)
        return core::CoreError::database(sqlite3_errmsg(handle));
    return core::CoreError::database(sqlite3_errstr(code));
}

// SQLite leaves the result undefined for a column index out of range, so the index is checked
// first.
Result<int> Row::storage_class(int column) const
{
    if (column < 0 || column >= sqlite3_column_count(m_statement))
        return fail(core::CoreError::database(fmt::format("column index {} is past the end of the row", column)));
    return sqlite3_column_type(m_statement, column);
}

Result<std::string> Row::text(int column) const
{
    auto const type = ORVANE_TRY(storage_class(column));
    if (type != SQLITE_TEXT)
        return fail(wrong_storage_class(column, type, "text"));
    // The text is fetched before its length, the order in which SQLite guarantees that the two
    // agree. The pointer lasts only until the next step, reset or finalize, so a copy is returned.
    // Taking the length from SQLite keeps text after an embedded NUL.
    auto const* bytes = reinterpret_cast<char const*>(sqlite3_column_text(m_statement, column));
    std::string_view const value(bytes, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)));
    if (!core::is_valid_utf8(value))
        return fail(core::CoreError::database(fmt::format("column {} holds text that is not valid UTF-8", column)));
    return std::string(value);
}

// Only NULL gives an empty optional; an integer in the column still fails in text().
Result<std::optional<std::string>> Row::optional_text(int column) const
{
    if (ORVANE_TRY(storage_class(column)) == SQLITE_NULL)
        return std::nullopt;
    return ORVANE_TRY(text(column));
}

Result<std::int64_t> Row::integer(int column) const
{
    auto const type = ORVANE_TRY(storage_class(column));
    if (type != SQLITE_INTEGER)
        return fail(wrong_storage_class(column, type, "an integer"));
    return static_cast<std::int64_t>(sqlite3_column_int64(m_statement, column));
}

Result<std::optional<std::int64_t>> Row::optional_integer(int column) const
{
    if (ORVANE_TRY(storage_class(column)) == SQLITE_NULL)
        return std::nullopt;
    return ORVANE_TRY(integer(column));
}

Result<std::uint32_t> Row::u32(int column) const
{
    auto const value = ORVANE_TRY(integer(column));
    // 4294967295 is accepted, while 4294967296 and -1 fail.
    if (value < 0 || value > std::int64_t { std::numeric_limits<std::uint32_t>::max() })
        return fail(core::CoreError::database(fmt::format("column {} holds {}, out of range for u32", column, value)));
    return static_cast<std::uint32_t>(value);
}

Result<bool> Row::boolean(int column) const
{
    return ORVANE_TRY(integer(column)) != 0;
}

Result<Statement> Statement::prepare(sqlite3* handle, std::string_view sql)
{
    sqlite3_stmt* statement = nullptr;
    // The length is passed because a string view need not end in a NUL.
    auto const code = sqlite3_prepare_v2(handle, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(statement);
        return fail(database_error(handle, code));
    }
    // Empty text or a lone comment compiles without an error and yields no statement.
    if (statement == nullptr)
        return fail(core::CoreError::database("the statement text holds no statement"));
    return Statement(handle, statement);
}

// Taking the pointer out of the source leaves the destructor of that object nothing to finalize;
// finalizing null does nothing.
Statement::Statement(Statement&& other) noexcept
    : m_handle(other.m_handle), m_statement(std::exchange(other.m_statement, nullptr))
{
}

Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

// SQLite would treat a parameter left unbound as NULL without complaint, so a missing value is
// caught here. The count is the highest parameter number: a text that uses ?1 twice takes one
// value.
Status Statement::check_parameter_count(std::size_t given) const
{
    auto const expected = static_cast<std::size_t>(sqlite3_bind_parameter_count(m_statement));
    if (given != expected)
        return fail(core::CoreError::database(
            fmt::format("the statement takes {} parameters but {} were bound", expected, given)));
    return {};
}

Status Statement::bind_text(int index, std::string_view value)
{
    // An empty view may have no data pointer, which the engine would bind as NULL.
    auto const* bytes = value.empty() ? "" : value.data();
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so a temporary such as the JSON bound
    // in store_setting_rows may be gone by the time the statement runs.
    auto const code = sqlite3_bind_text64(m_statement, index, bytes, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (code != SQLITE_OK)
        return fail(database_error(m_handle, code));
    return {};
}

Status Statement::bind_integer(int index, std::int64_t value)
{
    auto const code = sqlite3_bind_int64(m_statement, index, value);
    if (code != SQLITE_OK)
        return fail(database_error(m_handle, code));
    return {};
}

Status Statement::bind_null(int index)
{
    auto const code = sqlite3_bind_null(m_statement, index);
    if (code != SQLITE_OK)
        return fail(database_error(m_handle, code));
    return {};
}

Result<bool> Statement::step()
{
    auto const code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    return fail(database_error(m_handle, code));
}

// One step is enough, since a statement that yields no rows runs to its end in it.
Status Statement::run()
{
    if (ORVANE_TRY(step()))
        return fail(core::CoreError::database("a statement that changes rows returned a row"));
    return {};
}

void Statement::reset()
{
    // The code that reset returns repeats the failure of the last step, which step() has already
    // reported. Bindings outlive a reset, so they are cleared separately.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

} // namespace orvane::db
