// The records the launcher keeps in files or exchanges with the local model server: their written layout and
// which documents their readers accept.
#include "bridge/records/garden.hpp"
#include "bridge/records/system.hpp"

#include <orvane/ai/model_server.hpp>
#include <orvane/minecraft/asset_index.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <limits>

using namespace orvane;
using namespace orvane::launcher;
using namespace orvane::ai;

namespace {

// Gives "read" for a document the reader accepts and the error's text for one it refuses, so a
// table can hold one expected string per case. The parsed value is dropped: a test that checks
// fields parses the text again.
template <class T>
std::string read_failure(std::string_view text)
{
    auto const read = json::from_json<T>(text);
    return read ? "read" : read.error().message();
}

// Members of the `hardware` object without its braces; `availableMemoryMb` and `gpu` are left out
// so that a case can supply, spoil or omit them. The text ends without a comma, so a tail has to
// start with one.
constexpr std::string_view hardware_keys = R"("os":"linux","osVersion":"6","arch":"x86_64","cpuBrand":"C",)"
                                           R"("physicalCores":4,"logicalCores":8,"totalMemoryMb":16000)";

// An empty `java` gives `"java":[]`. Doubled braces in the format text are literal ones, so
// `{{{}{}}}` writes `{`, the shared keys, the tail and `}`; a brace added to the JSON here has to
// be doubled too.
std::string cache_with(std::string_view hardware_tail, std::string_view java)
{
    return fmt::format(R"({{"hardware":{{{}{}}},"java":[{}],"detectedAt":"2025-01-01T00:00:00Z"}})", hardware_keys,
                       hardware_tail, java);
}

} // namespace

TEST(SystemCache, WrittenIndentedWithNullGpuLast)
{
    // Filled by position: 4 and 8 are the core counts, 16000 and 9000 the total and available
    // memory, the empty optional the GPU. The numbers differ, so two swapped fields would show in
    // the text.
    SystemCache const cache { { "linux", "6", "x86_64", "C", 4, 8, 16000, 9000, std::nullopt }, {}, "2025-01-01T00:00:00Z" };
    auto const text = json::to_json(cache, json::Layout::Pretty);
    EXPECT_EQ(text, R"({
  "hardware": {
    "os": "linux",
    "osVersion": "6",
    "arch": "x86_64",
    "cpuBrand": "C",
    "physicalCores": 4,
    "logicalCores": 8,
    "totalMemoryMb": 16000,
    "availableMemoryMb": 9000,
    "gpu": null
  },
  "java": [],
  "detectedAt": "2025-01-01T00:00:00Z"
})");
    auto const back = json::from_json<SystemCache>(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, cache);
}

TEST(SystemCache, ReaderAcceptsAndRefusesByKeyRules)
{
    std::string_view const java = R"({"path":"/j","version":"17","major":17,"vendor":"V","arch":"x86_64","source":"path"})";
    std::string_view const java_without_source = R"({"path":"/j","version":"17","major":17,"vendor":"V","arch":"x"})";
    struct Case {
        std::string text;
        std::string_view result;
    };
    // An unknown key (`future`) is skipped and a null `gpu` is accepted, but a null `hardware` is
    // refused with another message than an absent one. The cases about bad values pass an empty
    // Java list, so only the hardware part can fail.
    Case const cases[] = {
        { cache_with(R"(,"availableMemoryMb":1)", java), "read" },
        { cache_with(R"(,"availableMemoryMb":1,"gpu":null,"future":{"x":1})", java), "read" },
        { cache_with(R"(,"gpu":"G")", java), "missing field `availableMemoryMb`" },
        { cache_with(R"(,"availableMemoryMb":1)", java_without_source), "missing field `source`" },
        { cache_with(R"(,"availableMemoryMb":-1)", ""), "invalid value: integer `-1`, expected u64" },
        { cache_with(R"(,"availableMemoryMb":1,"gpu":7)", ""), "invalid type: integer `7`, expected a string" },
        { R"({"hardware":null,"java":[],"detectedAt":"t"})", "invalid type: null, expected struct HardwareInfo" },
        { R"({"java":[],"detectedAt":"t"})", "missing field `hardware`" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_failure<SystemCache>(c.text), c.result);
    }
    // Leaving `gpu` out must give the same empty optional as writing `null`.
    auto const without_gpu = json::from_json<SystemCache>(cache_with(R"(,"availableMemoryMb":1)", java));
    ASSERT_TRUE(without_gpu);
    EXPECT_EQ(without_gpu->hardware.gpu, std::nullopt);
    EXPECT_EQ(without_gpu->java.at(0).source, "path");
}

