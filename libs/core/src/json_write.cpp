/*
 * Writes JSON text piece by piece, compact or indented. Each value or key first passes through
 * before_value(), which places the comma, line break and indentation from a stack holding one item
 * count per open container. A key sets a flag that makes the next value follow it directly.
 * Callers must pair each begin with its end and write a key before each value in an object;
 * value() does this recursively for a whole tree.
 */
#include <orvane/core/json.hpp>

#include <array>
#include <charconv>
#include <cmath>

namespace orvane::json {

// Copies stretches of plain bytes in one go, with `run` marking where the pending stretch starts.
// For a"b the quote at index 1 flushes "a", sets run to 2 and adds \", and the tail "b" is
// appended after the loop.
void append_quoted(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Without the cast, UTF-8 bytes from 0x80 up could be negative where char is signed, and
        // would be escaped as control characters.
        auto const c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text.substr(run, i - run));
        run = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    out.append(text.substr(run));
    out.push_back('"');
}

namespace {

// std::to_chars gives the shortest round-trip digits; JSON readers elsewhere expect "1.0" and "1e21".
template <class Float>
void append_float(std::string& out, Float value)
{
    std::array<char, 64> buffer {};
    auto const [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string_view text(buffer.data(), ec == std::errc() ? static_cast<std::size_t>(end - buffer.data()) : 0);
    auto const e = text.find('e');
    if (e == std::string_view::npos) {
        out.append(text);
        if (text.find('.') == std::string_view::npos)
            out += ".0";
        return;
    }
    // Drops the plus sign and leading zeros of the exponent: "1e+21" becomes "1e21" and "1e-07"
    // becomes "1e-7". At least one digit stays.
    out.append(text.substr(0, e + 1));
    auto exponent = text.substr(e + 1);
    if (!exponent.empty() && exponent[0] == '+')
        exponent.remove_prefix(1);
    bool const negative = !exponent.empty() && exponent[0] == '-';
    if (negative) {
        out.push_back('-');
        exponent.remove_prefix(1);
    }
    while (exponent.size() > 1 && exponent[0] == '0')
        exponent.remove_prefix(1);
    out.append(exponent);
}

} // namespace

void Writer::before_value()
{
    // key() has already written the separator and counted the member, so its value adds neither.
    if (m_after_key) {
        m_after_key = false;
        return;
    }
    if (m_counts.empty())
        return;
    // Tests the count before the increment, so the first item gets no comma.
    if (m_counts.back()++ > 0)
        m_out.push_back(',');
    if (m_layout == Layout::Pretty) {
        m_out.push_back('\n');
        m_out.append(m_counts.size() * 2, ' ');
    }
}

void Writer::open(char bracket)
{
    // Must run before the push: the bracket is an item of the enclosing container, not of the new
    // one.
    before_value();
    m_out.push_back(bracket);
    m_counts.push_back(0);
}

void Writer::close(char bracket)
{
    // Needs an open container, as back() on an empty stack is undefined.
    bool const had_items = m_counts.back() > 0;
    // Popping before indenting lines the closing bracket up with the line that opened it. An empty
    // container skips this and stays "[]" even in the pretty layout.
    m_counts.pop_back();
    if (m_layout == Layout::Pretty && had_items) {
        m_out.push_back('\n');
        m_out.append(m_counts.size() * 2, ' ');
    }
    m_out.push_back(bracket);
}

void Writer::begin_object()
{
    open('{');
}

void Writer::end_object()
{
    close('}');
}

void Writer::begin_array()
{
    open('[');
}

void Writer::end_array()
{
    close(']');
}

void Writer::key(std::string_view name)
{
    before_value();
    append_quoted(m_out, name);
    m_out += m_layout == Layout::Pretty ? ": " : ":";
    m_after_key = true;
}

void Writer::null()
{
    before_value();
    m_out += "null";
}

void Writer::boolean(bool value)
{
    before_value();
    m_out += value ? "true" : "false";
}

void Writer::number(std::uint64_t value)
{
    before_value();
    // The largest 64-bit number has 20 digits, so the conversion cannot run out of room.
    std::array<char, 24> buffer {};
    auto const [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    m_out.append(buffer.data(), end);
}

void Writer::number(std::int64_t value)
{
    before_value();
    std::array<char, 24> buffer {};
    auto const [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    m_out.append(buffer.data(), end);
}

void Writer::number(double value)
{
    // JSON has no NaN or infinity. Returning ahead of before_value() matters, since null() calls
    // it itself and a second call would add another comma.
    if (!std::isfinite(value))
        return null();
    before_value();
    append_float(m_out, value);
}

// Kept apart from double so the shortest digits are those of a float: 0.1f gives 0.1, not
// 0.10000000149011612.
void Writer::number(float value)
{
    if (!std::isfinite(value))
        return null();
    before_value();
    append_float(m_out, value);
}

void Writer::string(std::string_view value)
{
    before_value();
    append_quoted(m_out, value);
}

void Writer::value(Value const& v)
{
    switch (v.type()) {
    case Type::Null:
        return null();
    case Type::Bool:
        return boolean(v.as_bool());
    case Type::Number:
        switch (v.number_kind()) {
        case NumberKind::Unsigned:
            return number(v.as_unsigned());
        case NumberKind::Signed:
            return number(v.as_signed());
        case NumberKind::Float:
            return number(v.as_double());
        }
        return;
    case Type::String:
        return string(v.as_string());
    case Type::Array:
        begin_array();
        for (auto const& item : v.items())
            value(item);
        return end_array();
    case Type::Object:
        begin_object();
        // Members go out in stored order, duplicate keys included.
        for (auto const& member : v.members()) {
            key(member.key);
            value(member.value);
        }
        return end_object();
    }
}

std::string write(Value const& value, Layout layout)
{
    Writer writer(layout);
    writer.value(value);
    return writer.take();
}

} // namespace orvane::json
