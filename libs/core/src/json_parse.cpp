// A strict JSON parser in the manner of serde_json: the same grammar, the same messages and the same idea of
// where an error is (the bytes consumed so far, or the byte looked at for "peek" errors).
#include <orvane/core/json.hpp>
#include <orvane/core/utf8.hpp>

#include <charconv>
#include <cmath>
#include <optional>

namespace orvane::json {

namespace {

// Rough power of ten of a valid JSON number text: positive for huge magnitudes, not above zero for tiny ones.
long decimal_exponent(std::string_view text)
{
    // The result is the written exponent plus the count of integer digits, or minus the zeros that
    // follow the point when the integer part is zero. "123.4e2" gives 2 + 3 = 5 and "0.00012e3"
    // gives 3 - 3 = 0. The caller needs only the sign, to tell overflow from underflow.
    long exponent = 0;
    auto const e = text.find_first_of("eE");
    if (e != std::string_view::npos) {
        auto const digits = text.substr(e + 1);
        bool const negative = !digits.empty() && digits[0] == '-';
        for (char c : digits) {
            // Further digits are ignored once the value reaches a million, so it stays below ten
            // million and cannot overflow however long the exponent is.
            if (c >= '0' && c <= '9' && exponent < 1'000'000)
                exponent = exponent * 10 + (c - '0');
        }
        if (negative)
            exponent = -exponent;
        text = text.substr(0, e);
    }
    long integer_digits = 0;
    long leading_fraction_zeros = 0;
    bool seen_nonzero = false;
    bool in_fraction = false;
    for (char c : text) {
        if (c == '.') {
            in_fraction = true;
        } else if (c >= '0' && c <= '9') {
            if (c != '0')
                seen_nonzero = true;
            // Leading integer zeros do not count, but zeros after the first nonzero digit do:
            // "100" has three integer digits.
            if (!in_fraction && seen_nonzero)
                ++integer_digits;
            else if (in_fraction && !seen_nonzero)
                ++leading_fraction_zeros;
        }
    }
    return exponent + (integer_digits > 0 ? integer_digits : -leading_fraction_zeros);
}

} // namespace

// Recursive descent over one text, used for a single run. m_pos only moves forward, and m_line and
// m_line_start follow it at line breaks so that a position can be computed at any moment. A parse
// function that returns false has already stored the reason in m_error, and its callers pass the
// false straight up to run(), which dereferences m_error on that promise. Strings are copied into
// the values, so the result does not depend on the text.
class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) { }

    Parsed<Value> run()
    {
        Value root;
        if (!parse_value(root, 0))
            return tl::unexpected(std::move(*m_error));
        skip_whitespace();
        // One value must fill the whole text; only whitespace may follow it. "1 2" fails here,
        // with the position on the 2.
        if (m_pos < m_text.size())
            return tl::unexpected(peek_error("trailing characters"));
        return root;
    }

