// Log analysis throughput on a 200 MB synthetic game log: the whole text analysed in memory on one thread, as the
// diagnostics command does on the blocking pool. The log is ordinary chatter with stack traces and only one
// failure, on its last lines, so every rule reads the whole text. The excerpt bench trims the same log.
#include <orvane/diagnostics/analysis.hpp>
#include <orvane/diagnostics/excerpt.hpp>

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t log_bytes = 200ull * 1000 * 1000;

std::string const& synthetic_log()
{
    static std::string const text = [] {
        constexpr std::array<std::string_view, 8> messages {
            "[Render thread/INFO]: Loaded {} recipes",
            "[Worker-Main-{}/INFO]: Preparing spawn area: {}%",
            "[Server thread/WARN]: Fetching packet for removed entity {}",
            "[Render thread/INFO]: Reloading ResourceManager: vanilla, fabric, mod_{}.jar",
            "[main/DEBUG]: Mixin config sodium.mixins.json applied to {} targets",
            "[Render thread/ERROR]: Unable to parse texture atlas entry minecraft:block/stone_{}",
            "\tat net.minecraft.client.renderer.chunk.SectionRenderDispatcher$RenderSection.compile(Section{}.java:87)",
            "[Sound Library Loader/INFO]: OpenAL initialized on device {} with 255 sources",
        };
        std::string log;
        log.reserve(log_bytes + 4096);
        std::uint64_t line = 0;
        while (log.size() < log_bytes) {
            auto const seconds = line / 40;
            log += fmt::format("[{:02}:{:02}:{:02}] ", seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
            log += fmt::format(fmt::runtime(messages[line % messages.size()]), line % 977, line % 100);
            log += '\n';
            ++line;
        }
        log += "java.lang.OutOfMemoryError: Java heap space\n\tat java.util.Arrays.copyOf(Arrays.java:3512)\n";
        return log;
    }();
    return text;
}

void report_rate(benchmark::State& state, std::size_t bytes_per_iteration)
{
    auto const bytes = static_cast<double>(bytes_per_iteration) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["MB"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
}

void BM_AnalyzeLog(benchmark::State& state)
{
    auto const& text = synthetic_log();
    for (auto _ : state) {
        auto analysis = orvane::diagnostics::analyze_log(text);
        if (analysis.findings.size() != 1) {
            state.SkipWithError("the synthetic log should give exactly one finding");
            return;
        }
        benchmark::DoNotOptimize(analysis);
    }
    report_rate(state, text.size());
}

void BM_TrimLogExcerpt(benchmark::State& state)
{
    auto const& text = synthetic_log();
    for (auto _ : state) {
        auto excerpt = orvane::diagnostics::trim_log_excerpt(text, 8192);
        benchmark::DoNotOptimize(excerpt);
    }
    report_rate(state, text.size());
}

} // namespace

BENCHMARK(BM_AnalyzeLog)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrimLogExcerpt)->Unit(benchmark::kMillisecond)->UseRealTime();
