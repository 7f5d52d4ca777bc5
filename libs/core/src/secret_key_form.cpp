#include "secret_key_form.hpp"

#include <orvane/core/ascii_case.hpp>

namespace orvane::core {

namespace {

struct Separator {
    std::size_t length = 0; // 0 for none.
    bool plain_colon = false;
};

// The separator at `offset`: '=' or ':' in any of their forms ("%3D", "\u003a", "&#61;"); after an option also ',',
// as between the elements of an argument list.
Separator separator_at(SecretValueReader& line, std::size_t offset, bool option)
{
    if (offset >= line.size())
        return {};
    auto const byte = line.at(offset);
    if (byte == '=' || byte == ':' || (option && byte == ','))
        return { 1, byte == ':' };
    if (byte != '%' && byte != '\\' && byte != '&')
        return {}; // No escape starts here.
    auto const escaped = line.escaped_byte(offset, byte);
    return { escaped.byte == '=' || escaped.byte == ':' ? escaped.length : 0 };
}

// The syntax a key without quotation marks stands in, told by the byte before it: a query's parameter after '?' or
// '&', an element of a record or list after an opening bracket (which alone closes it) or a comma
// ("{token=x,a=b}"). After white space nothing tells: ", token=x,y" may be prose.
ValueEnd syntax_before(char before)
{
    switch (before) {
    case '?':
    case '&':
        return ValueEnd::Query;
    case '{':
        return ValueEnd::InBraces;
    case '[':
        return ValueEnd::InBrackets;
    case '(':
        return ValueEnd::InParentheses;
    case ',':
        return ValueEnd::Structure;
    default:
        return ValueEnd::Whitespace;
    }
}

// An XML or HTML element's name/value attribute pair: the key is the first attribute's quoted value and its value
// the "value" attribute's after it ("<entry key=\"clientToken\" value=\"x\"/>"). `at` is past the blanks after the
// key's closing mark.
std::optional<KeyForm> value_attribute(SecretValueReader& line, std::size_t name_start, std::size_t key_end,
                                       std::size_t at, AroundName around)
{
    constexpr std::string_view value_name = "value";
    bool const quoted = around.before == '"' || around.before == '\'';
    bool const attribute = quoted && name_start >= 2 && line.at(name_start - 2) == '=';
    if (!attribute || at + value_name.size() >= line.size()
        || !equals_ignoring_ascii_case(line.text(at, at + value_name.size()), value_name))
        return std::nullopt;
    auto const equals = line.skip_whitespace(at + value_name.size());
    if (equals >= line.size() || line.at(equals) != '=')
        return std::nullopt;
    auto const value_start = line.skip_whitespace(equals + 1);
    return KeyForm { key_end, value_start, ValueEnd::Whitespace, false, false };
}

// A separator run as long as "= :" holds the separators any key is written with; longer runs are syntax or art.
constexpr std::size_t max_separators = 2;

} // namespace

std::optional<KeyForm> key_form(SecretValueReader& line, std::size_t name_start, std::size_t name_end,
                                AroundName around, Key key, LastValue last)
{
    if (around.after == '>' && around.before == '<') {
        // An element's text follows it at once; "List<Token> tokens" is a type.
        auto const text = name_end + 1;
        if (text < line.size() && line.whitespace_length(text) > 0)
            return std::nullopt;
        return KeyForm { text, text, ValueEnd::Element, false, true };
    }

    auto const closing = name_end < line.size() && may_start_quotation_mark(around.after)
        ? line.quotation_mark(name_end, around.after)
        : QuotationMark {};
    auto const key_end = name_end + closing.length;
    auto separators_end = key_end;
    auto at = line.skip_whitespace(key_end);
    bool const blank_after_key = at > key_end;
    std::size_t separators = 0;
    bool single_colon = false;
    for (; separators < max_separators; ++separators) {
        auto const separator = separator_at(line, at, key.option);
        if (separator.length == 0)
            break;
        single_colon = separators == 0 && separator.plain_colon;
        separators_end = at + separator.length;
        at = line.skip_whitespace(separators_end);
    }
    // Without a separator, only a spaced key takes a value: after white space, also after an option's closing
    // quotation mark ("'--accessToken' 'x'").
    bool const spaced = key.spaced && (closing.length == 0 || key.option) && (blank_after_key || at == line.size());
    if (separators == 0 && !spaced) {
        if (closing.form == QuoteForm::Plain && blank_after_key)
            return value_attribute(line, name_start, key_end, at, around);
        return std::nullopt;
    }

    bool const tight = separators > 0 && at == separators_end;
    auto value_end = ValueEnd::Structure;
    if (closing.length == 0 && name_start == last.begin)
        value_end = last.nested_value_end;
    else if (closing.length == 0)
        value_end = tight ? syntax_before(around.before) : ValueEnd::Whitespace;
    bool const json = closing.form == QuoteForm::Plain && closing.mark == '"' && around.before == '"'
        && separators == 1 && single_colon;
    return KeyForm { key_end, at, value_end, json, tight };
}

} // namespace orvane::core
