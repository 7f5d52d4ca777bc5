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