TEST(GardenSave, AllThreeKeysAreRequired)
{
    World const world { 1, 7, { { GardenBlock::Moss }, { GardenBlock::Sand, GardenBlock::Clay } } };
    EXPECT_EQ(json::to_json(world), R"({"version":1,"seed":7,"columns":[["moss"],["sand","clay"]]})");
    EXPECT_EQ(read_failure<World>(R"({"version":1,"columns":[]})"), "missing field `seed`");
    // 256 is one more than a u8 holds: it has to be refused, not wrapped round to version 0.
    EXPECT_EQ(read_failure<World>(R"({"version":256,"seed":1,"columns":[]})"), "invalid value: integer `256`, expected u8");
    EXPECT_EQ(read_failure<World>(R"({"version":1,"seed":1,"columns":[["gold"]]})"),
              "unknown variant `gold`, expected one of `slate`, `sand`, `moss`, `clay`, `bloom`");
    // A record may also come as an array of its values in written order: here version 1, seed 7
    // and no columns.
    EXPECT_EQ(read_failure<World>(R"([1,7,[]])"), "read");
}

TEST(AssetObject, MissingKeysDefaultButNullAndNegativeRefuse)
{
    // Only an absent `size` becomes 0. The two refusals below show that null does not count as
    // absent and that a negative number is not turned into a large unsigned one.
    auto const object = json::from_json<minecraft::AssetObject>(R"({"hash":"ab"})");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->size, 0u);
    EXPECT_EQ(read_failure<minecraft::AssetObject>(R"({"hash":"ab","size":null})"),
              "invalid type: null, expected u64");
    EXPECT_EQ(read_failure<minecraft::AssetObject>(R"({"hash":"ab","size":-3})"),
              "invalid value: integer `-3`, expected u64");
}

TEST(ModelList, ReadsByTheModelServerRules)
{
    struct Case {
        std::string_view text;
        std::string_view result;
    };
    // `models` may be absent but not null, while `details` may be either. A listed model needs its
    // `name`, and the `format` key inside `details` does not stop the read.
    Case const cases[] = {
        { R"({})", "read" },
        { R"({"models":null})", "invalid type: null, expected a sequence" },
        { R"({"models":[{"name":"a"},{"name":"b","details":null,"size":5}]})", "read" },
        { R"({"models":[{"size":5}]})", "missing field `name`" },
        { R"({"models":[{"name":"a","details":{"parameter_size":"8B","family":"llama","format":"gguf"}}]})", "read" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_failure<TagsResponse>(c.text), c.result);
    }
    auto const list = json::from_json<TagsResponse>(R"({"models":[{"name":"a","details":{"family":"llama"}}]})");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->models.size(), 1u);
    // The first value is the parameter size, which this document leaves out; the second is the
    // family.
    EXPECT_EQ(list->models[0].details, (TagDetails { std::nullopt, "llama" }));
    EXPECT_EQ(list->models[0].size, std::nullopt);
}

TEST(ChatRequest, WrittenCompactWithShortestTemperature)
{
    // 0.7f is not exactly 0.7; widened to a double it would print as 0.699999988 and more digits.
    // The writer has to give the shortest text for the float, 0.7.
    ChatRequest request { "llama3", { { "system", "Be brief." }, { "user", "Why \"crash\"?" } }, true, { 0.7f } };
    EXPECT_EQ(json::to_json(request),
              R"({"model":"llama3","messages":[{"role":"system","content":"Be brief."},)"
              R"({"role":"user","content":"Why \"crash\"?"}],"stream":true,"options":{"temperature":0.7}})");
    // JSON has no NaN, so it is written as `null`. The emptied message list is still written, as
    // `[]`.
    request.options.temperature = std::numeric_limits<float>::quiet_NaN();
    request.messages.clear();
    EXPECT_EQ(json::to_json(request), R"({"model":"llama3","messages":[],"stream":true,"options":{"temperature":null}})");
}
