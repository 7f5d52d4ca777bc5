/*
 * Pins the behaviour of the JSON library: the exact error texts with their positions, the rules
 * for missing, null and repeated keys, and the exact bytes written. Small types with their codecs
 * serve as the subjects: Sample with each kind of field, Outer for nesting, and Listing, which
 * reads the same Sample under other keys. The tests go from parsing text to a document, through
 * reading records from it, to writing values and reading them back. Error texts are compared
 * whole, so a change of wording or of column counting shows up here.
 */
#include <orvane/core/json_codec.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orvane;

namespace {

enum class Color { Red, Dark };

struct Sample {
    std::string name;
    std::optional<std::uint32_t> count;
    // Not zero, so a test can tell a default that was kept from a field that was merely zeroed.
    std::uint64_t size = 7;
    std::vector<std::string> tags;
    Color color = Color::Red;
};

struct Outer {
    Sample inner;
    std::optional<bool> flag;
};

// A service's document that lists samples under its own keys.
struct Listing {
    std::vector<Sample> samples;
};

} // namespace

template <>
struct json::Codec<Color> : json::EnumCodec<Color> {
    // Shown in errors, as in "expected enum Color".
    static constexpr std::string_view name = "Color";
    // The words are matched by case, so "Dark" is refused, and errors list them in this order.
    static constexpr std::array words { std::pair { Color::Red, std::string_view("red") },
                                        std::pair { Color::Dark, std::string_view("dark") } };
};

template <>
struct json::Codec<Sample> : json::RecordCodec<Sample> {
    static constexpr std::string_view name = "Sample";
    // The order here is the order of the written keys and of the elements in the array form. A
    // required key must be there; an optional one may be missing or null and is written as null
    // when empty; a defaulted one may be missing, which keeps the member's initializer, but may
    // not be null.
    static constexpr auto fields = std::tuple {
        json::required("name", &Sample::name),     json::optional("count", &Sample::count),
        json::defaulted("size", &Sample::size),    json::defaulted("tags", &Sample::tags),
        json::defaulted("color", &Sample::color),
    };
};

template <>
struct json::Codec<Outer> : json::RecordCodec<Outer> {
    static constexpr std::string_view name = "Outer";
    // omitted_when_absent drops the key from the output when there is no value, where Sample's
    // count is written as null.
    static constexpr auto fields = std::tuple {
        json::required("inner", &Outer::inner),
        json::optional("flag", &Outer::flag).omitted_when_absent(),
    };
};

// The service's keys for a Sample; its Codec keeps the program's.
struct ServiceSample : json::RecordCodec<Sample, ServiceSample> {
    static constexpr std::string_view name = "ServiceSample";
    // count, tags and color have no key in this form: they keep their initial values when read and
    // are left out when written.
    static constexpr auto fields = std::tuple {
        json::required("sample_name", &Sample::name),
        json::defaulted("byte_size", &Sample::size),
    };
};

template <>
struct json::Codec<Listing> : json::RecordCodec<Listing> {
    static constexpr std::string_view name = "Listing";
    // Names the codec for the elements; without it they would go by Codec<Sample> and its keys.
    static constexpr auto fields = std::tuple {
        json::required("samples", &Listing::samples).coded_by<json::SequenceCodec<Sample, ServiceSample>>(),
    };
};

