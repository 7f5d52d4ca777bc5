// Whether a value is a secret: by its key's kind, and for a word that names a count as often, by its shape.
#include "line_masker.hpp"

#include <algorithm>

namespace orvane::core::redact {

namespace {

constexpr auto npos = std::string_view::npos;
// A credential's value of a word that names a count as often ("session=4") is at least this long.
constexpr std::size_t shortest_credential = 16;

bool is_lower_name_byte(char c) { return (c >= 'a' && c <= 'z') || is_ascii_digit(c) || is_any_of(c, "_-./"); }

// A name of words joined by dots ("key.keyboard.f5", "block.examplemod.polished_stone"): each starts with a letter.
bool is_dotted_name(std::string_view value)
{
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (!is_lower_name_byte(value[at]) || ((at == 0 || value[at - 1] == '.') && !is_ascii_letter(value[at])))
            return false;
    }
    return value.find('.') != npos;
}

// A value shaped like a credential: a user and a password, or a long run that is no address, record or name.
bool is_credential_shaped(std::string_view value)
{
    while (value.ends_with(',') || value.ends_with('.'))
        value.remove_suffix(1);
    // An address, or a record as its name and bracket start it ("ChunkPos[1, 2]").
    auto const name_end = std::ranges::find_if_not(value, is_word_byte) - value.begin();
    bool const record = name_end < std::ssize(value) && value[name_end] == '[' && is_ascii_letter(value[0]);
    if (value.find("://") != npos || record)
        return false;
    if (auto const colon = value.find(':'); colon != npos && colon + 1 < value.size()) {
        auto const user = value.substr(0, colon);
        if (std::ranges::any_of(user, is_ascii_letter) && std::ranges::none_of(user, is_blank))
            return true;
    }
    return value.size() >= shortest_credential && !is_dotted_name(value);
}

} // namespace

bool LineMasker::is_secret(std::size_t begin, std::size_t end, Key key, Syntax syntax, std::size_t after)
{
    auto const value = m_line.substr(begin, end - begin);
    auto const word = value.substr(0, value.find_last_not_of(".,") + 1); // "null," as "null".
    if (!holds_alphanumeric(begin, end) || is_one_of(word, rows::kept_words) || value == redaction_mask)
        return false;
    switch (key.kind) {
    case KeyKind::Secrets:
        return false;
    case KeyKind::Parameter: { // A query's or form's: after '?' or '&', or before another '&' pair.
        auto const mark = after < m_line.size() ? pair_mark_at(m_line, after) : Spelled {};
        return syntax.equals && (m_context == '&' || (mark.mark == '&' && names_pair(after + mark.length)));
    }
    case KeyKind::Credential:
        return is_credential_shaped(value);
    case KeyKind::Name: // "Missing key: minecraft:stone".
        return is_credential_shaped(value)
            && !(is_ascii_letter(value[0]) && value.find(':') != npos && value.find('-') == npos
                 && std::ranges::all_of(value, [](char c) { return is_lower_name_byte(c) || c == ':'; }));
    default:
        return true;
    }
}

// Whether the bytes hold a letter or digit, an escape read as the mark it stands for.
bool LineMasker::holds_alphanumeric(std::size_t begin, std::size_t end)
{
    for (auto at = begin; at < end;) {
        ++m_reads;
        char const c = m_line[at];
        if (is_alphanumeric(c) || static_cast<unsigned char>(c) >= 0x80)
            return true;
        auto const escape = c == '%' || c == '\\' || c == '&' ? mark_at(m_line, at).length : 0;
        at += std::max<std::size_t>(1, escape);
    }
    return false;
}

} // namespace orvane::core::redact
