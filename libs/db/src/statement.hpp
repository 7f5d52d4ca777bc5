// One prepared SQLite statement: numbered parameters bound in order, rows read column by column with no
// conversion between storage classes.
#pragma once

#include <orvane/core/result.hpp>

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace orvane::db {

// The engine's failure as `Database`: its message for the failed call when it has one, else the text of `code`.
[[nodiscard]] core::CoreError database_error(sqlite3* handle, int code);

// Read access to the current row. Every reader fails (Database, naming the column) on a storage class other than
// the one it reads, so a NULL in a text column never turns into an empty text.
class Row {
public:
    explicit Row(sqlite3_stmt* statement) : m_statement(statement) { }

    [[nodiscard]] Result<std::string> text(int column) const;
    [[nodiscard]] Result<std::optional<std::string>> optional_text(int column) const;
    [[nodiscard]] Result<std::int64_t> integer(int column) const;
    [[nodiscard]] Result<std::optional<std::int64_t>> optional_integer(int column) const;
    [[nodiscard]] Result<std::uint32_t> u32(int column) const;
    // Any non-zero integer is true.
    [[nodiscard]] Result<bool> boolean(int column) const;

private:
    [[nodiscard]] Result<int> storage_class(int column) const;

    sqlite3_stmt* m_statement;
};

// What a row mapping passed to the readers below produces: Result<T> gives T.
template <class Map>
using Mapped = typename std::invoke_result_t<Map, Row const&>::value_type;

// Values a statement binds: texts, integers, booleans (0 and 1) and optionals of them (NULL when absent).
template <class T>
concept Bindable = std::is_convertible_v<T const&, std::string_view> || std::is_integral_v<T>;

class Statement {
public:
    [[nodiscard]] static Result<Statement> prepare(sqlite3* handle, std::string_view sql);

    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(Statement const&) = delete;
    ~Statement();

    // Binds `values` to ?1, ?2, ... in order; their number must equal the statement's parameter count.
    template <class... Values>
    [[nodiscard]] Status bind(Values const&... values)
    {
        ORVANE_TRY(check_parameter_count(sizeof...(Values)));
        int index = 0;
        Status status;
        // Binds left to right and stops at the first failure.
        ((status ? (void)(status = bind_value(++index, values)) : void()), ...);
        return status;
    }

    // Runs a statement that changes rows; one that yields a row is an error.
    [[nodiscard]] Status run();

    // Makes the statement ready to bind and run again.
    void reset();

    // The first row mapped, or nullopt when there is none.
    template <class Map>
    [[nodiscard]] Result<std::optional<Mapped<Map>>> read_first(Map const& map)
    {
        if (!ORVANE_TRY(step()))
            return std::nullopt;
        return ORVANE_TRY(map(Row(m_statement)));
    }

    // The first row mapped; "query returned no row" when there is none.
    template <class Map>
    [[nodiscard]] Result<Mapped<Map>> read_one(Map const& map)
    {
        auto first = ORVANE_TRY(read_first(map));
        if (!first)
            return fail(core::CoreError::database("query returned no row"));
        return std::move(*first);
    }

    // Every row mapped, or the first failing row's error and no rows.
    template <class Map>
    [[nodiscard]] Result<std::vector<Mapped<Map>>> read_all(Map const& map)
    {
        std::vector<Mapped<Map>> rows;
        while (ORVANE_TRY(step()))
            rows.push_back(ORVANE_TRY(map(Row(m_statement))));
        return rows;
    }

private:
    Statement(sqlite3* handle, sqlite3_stmt* statement) : m_handle(handle), m_statement(statement) { }

    // True when a row is ready, false when the statement has finished.
    [[nodiscard]] Result<bool> step();
    [[nodiscard]] Status check_parameter_count(std::size_t given) const;

    [[nodiscard]] Status bind_text(int index, std::string_view value);
    [[nodiscard]] Status bind_integer(int index, std::int64_t value);
    [[nodiscard]] Status bind_null(int index);

    template <Bindable T>
    [[nodiscard]] Status bind_value(int index, T const& value)
    {
        if constexpr (std::is_convertible_v<T const&, std::string_view>)
            return bind_text(index, value);
        else if constexpr (std::is_same_v<T, bool>)
            return bind_integer(index, value ? 1 : 0);
        else if constexpr (std::is_unsigned_v<T> && sizeof(T) == sizeof(std::uint64_t))
            // Counters this large never occur; saturating keeps them from reading back negative.
            return bind_integer(index, value > std::uint64_t(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(value));
        else
            return bind_integer(index, static_cast<std::int64_t>(value));
    }

    template <Bindable T>
    [[nodiscard]] Status bind_value(int index, std::optional<T> const& value)
    {
        return value ? bind_value(index, *value) : bind_null(index);
    }

    sqlite3* m_handle;
    sqlite3_stmt* m_statement;
};

} // namespace orvane::db