TEST(JsonParse, SyntaxErrorsCarryMessageAndPosition)
{
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    Case const cases[] = {
        { "", "EOF while parsing a value at line 1 column 0" },
        { "   ", "EOF while parsing a value at line 1 column 3" },
        { "{} x", "trailing characters at line 1 column 4" },
        { "[x]", "expected value at line 1 column 2" },
        { "{1:2}", "key must be a string at line 1 column 2" },
        { "{\"a\" 1}", "expected `:` at line 1 column 6" },
        { "{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8" },
        { "[1 2]", "expected `,` or `]` at line 1 column 4" },
        { "[1,]", "trailing comma at line 1 column 4" },
        { "{\"a\":1,}", "trailing comma at line 1 column 8" },
        { "{\"a\":1", "EOF while parsing an object at line 1 column 6" },
        { "[1", "EOF while parsing a list at line 1 column 2" },
        { "\"abc", "EOF while parsing a string at line 1 column 4" },
        { "\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3" },
        { "\"\\x\"", "invalid escape at line 1 column 3" },
        { "\"\\ud800\"", "unexpected end of hex escape at line 1 column 7" },
        { "\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7" },
        { "\"\xff\"", "invalid unicode code point at line 1 column 2" },
        { "tru", "EOF while parsing a value at line 1 column 3" },
        { "trux", "expected ident at line 1 column 4" },
        { "01", "invalid number at line 1 column 2" },
        { "-", "EOF while parsing a value at line 1 column 1" },
        { "1.x", "invalid number at line 1 column 3" },
        { "1e999", "number out of range at line 1 column 5" },
        { "{\n  \"a\": [1,\n  2,, 3]}", "expected value at line 3 column 5" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto const parsed = json::parse(c.text);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().text(), c.error);
    }
}

