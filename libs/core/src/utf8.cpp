/*
 * Decodes, checks, repairs, trims and classifies UTF-8 text by code point, with ICU answering for
 * Unicode properties and lowercasing. The scanning loops rest on decode_utf8, which reports a
 * length of at least one byte even for a broken sequence, so a loop that advances by it comes to
 * an end. A broken sequence decodes as U+FFFD, which text may also hold in its own right; only the
 * `valid` flag tells the two apart.
 */
#include <orvane/core/utf8.hpp>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace orvane::core {

namespace {
constexpr char32_t replacement = 0xFFFD;

bool is_continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Whether `test(code_point, valid)` holds for any code point of `text`, invalid sequences read as U+FFFD.
template <class Test>
bool any_code_point(std::string_view text, Test const& test)
{
    for (std::size_t offset = 0; offset < text.size();) {
        std::size_t length = 0;
        bool valid = false;
        auto const cp = decode_utf8(text, offset, length, valid);
        if (test(cp, valid))
            return true;
        offset += length;
    }
    return false;
}
} // namespace

// `offset` must lie inside `text`, as the lead byte is read without a check. On a broken sequence
// `length` covers the lead and the continuation bytes accepted so far, so the next call starts at
// the byte that did not fit: E2 82 41 gives one U+FFFD of length 2, then the letter A.
char32_t decode_utf8(std::string_view text, std::size_t offset, std::size_t& length, bool& valid)
{
    auto const at = [&](std::size_t i) { return static_cast<unsigned char>(text[offset + i]); };
    auto const remaining = text.size() - offset;
    auto const lead = at(0);
    valid = false;
    length = 1;
    if (lead < 0x80) {
        valid = true;
        return lead;
    }
    std::size_t need = 0;
    char32_t cp = 0;
    unsigned char lo = 0x80, hi = 0xBF; // Allowed range of the second byte; excludes overlongs and surrogates.
    // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF. They fall to
    // the last branch with stray continuation bytes, each a broken sequence of one byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            lo = 0xA0;
        if (lead == 0xED)
            hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07;
        if (lead == 0xF0)
            lo = 0x90;
        // F4 90 would already begin U+110000, past the last code point.
        if (lead == 0xF4)
            hi = 0x8F;
    } else {
        return replacement;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        // The text ends inside the sequence; the bytes that were there are taken as one broken
        // sequence.
        if (i >= remaining)
            return replacement;
        auto const byte = at(i);
        if (i == 1 ? (byte < lo || byte > hi) : !is_continuation(byte))
            return replacement;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (byte & 0x3F);
        length = i + 1;
    }
    valid = true;
    return cp;
}

bool is_valid_utf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        bool valid = false;
        (void)decode_utf8(text, i, length, valid);
        if (!valid)
            return false;
        i += length;
    }
    return true;
}

std::string utf8_lossy(std::string_view text)
{
    if (is_valid_utf8(text))
        return std::string(text);
    std::string out;
    // U+FFFD takes three bytes, so replacing a single broken byte makes the text longer; the extra
    // room covers a few of these.
    out.reserve(text.size() + 8);
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length = 0;
        bool valid = false;
        auto const cp = decode_utf8(text, i, length, valid);
        if (valid)
            out.append(text.substr(i, length));
        else
            append_utf8(out, cp);
        i += length;
    }
    return out;
}

// A broken sequence counts as one character, in step with utf8_lossy and utf8_first_characters,
// which write one U+FFFD for it. Code points are counted, so a letter followed by a combining
// accent is two.
std::size_t utf8_character_count(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        std::size_t length = 0;
        bool valid = false;
        (void)decode_utf8(text, i, length, valid);
        i += length;
    }
    return count;
}

// The result is valid UTF-8 even when `text` is not, and can then hold more bytes than the part it
// was taken from.
std::string utf8_first_characters(std::string_view text, std::size_t count)
{
    std::string out;
    std::size_t i = 0;
    for (std::size_t taken = 0; i < text.size() && taken < count; ++taken) {
        std::size_t length = 0;
        bool valid = false;
        auto const cp = decode_utf8(text, i, length, valid);
        if (valid)
            out.append(text.substr(i, length));
        else
            append_utf8(out, cp);
        i += length;
    }
    return out;
}

// `cp` must be a code point that UTF-8 can carry: the ranges here only choose the number of bytes,
// and surrogates are not turned away.
void append_utf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// These are the embeddings, overrides and isolates with the characters that end them. The plain
// direction marks U+200E and U+200F are not matched.
bool is_bidi_control(char32_t cp)
{
    return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

bool has_bidi_control(std::string_view text)
{
    return any_code_point(text, [](char32_t cp, bool) { return is_bidi_control(cp); });
}

bool is_unicode_whitespace(char32_t cp)
{
    // The ASCII answers without the property lookup: trimming calls this for nearly every line of a log.
    if (cp < 0x80)
        return cp == U' ' || (cp >= U'\t' && cp <= U'\r');
    return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_WHITE_SPACE);
}

bool is_unicode_alphanumeric(char32_t cp)
{
    auto const c = static_cast<UChar32>(cp);
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC))
        return true;
    // Numbers that are not alphabetic count too, such as the superscript two.
    switch (u_charType(c)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
        return true;
    default:
        return false;
    }
}

std::string unicode_lowercase(std::string_view text)
{
    std::string out;
    auto lowered = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    lowered.toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

std::string_view trim_unicode_whitespace(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = 0;
        bool valid = false;
        auto const cp = decode_utf8(text, begin, length, valid);
        // Broken bytes are content, so the trim stops at them and leaves them in place.
        if (!valid || !is_unicode_whitespace(cp))
            break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last code point.
        std::size_t start = end - 1;
        while (start > begin && is_continuation(static_cast<unsigned char>(text[start])))
            --start;
        std::size_t length = 0;
        bool valid = false;
        auto const cp = decode_utf8(text, start, length, valid);
        // The code point has to end exactly at `end`. With a space followed by a stray 0x80, the
        // step back lands on the space, which decodes to one byte and leaves the stray one over,
        // so nothing is trimmed.
        if (!valid || start + length != end || !is_unicode_whitespace(cp))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

// Empty text is blank; text with a broken sequence is not.
bool is_blank(std::string_view text)
{
    return !any_code_point(text, [](char32_t cp, bool valid) { return !valid || !is_unicode_whitespace(cp); });
}

bool is_control_character(char32_t cp)
{
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

bool has_control_character(std::string_view text, Tab tab)
{
    return any_code_point(text, [tab](char32_t cp, bool) {
        // The test sees code points, not bytes: U+0085 written as C2 85 is found, while a lone 85
        // byte reads as U+FFFD and is not.
        return is_control_character(cp) && !(cp == U'\t' && tab == Tab::Allowed);
    });
}

} // namespace orvane::core