private:
    // Position after the bytes consumed so far.
    Position here() const
    {
        // Columns count bytes, not characters, and are 0 right after a line break. Lines start at
        // 1.
        return Position { m_line, static_cast<std::uint32_t>(m_pos - m_line_start) };
    }

    Error error(std::string message) const { return Error(std::move(message), here()); }

    // Counts the byte being looked at, when there is one.
    Error peek_error(std::string message) const
    {
        auto at = here();
        // In "[1 x" three bytes are consumed when the x is met, so the error is at column 4. At
        // the end of the text there is no byte to count and the position equals here().
        if (m_pos < m_text.size())
            ++at.column;
        return Error(std::move(message), at);
    }

    // Returns false so that a parse function can record the error and leave in one statement.
    bool failed(Error e)
    {
        m_error.emplace(std::move(e));
        return false;
    }

    void skip_whitespace()
    {
        while (m_pos < m_text.size()) {
            char const c = m_text[m_pos];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++m_pos;
            } else if (c == '\n') {
                // The position is advanced first, so that m_line_start is the index of the new
                // line's first byte.
                ++m_pos;
                ++m_line;
                m_line_start = m_pos;
            } else {
                break;
            }
        }
    }

    bool at_end() const { return m_pos >= m_text.size(); }
    // Requires that at_end() is false; it does no bounds check of its own.
    char peek() const { return m_text[m_pos]; }

    // Dispatches on the first byte after whitespace. depth is the number of containers around this
    // value, 0 for the root. m_start is taken after the whitespace and m_end after the last
    // consumed byte, so the two enclose exactly the value's own text.
    bool parse_value(Value& out, int depth)
    {
        skip_whitespace();
        out.m_start = here();
        if (at_end())
            return failed(peek_error("EOF while parsing a value"));
        bool ok = false;
        switch (peek()) {
        case '{':
            ok = parse_object(out, depth);
            break;
        case '[':
            ok = parse_array(out, depth);
            break;
        case '"':
            // parse_string expects the opening quote to be consumed already.
            ++m_pos;
            out.m_type = Type::String;
            ok = parse_string(out.m_data.emplace<std::string>());
            break;
        case 't':
            ok = parse_ident("true");
            out.m_type = Type::Bool;
            out.m_scalar.boolean = true;
            break;
        case 'f':
            ok = parse_ident("false");
            out.m_type = Type::Bool;
            out.m_scalar.boolean = false;
            break;
        case 'n':
            ok = parse_ident("null");
            out.m_type = Type::Null;
            break;
        default:
            if (peek() == '-' || (peek() >= '0' && peek() <= '9'))
                ok = parse_number(out);
            else
                return failed(peek_error("expected value"));
        }
        out.m_end = here();
        return ok;
    }

    bool parse_ident(std::string_view word)
    {
        // The caller's switch has matched the first letter, so comparison starts at the second.
        ++m_pos;
        for (std::size_t i = 1; i < word.size(); ++i) {
            if (at_end())
                return failed(error("EOF while parsing a value"));
            if (peek() != word[i]) {
                // The wrong byte is consumed before reporting, so the position includes it: "trux"
                // fails at column 4. Letters after a complete word are not looked at here; the
                // caller that expects a delimiter rejects them.
                ++m_pos;
                return failed(error("expected ident"));
            }
            ++m_pos;
        }
        return true;
    }

    bool enter(int depth)
    {
        // Bounds the nesting, and with it the recursion of parse_value, parse_array and
        // parse_object on the call stack. The opening bracket is already consumed, so the reported
        // position includes it.
        if (depth + 1 >= max_depth)
            return failed(error("recursion limit exceeded"));
        return true;
    }

    // Elements are collected in a scratch list per depth and moved once into an exactly sized vector: growing
    // the final vector element by element costs more than the whole parse.
    template <class T>
    static std::vector<T>& scratch_at(std::vector<std::vector<T>>& scratch, int depth)
    {
        // Grows the outer list, which can move the inner ones, so a reference obtained earlier
        // must not be used after this call.
        if (scratch.size() <= static_cast<std::size_t>(depth))
            scratch.resize(static_cast<std::size_t>(depth) + 1);
        return scratch[static_cast<std::size_t>(depth)];
    }

    template <class T>
    static std::vector<T> take_scratch(std::vector<std::vector<T>>& scratch, int depth)
    {
        auto& list = scratch[static_cast<std::size_t>(depth)];
        std::vector<T> out(std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
        // Clearing keeps the capacity, so the next container at the same depth reuses the
        // allocation.
        list.clear();
        return out;
    }

    bool parse_array(Value& out, int depth)
    {
        ++m_pos;
        if (!enter(depth))
            return false;
        out.m_type = Type::Array;
        // An empty list is set up at once, so "[]" can return early with a complete array value.
        out.m_data.emplace<std::vector<Value>>();
        skip_whitespace();
        if (at_end())
            return failed(peek_error("EOF while parsing a list"));
        if (peek() == ']') {
            ++m_pos;
            return true;
        }
        // The call matters even when there is nothing to clear: it creates the slot for this depth
        // that the indexing below relies on.
        scratch_at(m_item_scratch, depth).clear();
        while (true) {
            Value item;
            if (!parse_value(item, depth + 1))
                return false;
            // Indexed afresh for each item because parsing a nested array may have resized
            // m_item_scratch and moved its lists.
            m_item_scratch[static_cast<std::size_t>(depth)].push_back(std::move(item));
            skip_whitespace();
            if (at_end())
                return failed(peek_error("EOF while parsing a list"));
            char const c = peek();
            if (c == ']') {
                ++m_pos;
                out.m_data = take_scratch(m_item_scratch, depth);
                return true;
            }
            if (c != ',')
                return failed(peek_error("expected `,` or `]`"));
            ++m_pos;
            skip_whitespace();
            // The end of the text is left to the next parse_value, so "[1," reports the end while
            // parsing a value rather than a trailing comma.
            if (!at_end() && peek() == ']')
                return failed(peek_error("trailing comma"));
        }
    }

    // Follows parse_array's scheme with a separate scratch list. Members keep their order in the
    // text, and keys are not compared, so repeated keys all stay in the list.
    bool parse_object(Value& out, int depth)
    {
        ++m_pos;
        if (!enter(depth))
            return false;
        out.m_type = Type::Object;
        out.m_data.emplace<std::vector<Member>>();
        skip_whitespace();
        if (at_end())
            return failed(peek_error("EOF while parsing an object"));
        if (peek() == '}') {
            ++m_pos;
            return true;
        }
        scratch_at(m_member_scratch, depth).clear();
        while (true) {
            // peek() is valid here on each round: the end of the text was ruled out before the
            // loop and again after each comma.
            if (peek() != '"')
                return failed(peek_error("key must be a string"));
            ++m_pos;
            Member member;
            if (!parse_string(member.key))
                return false;
            // Taken directly after the closing quote, so an error about the key points at the key
            // and not at its value.
            member.key_end = here();
            skip_whitespace();
            if (at_end())
                return failed(peek_error("EOF while parsing an object"));
            if (peek() != ':')
                return failed(peek_error("expected `:`"));
            ++m_pos;
            if (!parse_value(member.value, depth + 1))
                return false;
            m_member_scratch[static_cast<std::size_t>(depth)].push_back(std::move(member));
            skip_whitespace();
            if (at_end())
                return failed(peek_error("EOF while parsing an object"));
            char const c = peek();
            if (c == '}') {
                ++m_pos;
                out.m_data = take_scratch(m_member_scratch, depth);
                return true;
            }
            if (c != ',')
                return failed(peek_error("expected `,` or `}`"));
            ++m_pos;
            skip_whitespace();
            // Unlike in an array, the end must be checked here, because the loop begins with
            // peek().
            if (at_end())
                return failed(peek_error("EOF while parsing an object"));
            if (peek() == '}')
                return failed(peek_error("trailing comma"));
        }
    }

    // Called after the opening quote; leaves m_pos after the closing one.
    bool parse_string(std::string& out)
    {
        while (true) {
            // Plain ASCII is scanned as a run and appended in one piece; only a quote, a
            // backslash, a control byte or a non-ASCII byte ends the run and is handled below.
            std::size_t const run_start = m_pos;
            while (m_pos < m_text.size()) {
                auto const c = static_cast<unsigned char>(m_text[m_pos]);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                    break;
                ++m_pos;
            }
            out.append(m_text.substr(run_start, m_pos - run_start));
            if (at_end())
                return failed(error("EOF while parsing a string"));
            auto const c = static_cast<unsigned char>(m_text[m_pos]);
            if (c == '"') {
                ++m_pos;
                return true;
            }
            // A raw line break falls in this range, so no accepted string spans lines and m_line
            // needs no update in this function.
            if (c < 0x20) {
                ++m_pos;
                return failed(error("control character (\\u0000-\\u001F) found while parsing a string"));
            }
            // Non-ASCII text is checked one sequence at a time and copied unchanged. A malformed
            // sequence is consumed first, so the error position lies after it.
            if (c >= 0x80) {
                std::size_t length = 0;
                bool valid = false;
                (void)core::decode_utf8(m_text, m_pos, length, valid);
                if (!valid) {
                    m_pos += length;
                    return failed(error("invalid unicode code point"));
                }
                out.append(m_text.substr(m_pos, length));
                m_pos += length;
                continue;
            }
            ++m_pos; // the backslash
            if (!parse_escape(out))
                return false;
        }
    }

    bool parse_escape(std::string& out)
    {
        if (at_end())
            return failed(error("EOF while parsing a string"));
        // The letter is consumed before it is judged, so an invalid escape is reported at a
        // position that includes it.
        char const c = m_text[m_pos++];
        switch (c) {
        case '"':
            out.push_back('"');
            return true;
        case '\\':
            out.push_back('\\');
            return true;
        case '/':
            out.push_back('/');
            return true;
        case 'b':
            out.push_back('\b');
            return true;
        case 'f':
            out.push_back('\f');
            return true;
        case 'n':
            out.push_back('\n');
            return true;
        case 'r':
            out.push_back('\r');
            return true;
        case 't':
            out.push_back('\t');
            return true;
        case 'u':
            break;
        default:
            return failed(error("invalid escape"));
        }
        std::uint32_t unit = 0;
        if (!parse_hex4(unit))
            return false;
        // A low surrogate is valid only as the second half of a pair, which is read further down,
        // so one found first is an error.
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return failed(error("lone leading surrogate in hex escape"));
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (m_pos + 1 >= m_text.size() || m_text[m_pos] != '\\' || m_text[m_pos + 1] != 'u') {
                if (m_pos >= m_text.size())
                    return failed(error("EOF while parsing a string"));
                return failed(error("unexpected end of hex escape"));
            }
            m_pos += 2;
            std::uint32_t low = 0;
            if (!parse_hex4(low))
                return false;
            if (low < 0xDC00 || low > 0xDFFF)
                return failed(error("lone leading surrogate in hex escape"));
            // Each half carries ten bits. For D83D and DE00 this is 0x10000 + (0x3D << 10) + 0x200
            // = 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        core::append_utf8(out, unit);
        return true;
    }

    // Accumulates onto out, so the caller must pass 0. "00e9" runs through 0, 0, 14 and 14 * 16 +
    // 9 = 233.
    bool parse_hex4(std::uint32_t& out)
    {
        for (int i = 0; i < 4; ++i) {
            if (at_end())
                return failed(error("EOF while parsing a string"));
            char const c = m_text[m_pos++];
            std::uint32_t digit = 0;
            if (c >= '0' && c <= '9')
                digit = static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return failed(error("invalid escape"));
            out = out * 16 + digit;
        }
        return true;
    }

    bool is_digit_at(std::size_t i) const { return i < m_text.size() && m_text[i] >= '0' && m_text[i] <= '9'; }

    // Checks the JSON grammar by hand while adding up the integer part, then chooses the storage.
    // Integers that fit 64 bits stay exact; a fraction, an exponent or a larger integer goes
    // through from_chars as a double.
    bool parse_number(Value& out)
    {
        std::size_t const begin = m_pos;
        bool const negative = peek() == '-';
        if (negative)
            ++m_pos;
        if (at_end())
            return failed(error("EOF while parsing a value"));
        if (!is_digit_at(m_pos)) {
            ++m_pos;
            return failed(error("invalid number"));
        }
        bool overflow = false;
        std::uint64_t magnitude = 0;
        if (peek() == '0') {
            ++m_pos;
            // A leading zero must be the whole integer part: "0" and "0.5" pass, while "01" fails
            // with the second digit counted in the position.
            if (is_digit_at(m_pos)) {
                ++m_pos;
                return failed(error("invalid number"));
            }
        } else {
            while (is_digit_at(m_pos)) {
                auto const digit = static_cast<std::uint64_t>(m_text[m_pos] - '0');
                // Tests before multiplying, so the sum cannot wrap. With magnitude
                // 1844674407370955161 a next digit of 5 still fits, as it gives the 64-bit
                // maximum, while a 6 sets overflow. Scanning goes on either way, so that the
                // number is consumed whole.
                if (magnitude > (UINT64_MAX - digit) / 10)
                    overflow = true;
                else
                    magnitude = magnitude * 10 + digit;
                ++m_pos;
            }
        }
        bool is_float = overflow;
        if (!at_end() && peek() == '.') {
            ++m_pos;
            // At least one digit must follow the point: "1." at the end of the text is an
            // end-of-input error, and "1.x" is an invalid number.
            if (!is_digit_at(m_pos)) {
                if (at_end())
                    return failed(error("EOF while parsing a value"));
                ++m_pos;
                return failed(error("invalid number"));
            }
            while (is_digit_at(m_pos))
                ++m_pos;
            is_float = true;
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            ++m_pos;
            if (!at_end() && (peek() == '+' || peek() == '-'))
                ++m_pos;
            if (!is_digit_at(m_pos)) {
                if (at_end())
                    return failed(error("EOF while parsing a value"));
                ++m_pos;
                return failed(error("invalid number"));
            }
            while (is_digit_at(m_pos))
                ++m_pos;
            is_float = true;
        }
        out.m_type = Type::Number;
        if (!is_float) {
            if (!negative) {
                out.m_number_kind = NumberKind::Unsigned;
                out.m_scalar.unsigned_value = magnitude;
                return true;
            }
            // The negative range reaches one further than the positive: a magnitude of 2^63 is
            // still exact and becomes INT64_MIN. Anything larger falls through to the double
            // conversion.
            if (magnitude <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
                // -0 is the integer 0, as serde reads it.
                out.m_number_kind = magnitude == 0 ? NumberKind::Unsigned : NumberKind::Signed;
                out.m_scalar.signed_value = magnitude == 0 ? 0 : static_cast<std::int64_t>(0 - magnitude);
                return true;
            }
        }
        double value = 0;
        // The slice includes the sign and has passed the grammar above, so forms that from_chars
        // would accept but JSON does not, such as "inf", cannot get here.
        auto const text = m_text.substr(begin, m_pos - begin);
        auto const [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars gives the same code for too large and too small and leaves value unchanged,
        // so the text decides: 1e400 has a rough exponent of 401 and fails, while 1e-400 has -399
        // and becomes zero with its sign kept.
        if (ec == std::errc::result_out_of_range) {
            // Underflow reads as zero; only overflow is out of range.
            if (decimal_exponent(text) > 0)
                return failed(error("number out of range"));
            value = negative ? -0.0 : 0.0;
        } else if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
            return failed(error("number out of range"));
        }
        out.m_number_kind = NumberKind::Float;
        out.m_scalar.float_value = value;
        return true;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::uint32_t m_line = 1;
    std::size_t m_line_start = 0;
    std::optional<Error> m_error;
    // One list per nesting depth, so an outer array's items stay put while an inner array is being
    // collected.
    std::vector<std::vector<Value>> m_item_scratch;
    std::vector<std::vector<Member>> m_member_scratch;
};

// Each call uses a fresh Parser, so parses share no state.
Parsed<Value> parse(std::string_view text)
{
    return Parser(text).run();
}

} // namespace orvane::json