TEST(JsonParse, ReadsNumbersStringsAndNesting)
{
    auto const doc = json::parse(R"({"u":18446744073709551615,"s":-9223372036854775808,"f":1.5e-3,"z":-0,)"
                                 R"("big":18446744073709551616,"tiny":1e-400,"t":"\u00e9\ud83d\ude00\n","n":null})");
    ASSERT_TRUE(doc) << doc.error().text();
    // The largest unsigned and the smallest signed 64-bit integers are read exactly, without a
    // detour through double.
    EXPECT_EQ(doc->find("u")->as_unsigned(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(doc->find("s")->as_signed(), std::numeric_limits<std::int64_t>::min());
    EXPECT_DOUBLE_EQ(doc->find("f")->as_double(), 0.0015);
    // Minus zero counts as an unsigned integer here, not as a float.
    EXPECT_EQ(doc->find("z")->number_kind(), json::NumberKind::Unsigned);
    // 2^64 is one more than 64 bits can hold, so it becomes a float instead of an error.
    EXPECT_EQ(doc->find("big")->number_kind(), json::NumberKind::Float);
    // A number too small for a double becomes 0, whereas one too large, like 1e999, is an error.
    EXPECT_EQ(doc->find("tiny")->as_double(), 0.0);
    EXPECT_EQ(doc->find("t")->as_string(), "\xC3\xA9\xF0\x9F\x98\x80\n");
    EXPECT_TRUE(doc->find("n")->is_null());

    // 127 levels are the deepest that still parse; the bracket that opens the 128th is refused,
    // hence column 128 below.
    std::string deep(127, '[');
    deep += std::string(127, ']');
    EXPECT_TRUE(json::parse(deep));
    std::string deeper(128, '[');
    deeper += std::string(128, ']');
    ASSERT_FALSE(json::parse(deeper));
    EXPECT_EQ(json::parse(deeper).error().text(), "recursion limit exceeded at line 1 column 128");
    // A hostile depth fails cleanly instead of exhausting the stack.
    EXPECT_FALSE(json::parse(std::string(1'000'000, '[')));
}

TEST(JsonRecord, ReadsByTheKeyRules)
{
    struct Case {
        std::string_view text;
        std::string_view error; // empty: reads
    };
    // A record may also be an array in field order, and it may stop early when the fields left out
    // are not required: ["a",5] sets name and count. A missing field is reported at the closing
    // brace, and a repeated one at the end of its second key. A wrong scalar is reported at its
    // last byte, but a wrong map just before its opening brace: in the tags case the colon is
    // column 19 and the brace 20.
    Case const cases[] = {
        { R"({"name":"a"})", "" },
        { R"({"name":"a","unknown":{"deep":[1,2,{"x":null}]}})", "" },
        { R"(["a",null,3,["t"],"dark"])", "" },
        { R"(["a",5])", "" },
        { R"({})", "missing field `name` at line 1 column 2" },
        { R"({"count":1})", "missing field `name` at line 1 column 11" },
        { R"({"name":"a","name":"b"})", "duplicate field `name` at line 1 column 18" },
        { R"({"name":null})", "invalid type: null, expected a string at line 1 column 12" },
        { R"({"name":"a","size":null})", "invalid type: null, expected u64 at line 1 column 23" },
        { R"({"name":"a","size":1.5})", "invalid type: floating point `1.5`, expected u64 at line 1 column 22" },
        { R"({"name":"a","size":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 21" },
        { R"({"name":"a","count":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 30" },
        { R"({"name":"a","count":"5"})", "invalid type: string \"5\", expected u32 at line 1 column 23" },
        { R"({"name":"a","tags":{}})", "invalid type: map, expected a sequence at line 1 column 19" },
        { R"({"name":"a","color":"Dark"})", "unknown variant `Dark`, expected `red` or `dark` at line 1 column 26" },
        { R"({"name":"a","color":1})", "invalid type: integer `1`, expected enum Color at line 1 column 21" },
        { R"([])", "invalid length 0, expected struct Sample with 5 elements at line 1 column 2" },
        { R"(["a",1,2,[],"red",9])", "trailing characters at line 1 column 19" },
        { R"("a")", "invalid type: string \"a\", expected struct Sample at line 1 column 3" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto const sample = json::from_json<Sample>(c.text);
        // A text that reads although an error is expected compares as "read", so error() is not
        // called on a result that holds a value.
        if (c.error.empty())
            EXPECT_TRUE(sample) << sample.error().text();
        else
            EXPECT_EQ(sample ? "read" : sample.error().text(), c.error);
    }
}

TEST(JsonRecord, MissingAndNullFollowPresence)
{
    auto const defaults = json::from_json<Sample>(R"({"name":"n"})");
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->size, 7u);
    EXPECT_FALSE(defaults->count);
    EXPECT_EQ(defaults->color, Color::Red);

    // The elements fill name, count, size, tags and color in turn; null leaves count empty.
    auto const array_form = json::from_json<Sample>(R"(["n",null,3,["x"],"dark"])");
    ASSERT_TRUE(array_form);
    EXPECT_EQ(array_form->size, 3u);
    EXPECT_EQ(array_form->tags, std::vector<std::string> { "x" });
    EXPECT_EQ(array_form->color, Color::Dark);

    auto const nested = json::from_json<Outer>("{\"inner\":\n{\"size\":2}}");
    ASSERT_FALSE(nested);
    EXPECT_EQ(nested.error().text(), "missing field `name` at line 2 column 10");

    // read_json reports through another error type, which puts "invalid JSON: " before the same
    // text.
    auto const as_core = json::read_json<Sample>("{}");
    ASSERT_FALSE(as_core);
    EXPECT_EQ(as_core.error().message(), "invalid JSON: missing field `name` at line 1 column 2");
}

TEST(JsonRecord, ANamedFormReadsAndWritesItsOwnKeys)
{
    auto const listing = json::from_json<Listing>(R"({"samples":[{"sample_name":"a","byte_size":3},{"sample_name":"b"}]})");
    ASSERT_TRUE(listing) << listing.error().text();
    ASSERT_EQ(listing->samples.size(), 2u);
    EXPECT_EQ(listing->samples[0].name, "a");
    EXPECT_EQ(listing->samples[0].size, 3u);
    // The second element has no byte_size and keeps the initial 7, which is then written out in
    // full below.
    EXPECT_EQ(listing->samples[1].size, 7u);
    EXPECT_EQ(json::to_json(*listing), R"({"samples":[{"sample_name":"a","byte_size":3},{"sample_name":"b","byte_size":7}]})");
    // The same Sample written on its own goes back to the keys of Codec<Sample>, including those
    // the service form leaves out.
    EXPECT_EQ(json::to_json(listing->samples[0]), R"({"name":"a","count":null,"size":3,"tags":[],"color":"red"})");

    // Under the service's form "name" is just an unknown key and is skipped, so what the error
    // reports is the missing sample_name, at the element's closing brace.
    auto const unnamed = json::from_json<Listing>(R"({"samples":[{"name":"a"}]})");
    ASSERT_FALSE(unnamed);
    EXPECT_EQ(unnamed.error().text(), "missing field `sample_name` at line 1 column 24");
    // The codec can also be given directly; its own name and its count of two fields appear in the
    // error.
    auto const alone = json::from_json<Sample, ServiceSample>("[]");
    ASSERT_FALSE(alone);
    EXPECT_EQ(alone.error().text(), "invalid length 0, expected struct ServiceSample with 2 elements at line 1 column 2");
}

TEST(JsonWrite, CompactAndPrettyLayouts)
{
    Sample const sample { "a\"b\\c\x1f\x7f\xC3\xA9", std::nullopt, 18, {}, Color::Dark };
    EXPECT_EQ(json::to_json(sample),
              "{\"name\":\"a\\\"b\\\\c\\u001f\x7f\xC3\xA9\",\"count\":null,\"size\":18,\"tags\":[],\"color\":\"dark\"}");

    // The empty flag leaves no key behind, and no comma after inner.
    Outer const outer { Sample { "x", 3u, 1, { "p", "q" }, Color::Red }, std::nullopt };
    EXPECT_EQ(json::to_json(outer, json::Layout::Pretty), R"({
  "inner": {
    "name": "x",
    "count": 3,
    "size": 1,
    "tags": [
      "p",
      "q"
    ],
    "color": "red"
  }
})");

    auto const back = json::from_json<Outer>(json::to_json(outer, json::Layout::Pretty));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->inner.tags, outer.inner.tags);
    EXPECT_EQ(back->inner.count, 3u);

    // Driven by hand, the writer needs a key before each value in an object and an end for each
    // begin. Empty containers stay on one line even in the pretty layout.
    json::Writer empty(json::Layout::Pretty);
    empty.begin_object();
    empty.key("a");
    empty.begin_object();
    empty.end_object();
    empty.key("b");
    empty.begin_array();
    empty.end_array();
    empty.end_object();
    EXPECT_EQ(empty.take(), "{\n  \"a\": {},\n  \"b\": []\n}");
}

