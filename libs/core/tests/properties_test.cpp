#include <orvane/core/properties.hpp>

#include <gtest/gtest.h>

using namespace orvane::core;

namespace {
using Blank = PropertyLine::Blank;
using Comment = PropertyLine::Comment;
using Entry = PropertyLine::Entry;
} // namespace

TEST(Properties, KeepsCommentsAndBlankLinesInPlace)
{
    auto const file = parse_properties("# Minecraft server properties\n\nmotd=A\\u0020B\n");
    PropertiesFile const expected { {
        { Comment { "# Minecraft server properties" } },
        { Blank {} },
        { Entry { "motd", "Au0020B" } }, // No \u decoding: the backslash just drops.
    } };
    EXPECT_EQ(file, expected);
    EXPECT_EQ(render_properties(file), "# Minecraft server properties\n\nmotd=Au0020B\n");
}

TEST(Properties, SplitsLinesAtLineFeedsOnly)
{
    struct Case {
        std::string_view text;
        std::size_t lines;
    };
    Case const cases[] = {
        { "", 0 }, { "a", 1 }, { "a\n", 1 }, { "\n", 1 }, { "a\n\n", 2 }, { "a\r\nb\r\n", 2 }, { "a\\\nb", 2 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_properties(c.text).lines.size(), c.lines);
    }
}

TEST(Properties, EntriesReadAndWriteBackStably)
{
    struct Case {
        std::string_view line;
        std::string_view key;
        std::string_view value;
        std::string_view rendered;
    };
    Case const cases[] = {
        { "level-name: world", "level-name", "world", "level-name=world\n" },
        { "a\\=b=c", "a=b", "c", "a\\=b=c\n" },
        { "  key  =  value  ", "key", "value  ", "key=value  \n" }, // A value keeps trailing blanks; a key never.
        { "enable-jmx", "enable-jmx", "", "enable-jmx=\n" },
        { "a=b\r", "a", "b\r", "a=b\\r\n" }, // A lone carriage return is no line end.
        { "url=http://h:1/x=y", "url", "http://h:1/x=y", "url=http://h:1/x=y\n" },
        { "path=C:\\\\games\\\\mc", "path", "C:\\games\\mc", "path=C:\\\\games\\\\mc\n" },
        { "tabbed=a\\tb\\nc", "tabbed", "a\tb\nc", "tabbed=a\\tb\\nc\n" },
        { "trailing=x\\", "trailing", "x\\", "trailing=x\\\\\n" },
        { "k\\:1=v", "k:1", "v", "k\\:1=v\n" },
        { "=orphan", "", "orphan", "=orphan\n" },
        // Written plainly, these would lose the value's leading blank or turn the entry into a comment.
        { "motd=\\  hi", "motd", "  hi", "motd=\\  hi\n" },
        { "\\#key=v", "#key", "v", "\\#key=v\n" },
        { "\\!key=v", "!key", "v", "\\!key=v\n" },
        { "\\ key=v", " key", "v", "\\ key=v\n" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.line);
        auto const file = parse_properties(c.line);
        ASSERT_EQ(file.lines.size(), 1u);
        EXPECT_EQ(file.lines[0], (PropertyLine { Entry { std::string(c.key), std::string(c.value) } }));
        auto const rendered = render_properties(file);
        EXPECT_EQ(rendered, c.rendered);
        EXPECT_EQ(parse_properties(rendered), file);
    }
}

TEST(Properties, CommentsKeepTheirLeadingBlanks)
{
    auto const text = "  ! bang\n\t# hash = not an entry\n   \n";
    auto const file = parse_properties(text);
    PropertiesFile const expected { {
        { Comment { "  ! bang" } },
        { Comment { "\t# hash = not an entry" } },
        { Blank {} },
    } };
    EXPECT_EQ(file, expected);
    EXPECT_EQ(render_properties(file), "  ! bang\n\t# hash = not an entry\n\n");
}

TEST(Properties, WindowsLineEndsAreWrittenAsLineFeeds)
{
    EXPECT_EQ(render_properties(parse_properties("# c\r\n\r\na=1\r\n")), "# c\n\na=1\n");
}

TEST(Properties, UnescapeHandlesEveryBackslashForm)
{
    struct Case {
        std::string_view escaped;
        std::string_view plain;
    };
    Case const cases[] = {
        { "\\n\\r\\t", "\n\r\t" }, { "\\=\\:", "=:" }, { "\\\\", "\\" },   { "\\u0041", "u0041" },
        { "end\\", "end\\" },      { "\\ x", " x" },  { "plain", "plain" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(unescape_property(c.escaped), c.plain);
    }
}

TEST(Properties, LookupFindsTheFirstEntryWithTheExactKey)
{
    auto const file = parse_properties("#motd=commented\nmotd=first\nMOTD=upper\nmotd=second\n");
    EXPECT_EQ(property_value(file, "motd"), "first");
    EXPECT_EQ(property_value(file, "MOTD"), "upper");
    EXPECT_EQ(property_value(file, "#motd"), std::nullopt);
    EXPECT_EQ(property_value(file, "mot"), std::nullopt);
}
