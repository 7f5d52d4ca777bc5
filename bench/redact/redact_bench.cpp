// Masking throughput of redact_secrets on the texts that matter (redact_inputs.cpp): a typical game log with a
// secret now and then at 1 to 16 MiB, whose rate should hold as it grows, and lines of 2 and 8 MiB that repeat one
// short unit crafted against the masking. Each should mask at 100 MB/s or more.
#include "redact_inputs.hpp"

#include <orvane/core/redact.hpp>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

// An 8 MiB row takes over half a second cold, after which the library would stop at one iteration that mostly
// measures the page faults of a fresh output buffer. The warm-up runs it until the allocator reuses pages it already
// holds (see keep_freed_pages), and the minimum time gives every row enough iterations to average.
constexpr double warm_up_seconds = 1.0;
constexpr double minimum_seconds = 2.0;

// glibc maps a block past 32 MiB afresh on each allocation and hands it back when freed, and gives a freed heap top
// back too: an 8 MiB row's output grows past that, so each iteration would fault in fresh pages again and the rate
// would be the kernel's (a third of the masking's, measured). Kept in the heap, freed pages are reused.
void keep_freed_pages()
{
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
}

void run(benchmark::State& state, orvane::bench::RedactInput const& input)
{
    auto const text = input.make();
    for (auto _ : state) {
        auto masked = orvane::core::redact_secrets(text);
        benchmark::DoNotOptimize(masked);
    }
    auto const bytes = static_cast<double>(text.size()) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["MB"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
}

} // namespace

int main(int argc, char** argv)
{
    keep_freed_pages();
    for (auto const& input : orvane::bench::redact_inputs())
        benchmark::RegisterBenchmark(input.name.c_str(), run, input)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinWarmUpTime(warm_up_seconds)
            ->MinTime(minimum_seconds);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
