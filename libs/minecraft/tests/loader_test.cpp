/*
 * Pins how loader names and loader lists are read from text. Names have two readers: the JSON one
 * takes only the exact lower-case word, while the plain one also accepts other ASCII casing. Lists
 * go through parse_loader_list, and a case then checks either the entries or the full error text,
 * position included.
 */
#include <orvane/minecraft/loader.hpp>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::minecraft;

TEST(Loader, JsonFormIsExactWhileTextFormIsLenient)
{
    // The word from loader_name ties both forms together: quoted it is the JSON text, and each
    // reader must turn it back into the same value.
    for (auto const loader : { Loader::Vanilla, Loader::Fabric, Loader::Quilt, Loader::Forge, Loader::NeoForge }) {
        SCOPED_TRACE(loader_name(loader));
        auto const json_text = json::to_json(loader);
        EXPECT_EQ(json_text, "\"" + std::string(loader_name(loader)) + "\"");
        EXPECT_EQ(json::from_json<Loader>(json_text), loader);
        EXPECT_EQ(parse_loader(loader_name(loader)), loader);
    }

    // Column 8 is the closing quote of "Fabric": the word is judged once the whole string has been
    // read.
    auto const capital = json::from_json<Loader>("\"Fabric\"");
    ASSERT_FALSE(capital);
    EXPECT_EQ(capital.error().text(),
        "unknown variant `Fabric`, expected one of `vanilla`, `fabric`, `quilt`, `forge`, "
        "`neoforge` at line 1 column 8");
    auto const number = json::from_json<Loader>("1");
    ASSERT_FALSE(number);
    EXPECT_EQ(number.error().text(), "invalid type: integer `1`, expected enum Loader at line 1 column 1");

    struct Case {
        std::string_view text;
        std::optional<Loader> loader;
    };
    // Spaces and hyphens are not dropped, and the dotted capital İ is not folded to a plain i, so
    // such names match no loader.
    Case const cases[] = {
        { "FABRIC", Loader::Fabric },
        { "fAbRiC", Loader::Fabric },
        { "NeoForge", Loader::NeoForge },
        { "Vanilla", Loader::Vanilla },
        { "neo-forge", std::nullopt },
        { " forge", std::nullopt },
        { "forge ", std::nullopt },
        { "", std::nullopt },
        { "QUİLT", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_loader(c.text), c.loader);
    }
}

namespace {

// A loader list answer is read as its entries, in the service's order, as the loader sources fetch it.
auto parse_loader_list(std::string_view bytes)
{
    return json::read_json<std::vector<FabricLoaderEntry>>(bytes);
}

} // namespace

TEST(LoaderList, ReadsEntriesAndRefusesBadOnes)
{
    // Keys the entry has no use for, such as separator and build, are skipped, and a missing
    // stable reads as false.
    auto const list = parse_loader_list(R"([
  {"separator": ".", "build": 6, "maven": "net.fabricmc:fabric-loader:0.15.6",
   "loader": {"version": "0.15.6", "stable": true}},
  {"loader": {"version": "0.15.7-beta.1", "maven": "x"}}
])");
    ASSERT_TRUE(list) << list.error().text();
    EXPECT_EQ(*list, (std::vector<FabricLoaderEntry> { { { "0.15.6", true } }, { { "0.15.7-beta.1", false } } }));

    struct Case {
        std::string_view text;
        std::string_view error; // "read" when the list reads
    };
    // The position shows where reading stopped: column 47 is the brace that closes the second
    // entry, when loader is known to be absent, and column 35 is the end of the repeated version
    // key. A null stable is refused although leaving the key out is accepted.
    Case const cases[] = {
        { "[]", "read" },
        { "{}", "invalid type: map, expected a sequence at line 1 column 0" },
        { R"([{"loader":{"version":"1"}},{"intermediary":{}}])", "missing field `loader` at line 1 column 47" },
        { R"([{"loader":{"stable":true}}])", "missing field `version` at line 1 column 26" },
        { R"([{"loader":{"version":"1","stable":null}}])",
            "invalid type: null, expected a boolean at line 1 column 39" },
        { R"([{"loader":{"version":"1","version":"2"}}])", "duplicate field `version` at line 1 column 35" },
        { R"([{"loader":"0.15.6"}])",
            "invalid type: string \"0.15.6\", expected struct LoaderVersion at line 1 column 19" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto const parsed = parse_loader_list(c.text);
        EXPECT_EQ(parsed ? "read" : parsed.error().text(), c.error);
    }
}
