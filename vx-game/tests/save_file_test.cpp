/*
 * Checks the JSON form of a saved world in both directions, then the rules a parsed save has to
 * meet. Writing goes through a byte writer that collects into a string; parsing turns text into a
 * save or an error message with line and column. Parsing looks only at syntax, types and number
 * ranges, while validation judges the meaning, such as the version, finite positions and allowed
 * items, so a save can parse and still be refused. Exact texts are compared throughout, which
 * makes wording and number formatting part of the contract.
 */
#include <orvane/tarrow/save_file.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvane::tarrow {
namespace {

// Collects the output in memory. Writes are appended, so the result is the same however the text
// is split into calls, and since writing here reports success, a failure seen by the tests comes
// from the save code itself.
class StringWriter final : public ByteWriter {
public:
    Status write(std::string_view bytes) override
    {
        text.append(bytes);
        return {};
    }
    std::string text;
};

std::string written(SaveFile const& save)
{
    StringWriter writer;
    // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_TRUE(write_save_file(save, writer).has_value());
    return writer.text;
}

std::string error_text(std::string_view json)
{
    auto parsed = parse_save_file(json);
    // Success also becomes a text, so input that is wrongly accepted shows up as a plain mismatch.
    return parsed ? std::string("(parsed)") : parsed.error().message();
}

TEST(WriteSaveFile, WritesOneCompactLine)
{
    SaveFile const save { 1, 12345, { 8.5F, 40.0F, 8.5F }, { { 3, 39, -2, 0 } }, { { 2, 4 } } };
    // The floats keep a decimal point even when whole, as in 40.0, while the integers have none.
    // Keys come in a fixed order without spaces.
    EXPECT_EQ(written(save), R"({"version":1,"seed":12345,"player":[8.5,40.0,8.5],"edits":[{"x":3,"y":39,"z":-2,"block":0}],)"
                             R"("inventory":[{"item":2,"count":4}]})");
    // Empty lists are still written as [], and a default save already carries version 1.
    EXPECT_EQ(written(SaveFile {}), R"({"version":1,"seed":0,"player":[0.0,0.0,0.0],"edits":[],"inventory":[]})");
}

TEST(WriteSaveFile, WritesPlayerNumbersInTheirShortestForm)
{
    struct Case {
        float value;
        std::string_view text;
    };
    // The digits are the fewest that read back as the same float. Plain notation holds from
    // 0.000001 up to 1e12 in these cases; 1.5e-7 and 1e13 switch to an exponent, with a plus sign
    // when it is positive. Infinity has no JSON number and becomes null, which the parser refuses
    // for a player coordinate.
    for (auto const& [value, text] :
         { Case { 40.0F, "40.0" }, Case { 0.0F, "0.0" }, Case { -0.0F, "-0.0" }, Case { 0.1F, "0.1" },
           Case { -2.5F, "-2.5" }, Case { 0.000001F, "0.000001" }, Case { 0.0000123F, "0.0000123" },
           Case { 1.5e-7F, "1.5e-7" }, Case { 1e12F, "1000000000000.0" }, Case { 1e13F, "1e+13" },
           Case { 123456.79F, "123456.79" }, Case { 3.4028235e38F, "3.4028235e+38" }, Case { -1e-10F, "-1e-10" },
           Case { std::numeric_limits<float>::infinity(), "null" } }) {
        SCOPED_TRACE(text);
        SaveFile save;
        save.player = { value, 0, 0 };
        auto const json = written(save);
        // Version and seed are bare numbers, so the first bracket opens the player array and the
        // text up to the next comma is its first coordinate.
        auto const start = json.find("[") + 1;
        EXPECT_EQ(json.substr(start, json.find(',', start) - start), text);
    }
}

TEST(ParseSaveFile, ReadsBackWhatWasWritten)
{
    // The limits of each integer type must survive the trip. The lowest int is spelled as a
    // subtraction because 2147483648 does not fit an int. A height of 200 and block 255 pass
    // because parsing checks only the type's range.
    SaveFile const save { 1,
                          4294967295U,
                          { 0.1F, -0.0F, -123.456F },
                          { { -2147483647 - 1, 95, 2147483647, 10 }, { -17, 0, -1, 0 }, { 5, 200, 5, 255 } },
                          { { 100, 1 }, { 101, 64 }, { 10, 3 } } };
    auto const read = parse_save_file(written(save));
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_EQ(*read, save);
    // Equality cannot see this, since -0.0 == 0.0, so the sign bit is tested on its own.
    EXPECT_TRUE(std::signbit(read->player[1])) << "-0.0 keeps its sign";
}

TEST(ParseSaveFile, AcceptsTheOtherForms)
{
    // Every form below must give exactly this save. A missing inventory reads as empty, whether
    // its key is absent or an array stops after four values.
    auto const base = SaveFile { 1, 7, { 1, 2, 3 }, { { 1, 2, 3, 4 } }, {} };
    struct Case {
        char const* what;
        std::string_view json;
    };
    for (auto const& [what, json] : {
             Case { "no inventory key", R"({"version":1,"seed":7,"player":[1,2,3],"edits":[{"x":1,"y":2,"z":3,"block":4}]})" },
             Case { "an array of four values", R"([1,7,[1,2,3],[[1,2,3,4]]])" },
             Case { "keys in any order, white space around",
                    " \t\r\n{\"edits\":[{\"block\":4,\"z\":3,\"y\":2,\"x\":1}],\"player\":[1.0,2,3e0],\"seed\":7,\"version\":1} \n" },
             Case { "unknown keys at every level",
                    R"({"extra":{"deep":[1,{"a":null}]},"version":1,"seed":7,"player":[1,2,3],"edits":[{"x":1,"y":2,"z":3,"block":4,"why":"x"}],"inventory":[]})" },
         }) {
        SCOPED_TRACE(what);
        auto const read = parse_save_file(json);
        ASSERT_TRUE(read.has_value()) << read.error().message();
        EXPECT_EQ(*read, base);
    }
}

TEST(ParseSaveFile, RefusesWithTheReadersMessage)
{
    struct Case {
        std::string_view json;
        std::string_view message;
    };
    // The column counts the characters read so far on the line, so a wrong scalar is reported at
    // its last character: 4294967296 fills columns 21 to 30 and is refused at 30. Empty input
    // gives column 0. An array of three values is refused with "5 elements", although four are
    // enough.
    for (auto const& [json, message] : {
             Case { "", "EOF while parsing a value at line 1 column 0" },
             Case { "   ", "EOF while parsing a value at line 1 column 3" },
             Case { R"({"version":1,"seed":7,"player":[1,2,3],"edits":[]} x)", "trailing characters at line 1 column 52" },
             Case { R"({"version":1,"seed":7,"player":[1,2,3],"edits":[],})", "trailing comma at line 1 column 51" },
             Case { R"({"version":1.0,"seed":7,"player":[1,2,3],"edits":[]})",
                    "invalid type: floating point `1.0`, expected u8 at line 1 column 14" },
             Case { R"({"version":"1","seed":7,"player":[1,2,3],"edits":[]})",
                    "invalid type: string \"1\", expected u8 at line 1 column 14" },
             Case { R"({"version":1,"seed":7,"player":[0,1],"edits":[]})",
                    "invalid length 2, expected an array of length 3 at line 1 column 36" },
             Case { R"({"version":1,"seed":7,"player":[0,1,2,3],"edits":[]})", "trailing characters at line 1 column 39" },
             Case { R"({"version":1,"seed":7,"seed":8,"player":[0,1,2],"edits":[]})", "duplicate field `seed` at line 1 column 28" },
             Case { R"({"version":1,"player":[0,1,2]})", "missing field `seed` at line 1 column 30" },
             Case { R"({"version":1,"seed":4294967296,"player":[0,1,2],"edits":[]})",
                    "invalid value: integer `4294967296`, expected u32 at line 1 column 30" },
             Case { R"({"version":1,"seed":-1,"player":[0,1,2],"edits":[]})",
                    "invalid value: integer `-1`, expected u32 at line 1 column 22" },
             Case { R"({"version":1,"seed":7,"player":[0,1,2],"edits":[{"x":1,"y":2,"z":3,"block":256}]})",
                    "invalid value: integer `256`, expected u8 at line 1 column 78" },
             Case { R"({"version":1,"seed":7,"player":[0,1,2],"edits":[[1,2,3]]})",
                    "invalid length 3, expected struct EditRecord with 4 elements at line 1 column 55" },
             Case { R"({"version":1,"seed":7,"player":[0,1,2],"edits":[],"inventory":[[1]]})",
                    "invalid length 1, expected struct StackRecord with 2 elements at line 1 column 66" },
             Case { R"([1,7,[0,1,2]])", "invalid length 3, expected struct SaveFile with 5 elements at line 1 column 13" },
             Case { R"({"version":1,"seed":7,"player":[0,null,2],"edits":[]})", "invalid type: null, expected f32 at line 1 column 38" },
             Case { R"({"version":1,"seed":7,"player":[0,1,2],"edits":{}})", "invalid type: map, expected a sequence at line 1 column 47" },
         }) {
        SCOPED_TRACE(json);
        EXPECT_EQ(error_text(json), message);
    }
}

TEST(ValidateSave, NamesTheFirstBrokenRule)
{
    // Breaks one rule at a time in a save that is otherwise valid, so the message can come only
    // from the change. An empty optional means that the save is accepted.
    auto with = [](auto change) {
        SaveFile save { 1, 7, { 0, 50, 0 }, {}, { { 1, 1 } } };
        change(save);
        return validate_save(save);
    };
    using Message = std::optional<std::string_view>;
    EXPECT_EQ(with([](SaveFile&) { }), Message {});
    EXPECT_EQ(with([](SaveFile& s) { s.inventory = { { 100, 64 }, { 101, 1 }, { 10, 2 } }; }), Message {});
    EXPECT_EQ(with([](SaveFile& s) { s.version = 2; }), "This world was written by a different Voxmere version.");
    EXPECT_EQ(with([](SaveFile& s) { s.player[1] = std::numeric_limits<float>::infinity(); }),
              "The saved player position is invalid.");
    EXPECT_EQ(with([](SaveFile& s) { s.player[2] = std::nanf(""); }), "The saved player position is invalid.");
    // Two million edits are the most allowed. The records that resize adds are all alike, so the
    // accepted case below also shows that duplicates are no error.
    EXPECT_EQ(with([](SaveFile& s) { s.edits.resize(2'000'001); }), "This world contains too many edits.");
    EXPECT_EQ(with([](SaveFile& s) { s.edits.resize(2'000'000); }), Message {});
    // In turn: 37 stacks, a count of 0, a count of 65, the unknown item 11, an unknown item after
    // a good one, and item 0. Counts run from 1 to 64.
    for (auto const& stacks : { std::vector<StackRecord>(37, { 1, 1 }), std::vector<StackRecord> { { 1, 0 } },
                               std::vector<StackRecord> { { 1, 65 } }, std::vector<StackRecord> { { 11, 1 } },
                               std::vector<StackRecord> { { 2, 3 }, { 12, 1 } }, std::vector<StackRecord> { { 0, 1 } } }) {
        EXPECT_EQ(with([&](SaveFile& s) { s.inventory = stacks; }), "The saved inventory is invalid.");
    }
    // The first failing rule wins.
    EXPECT_EQ(with([](SaveFile& s) {
                  // Both the version and the position are wrong here; the version is checked
                  // first.
                  s.version = 0;
                  s.player[0] = std::nanf("");
              }),
              "This world was written by a different Voxmere version.");
    // A number too large for a float reads as infinity, which validation then refuses.
    auto const huge = parse_save_file(R"({"version":1,"seed":7,"player":[0,1e39,0],"edits":[]})");
    ASSERT_TRUE(huge.has_value());
    EXPECT_EQ(validate_save(*huge), "The saved player position is invalid.");
}

} // namespace
} // namespace orvane::tarrow
