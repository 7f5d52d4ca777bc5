// The launcher's one JSON reader and writer. Reading is strict and positioned: every error carries
// " at line L column C", where C counts the bytes consumed on that line. Typed records are read and written
// through `Codec<T>` (json_codec.hpp); this header holds the document tree, the parser and the writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

namespace orvane::json {

struct Position {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    friend bool operator==(Position, Position) = default;
};

class Error {
public:
    Error(std::string message, Position at) : m_message(std::move(message)), m_position(at) { }

    [[nodiscard]] std::string const& message() const { return m_message; }
    [[nodiscard]] Position position() const { return m_position; }
    // The message followed by " at line L column C" (just the message when there is no position).
    [[nodiscard]] std::string text() const;

private:
    std::string m_message;
    Position m_position;
};

template <class T>
using Parsed = tl::expected<T, Error>;

enum class Type : std::uint8_t { Null, Bool, Number, String, Array, Object };
enum class NumberKind : std::uint8_t { Unsigned, Signed, Float };

struct Member;

// A parsed document. Each value remembers where it started (after the bytes before it) and where it ended
// (after its last byte), so typed readers can report faults where the fault is.
class Value {
public:
    // Out of line: Member is incomplete here, and clang instantiates the variant's members eagerly.
    Value();
    Value(Value const&);
    Value(Value&&) noexcept;
    Value& operator=(Value const&);
    Value& operator=(Value&&) noexcept;
    ~Value();

    [[nodiscard]] static Value boolean(bool value);
    [[nodiscard]] static Value unsigned_number(std::uint64_t value);
    [[nodiscard]] static Value string(std::string value);
    [[nodiscard]] static Value array(std::vector<Value> items);
    [[nodiscard]] static Value object(std::vector<Member> members);
    [[nodiscard]] static Value empty_object();

    [[nodiscard]] Type type() const { return m_type; }
    [[nodiscard]] bool is_null() const { return m_type == Type::Null; }
    [[nodiscard]] bool is_string() const { return m_type == Type::String; }
    [[nodiscard]] bool is_array() const { return m_type == Type::Array; }
    [[nodiscard]] bool is_object() const { return m_type == Type::Object; }
    [[nodiscard]] bool is_number() const { return m_type == Type::Number; }

    [[nodiscard]] bool as_bool() const { return m_scalar.boolean; }
    [[nodiscard]] NumberKind number_kind() const { return m_number_kind; }
    [[nodiscard]] std::uint64_t as_unsigned() const { return m_scalar.unsigned_value; }
    [[nodiscard]] std::int64_t as_signed() const { return m_scalar.signed_value; }
    // Any number as a double.
    [[nodiscard]] double as_double() const;
    // Empty when the value is not of that type.
    [[nodiscard]] std::string const& as_string() const;
    [[nodiscard]] std::vector<Value> const& items() const;
    [[nodiscard]] std::vector<Member> const& members() const;
    // For building documents: the value must already be an array or an object.
    [[nodiscard]] std::vector<Value>& items();
    [[nodiscard]] std::vector<Member>& members();

    // The first member with this key, or null.
    [[nodiscard]] Value const* find(std::string_view key) const;

    [[nodiscard]] Position start() const { return m_start; }
    [[nodiscard]] Position end() const { return m_end; }

    // How serde-style messages name this value: "integer `5`", "string \"x\"", "map", ...
    [[nodiscard]] std::string describe() const;

    friend bool operator==(Value const& a, Value const& b);

private:
    friend class Parser;

    Type m_type = Type::Null;
    NumberKind m_number_kind = NumberKind::Unsigned;
    union Scalar {
        bool boolean;
        std::uint64_t unsigned_value;
        std::int64_t signed_value;
        double float_value;
    } m_scalar { .unsigned_value = 0 };
    Position m_start;
    Position m_end;
    std::variant<std::monostate, std::string, std::vector<Value>, std::vector<Member>> m_data;
};

struct Member {
    std::string key;
    Position key_end; // Where a duplicate key is reported.
    Value value;
    friend bool operator==(Member const& a, Member const& b) { return a.key == b.key && a.value == b.value; }
};

// Nesting deeper than this refuses the document ("recursion limit exceeded") instead of exhausting the stack.
inline constexpr int max_depth = 128;

[[nodiscard]] Parsed<Value> parse(std::string_view text);

enum class Layout : std::uint8_t {
    Compact, // No white space between tokens.
    Pretty,  // Two spaces per level, "key": value, empty containers inline, no final line feed.
};

// Streaming writer; the caller keeps begin/end balanced.
class Writer {
public:
    explicit Writer(Layout layout = Layout::Compact) : m_layout(layout) { }

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name);
    void null();
    void boolean(bool value);
    void number(std::uint64_t value);
    void number(std::int64_t value);
    void number(double value); // Shortest form that reads back the same; not finite → null.
    void number(float value);  // Shortest form for a 32-bit float; not finite → null.
    void string(std::string_view value);
    void value(Value const& value);

    [[nodiscard]] std::string take() { return std::move(m_out); }

private:
    void before_value();
    void open(char bracket);
    void close(char bracket);

    Layout m_layout;
    std::string m_out;
    std::vector<std::uint32_t> m_counts; // Elements written so far in each open container.
    bool m_after_key = false;
};

[[nodiscard]] std::string write(Value const& value, Layout layout = Layout::Compact);

// Appends `text` as a JSON string literal (with quotes), escaping as the writer does.
void append_quoted(std::string& out, std::string_view text);

} // namespace orvane::json