TEST(JsonWrite, FloatsAreShortestAndReadBack)
{
    struct Case {
        double value;
        std::string_view text;
    };
    // 1.0 keeps its ".0", so it reads back as a float and not as an integer. JSON has no infinity
    // or NaN, so both become null.
    Case const cases[] = {
        { 1.0, "1.0" }, { 0.1, "0.1" }, { -2.5, "-2.5" }, { 1e21, "1e21" }, { 1e-7, "1e-7" },
        { std::numeric_limits<double>::infinity(), "null" }, { std::nan(""), "null" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        json::Writer w;
        w.number(c.value);
        EXPECT_EQ(w.take(), c.text);
    }
    json::Writer w;
    // Widened to double, 0.7f would print as 0.699999988079071; the short form shows that a float
    // is written with a float's precision.
    w.number(0.7f);
    EXPECT_EQ(w.take(), "0.7");

    // A float read from a document is written back so it reads as the same double.
    auto const read = json::parse("0.30000000000000004");
    ASSERT_TRUE(read);
    auto const reread = json::parse(json::write(*read));
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->as_double(), 0.1 + 0.2);
}

TEST(JsonWrite, ValueRoundTripKeepsOrderAndDuplicates)
{
    // "b" appears twice on purpose: a document keeps both in their order, whereas a record refuses
    // a repeated field. The text has no spaces, as the compact layout writes none, so input and
    // output can be compared byte for byte.
    std::string_view const text = R"({"b":[1,-2,3.5,true,null,"s"],"a":{},"b":{"x":"y"}})";
    auto const doc = json::parse(text);
    ASSERT_TRUE(doc);
    EXPECT_EQ(json::write(*doc), text);
}
