// Reading the two largest documents an install meets, the asset index and the version document, against
// nlohmann's plain tree parse of the same bytes. "tree" is our parse into a positioned `json::Value` alone;
// the record benchmarks add the typed reading on top.
#include <orvane/core/json.hpp>
#include <orvane/minecraft/asset_index.hpp>
#include <orvane/minecraft/version.hpp>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

// 4,000 objects in the vendor's layout, paths out of order.
std::string asset_index_document()
{
    std::string text = "{\n  \"objects\": {\n";
    for (int i = 0; i < 4000; ++i) {
        // 7919 shares no factor with 4000, so the ids 0 to 3999 each come up exactly once, in a
        // scattered order: 0, 3919, 3838 and so on. A count that shared a factor with it would
        // repeat keys.
        auto const id = (i * 7919) % 4000;
        // The unsigned product wraps at 32 bits and is padded to 40 hex digits, giving each id a
        // different hash of the right length. Id 3919 gets size 1000 + 3919 * 37 = 146003. The
        // last entry has no comma, as JSON allows none there.
        fmt::format_to(std::back_inserter(text),
            "    \"minecraft/sounds/block/stone/step{}.ogg\": {{\"hash\": \"{:040x}\", \"size\": {}}}{}\n", id,
            static_cast<unsigned>(id) * 2654435761u, 1000 + id * 37, i + 1 < 4000 ? "," : "");
    }
    text += "  }\n}";
    return text;
}

// About 100 KB: a modern argument list and enough libraries, each with a download and some with rules.
std::string version_document()
{
    // A plain raw string, not a format string, so braces are single and "${...}" stays literal. It
    // ends inside the open libraries array, which the tail after the loop closes.
    std::string text = R"({"id":"1.20.4","type":"release","mainClass":"net.minecraft.client.main.Main",)"
                       R"("arguments":{"game":["--username","${auth_player_name}",)"
                       R"({"rules":[{"action":"allow","features":{"has_custom_resolution":true}}],)"
                       R"("value":["--width","${resolution_width}","--height","${resolution_height}"]}],)"
                       R"("jvm":[{"rules":[{"action":"allow","os":{"name":"osx"}}],"value":["-XstartOnFirstThread"]},)"
                       R"("-cp","${classpath}"]},"libraries":[)";
    for (int i = 0; i < 330; ++i) {
        // Here literal braces are doubled. The arguments fill the placeholders in order:
        // separator, four for the path, digest, size, four for the URL, two for the name, then the
        // rules. Every third library has rules, 110 of the 330.
        fmt::format_to(std::back_inserter(text),
            R"({}{{"downloads":{{"artifact":{{"path":"org/example/lib{}/1.{}/lib{}-1.{}.jar",)"
            R"("sha1":"{:040x}","size":{},"url":"https://libraries.example.invalid/org/example/lib{}/1.{}/lib{}-1.{}.jar"}}}},)"
            R"("name":"org.example:lib{}:1.{}"{}}})",
            i == 0 ? "" : ",", i, i, i, i, static_cast<unsigned>(i) * 40503u, 10000 + i, i, i, i, i, i, i,
            i % 3 == 0 ? R"(,"rules":[{"action":"allow","os":{"name":"linux","arch":"x86"}}])" : "");
    }
    text
        += R"(],"assetIndex":{"id":"12","sha1":"aa","size":1,"totalSize":2,"url":"https://meta.example.invalid/12.json"},)"
           R"("assets":"12","javaVersion":{"component":"java-runtime-gamma","majorVersion":17}})";
    return text;
}

std::string const& asset_index_text()
{
    // Built once, on the first call, which each benchmark makes before its loop; all three readers
    // therefore get the same bytes and none is charged for building them.
    static std::string const text = asset_index_document();
    return text;
}

std::string const& version_text()
{
    static std::string const text = version_document();
    return text;
}

// To be called after the loop, when iterations() holds the full count; the total of bytes is then
// turned into a rate.
void report_bytes(benchmark::State& state, std::string const& text)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["document_bytes"] = static_cast<double>(text.size());
}

void AssetIndexRecord(benchmark::State& state)
{
    auto const& text = asset_index_text();
    for (auto _ : state) {
        auto index = orvane::minecraft::parse_asset_index(text);
        // A failed parse may stop early and look fast, so it marks the run as an error with the
        // parser's message.
        if (!index)
            state.SkipWithError(index.error().message().c_str());
        benchmark::DoNotOptimize(index);
    }
    report_bytes(state, text);
}

void AssetIndexTree(benchmark::State& state)
{
    auto const& text = asset_index_text();
    // The tree is a temporary that dies within the iteration, so the time includes freeing it as
    // well as building it.
    for (auto _ : state)
        benchmark::DoNotOptimize(orvane::json::parse(text));
    report_bytes(state, text);
}

void AssetIndexNlohmann(benchmark::State& state)
{
    auto const& text = asset_index_text();
    // nlohmann's parse throws on malformed text, so a broken document would end the program here
    // instead of marking the run.
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
    report_bytes(state, text);
}

void VersionRecord(benchmark::State& state)
{
    auto const& text = version_text();
    for (auto _ : state) {
        // Like the asset index record, this includes the destruction of the parsed result at the
        // end of each iteration.
        auto version = orvane::minecraft::parse_version_json(text);
        if (!version)
            state.SkipWithError(version.error().message().c_str());
        benchmark::DoNotOptimize(version);
    }
    report_bytes(state, text);
}

void VersionTree(benchmark::State& state)
{
    auto const& text = version_text();
    for (auto _ : state)
        benchmark::DoNotOptimize(orvane::json::parse(text));
    report_bytes(state, text);
}

void VersionNlohmann(benchmark::State& state)
{
    auto const& text = version_text();
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
    report_bytes(state, text);
}

} // namespace

// Registered by document, so the three readings of the same bytes stand next to each other in the
// results.
BENCHMARK(AssetIndexRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK(AssetIndexTree)->Unit(benchmark::kMicrosecond);
BENCHMARK(AssetIndexNlohmann)->Unit(benchmark::kMicrosecond);
BENCHMARK(VersionRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK(VersionTree)->Unit(benchmark::kMicrosecond);
BENCHMARK(VersionNlohmann)->Unit(benchmark::kMicrosecond);
