// The strict reader against nlohmann's plain parse of the same 2 MB document.
#include <orvane/core/json.hpp>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

// Shaped like the documents the launcher reads: many small objects with strings, numbers and nested arrays.
std::string const& document()
{
    // Built on the first call and then shared, so the three benchmarks work on the same bytes.
    static std::string const text = [] {
        std::string out = "{\"objects\":{";
        // The size is tested before an entry is added, so the text ends slightly past 2 MiB,
        // always after a whole entry.
        for (int i = 0; out.size() < 2 * 1024 * 1024; ++i) {
            if (i > 0)
                out += ',';
            // For i = 1 the name ends in 7919, the hash is that number in hexadecimal padded to 40
            // digits, size is 37 and ratio 0.125. Names stay distinct, while size wraps: i = 2703
            // gives 100011, so 11.
            out += fmt::format(R"("minecraft/sounds/entry_{0}.ogg":{{"hash":"{0:040x}","size":{1},"tags":["a","b"],"ratio":{2}}})",
                               i * 7919, i * 37 % 100000, i * 0.125);
        }
        out += "}}";
        return out;
    }();
    return text;
}

void BM_OrvaneParse(benchmark::State& state)
{
    auto const& text = document();
    for (auto _ : state) {
        // The result dies at the end of each iteration, so freeing it is timed too.
        auto parsed = orvane::json::parse(text);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_NlohmannParse(benchmark::State& state)
{
    auto const& text = document();
    for (auto _ : state) {
        auto parsed = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_OrvaneWrite(benchmark::State& state)
{
    auto const parsed = orvane::json::parse(document());
    for (auto _ : state) {
        auto text = orvane::json::write(*parsed);
        benchmark::DoNotOptimize(text);
    }
    // Counts the source document's bytes, not the written text's, so the rate compares with the
    // parse rows.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}

} // namespace

BENCHMARK(BM_OrvaneParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrvaneWrite)->Unit(benchmark::kMillisecond);
