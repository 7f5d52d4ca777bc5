// Masking throughput of redact_secrets on the texts that matter: one endless 8 MiB line (a runaway game's log tail),
// a typical game log with a secret now and then, and lines of 2 and 8 MiB that repeat one short unit without white
// space: many keys in one run, or none but their marks. Each should mask at 100 MB/s or more.
#include <orvane/core/redact.hpp>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t text_bytes = 8 * 1024 * 1024;

std::string endless_line()
{
    return std::string(text_bytes, 'x');
}

// Lines as a modded game and its loader print them, with a launch line, a JSON answer and a header among them.
std::string typical_log()
{
    constexpr std::array<std::string_view, 10> lines {
        "[12:34:56] [Render thread/INFO]: Loading 214 mods: fabric-api 0.92.1, sodium 0.5.8, lithium 0.11.2",
        "[12:34:56] [Worker-Main-3/WARN]: Missing sound for event: minecraft:item.goat_horn.play",
        "[12:34:57] [Render thread/INFO]: Setting user: Steve --accessToken eyJhbGciOiJIUzI1NiJ9.payload.sig",
        "[12:34:57] [main/DEBUG]: {\"access_token\": \"eyJ0eXAi.x.y\", \"expires_in\": 86400, \"token_type\": \"Bearer\"}",
        "[12:34:58] [Server thread/INFO]: Preparing spawn area: 83% (chunk 12, 7 of 441 loaded)",
        "[12:34:58] [HttpClient/DEBUG]: > GET /minecraft/profile Authorization: Bearer eyJhbGciOi.zz",
        "[12:34:59] [Render thread/ERROR]: Unexpected token:} at line 3 column 17 of config/sodium-options.json",
        "\tat net.minecraft.client.main.Main.main(Main.java:247) ~[client-intermediary.jar:?]",
        "[12:35:00] [Render thread/INFO]: Reloading ResourceManager: vanilla, fabric, Faithful 32x (1.21)",
        "[12:35:01] [Render thread/INFO]: Sound engine started; OpenAL 1.23.1 on device OpenAL Soft",
    };
    std::string text;
    text.reserve(text_bytes + 200);
    for (std::size_t index = 0; text.size() < text_bytes; ++index)
        text.append(lines[index % lines.size()]).push_back('\n');
    return text;
}

void run(benchmark::State& state, std::string const& text)
{
    for (auto _ : state) {
        auto masked = orvane::core::redact_secrets(text);
        benchmark::DoNotOptimize(masked);
    }
    auto const bytes = static_cast<double>(text.size()) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["MB"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
}

void BM_RedactEndlessLine(benchmark::State& state)
{
    run(state, endless_line());
}

void BM_RedactTypicalLog(benchmark::State& state)
{
    run(state, typical_log());
}

// The line of `state.range(0)` bytes: `unit` over and over.
void BM_RedactRepeatedUnit(benchmark::State& state, std::string_view unit)
{
    auto const bytes = static_cast<std::size_t>(state.range(0));
    std::string line;
    line.reserve(bytes + unit.size());
    while (line.size() < bytes)
        line.append(unit);
    run(state, line);
}

} // namespace

BENCHMARK(BM_RedactEndlessLine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RedactTypicalLog)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RedactRepeatedUnit, keys, std::string_view("token="))
    ->Arg(2 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RedactRepeatedUnit, query_keys, std::string_view("a&token=b"))
    ->Arg(2 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RedactRepeatedUnit, json_keys, std::string_view("\"token\":\""))
    ->Arg(2 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RedactRepeatedUnit, referenced_keys, std::string_view("&quot;token&quot;&#58;&quot;"))
    ->Arg(2 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RedactRepeatedUnit, quotes, std::string_view("\""))
    ->Arg(2 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RedactRepeatedUnit, equals_signs, std::string_view("="))
    ->Arg(2 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
