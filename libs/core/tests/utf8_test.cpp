#include <orvane/core/utf8.hpp>

#include <gtest/gtest.h>

using namespace orvane::core;

TEST(Utf8, LossyReplacesEachInvalidSequenceOnce)
{
    struct Case {
        std::string_view input;
        std::string_view output;
    };
    Case const cases[] = {
        { "plain", "plain" },
        { "caf\xC3\xA9", "caf\xC3\xA9" },
        { "a\xFF" "b", "a\xEF\xBF\xBD" "b" },
        { "\xE2\x82", "\xEF\xBF\xBD" },                          // truncated three-byte sequence: one U+FFFD
        { "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD" },              // overlong: each byte invalid
        { "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" }, // surrogate
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(utf8_lossy(c.input), c.output);
        EXPECT_EQ(is_valid_utf8(c.input), c.input == c.output);
    }
}

// Error texts quote the start of an answer; a cut inside a multi-byte character would leave invalid text.
TEST(Utf8, FirstCharactersCountCodePointsNotBytes)
{
    EXPECT_EQ(utf8_first_characters("h\xc3\xa9llo", 2), "h\xc3\xa9");
    EXPECT_EQ(utf8_first_characters("ab", 5), "ab");
    EXPECT_EQ(utf8_first_characters("a\xff\xff" "b", 3), "a\xef\xbf\xbd\xef\xbf\xbd");
}

TEST(Utf8, TrimsUnicodeWhitespaceOnly)
{
    EXPECT_EQ(trim_unicode_whitespace("\xE2\x80\x83 name\t\n"), "name"); // em space in front
    EXPECT_EQ(trim_unicode_whitespace("   "), "");
    // Unicode White_Space: of ASCII only tab to carriage return and the space; the file and unit separators
    // some libraries call space are not.
    for (char32_t cp = 0; cp < 0x80; ++cp)
        EXPECT_EQ(is_unicode_whitespace(cp), cp == U' ' || (cp >= U'\t' && cp <= U'\r')) << static_cast<int>(cp);
    for (char32_t const cp : { U'\u0085', U'\u00A0', U'\u2028', U'\u3000' })
        EXPECT_TRUE(is_unicode_whitespace(cp)) << static_cast<int>(cp);
    EXPECT_TRUE(is_unicode_alphanumeric(U'\u00E9'));
    EXPECT_TRUE(is_unicode_alphanumeric(U'\u0663')); // Arabic-Indic three
    EXPECT_FALSE(is_unicode_alphanumeric(U'_'));
}

// Names, ids and console lines are checked with these two: a blank name must not pass as given, and a control
// character (a C1 one arrives as two UTF-8 bytes) must not reach a file name, a log line or a server console.
TEST(Utf8, BlankAndControlCharacterChecks)
{
    struct Case {
        std::string_view text;
        bool blank;
        bool control;
        bool control_beside_tabs;
    };
    Case const cases[] = {
        { "", true, false, false },
        { "   ", true, false, false },
        { "\xC2\xA0", true, false, false },         // no-break space, just past the C1 block
        { "\xE3\x80\x80 ", true, false, false },    // ideographic space
        { "a", false, false, false },
        { " ~ ", false, false, false },             // the last character before DEL
        { "\t", true, true, false },
        { "a\tb", false, true, false },
        { "\r\n", true, true, true },
        { "\xC2\x85", true, true, true },            // next line: white space and a C1 control
        { "\xC2\x80", false, true, true },
        { "a\xC2\x9F", false, true, true },
        { "\x7F", false, true, true },
        { "\x1B[31m", false, true, true },
        { "\x1F", false, true, true },              // unit separator: a control, not white space
        { "\xFF", false, false, false },            // invalid UTF-8 is text, never blank
        { " \xE2\x82 ", false, false, false },      // truncated sequence between spaces
        { "\xC0\x80", false, false, false },        // overlong NUL: invalid, not a control
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(is_blank(c.text), c.blank);
        EXPECT_EQ(trim_unicode_whitespace(c.text).empty(), c.blank);
        EXPECT_EQ(has_control_character(c.text), c.control);
        EXPECT_EQ(has_control_character(c.text, Tab::Allowed), c.control_beside_tabs);
    }
}

TEST(Utf8, LowerCasesTheWholeOfUnicode)
{
    struct Case {
        std::string_view text;
        std::string_view lowered;
    };
    Case const cases[] = {
        { "Fabric", "fabric" },
        { "NEOFORGE", "neoforge" },
        { "\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9" },       // Été
        { "\xE1\xBA\x9E", "\xC3\x9F" },                      // capital sharp s
        { "\xC4\xB0", "i\xCC\x87" },                         // dotted capital I: two code points in the root locale
        { "", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(unicode_lowercase(c.text), c.lowered);
    }
}
