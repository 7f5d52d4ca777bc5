// The launcher's start: building the application state in a fresh data folder, the start path as the set-up
// hook runs it (state, then the boot task spawned, never awaited), and one boot refresh that detects this
// machine's hardware and Java runtimes. Each is the median of ten runs.
#include "state/app_state.hpp"
#include "operations/boot.hpp"
#include "bench_setup.hpp"
#include "counting_responder.hpp"
#include "temp_dir.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using namespace orvane;
using namespace orvane::launcher;
namespace fs = std::filesystem;

namespace {

using bench::DiscardingSink;
using testing::TempDir;

StateOptions options_in(fs::path const& folder, core::TaskRuntime& runtime)
{
    auto options = bench::bench_state_options(folder);
    options.runtime = &runtime;
    return options;
}

std::shared_ptr<AppState> build_or_abort(StateOptions options)
{
    auto state = new_app_state(std::move(options));
    if (!state)
        std::abort();
    return std::move(*state);
}

void BM_NewAppState(benchmark::State& run)
{
    core::TaskRuntime runtime;
    for (auto _ : run) {
        run.PauseTiming();
        TempDir folder;
        run.ResumeTiming();
        benchmark::DoNotOptimize(build_or_abort(options_in(folder.path(), runtime)));
    }
}

// The set-up hook's share: the state, then the boot task handed to the runtime. The Java probes run after.
void BM_StartPath(benchmark::State& run)
{
    for (auto _ : run) {
        run.PauseTiming();
        TempDir folder;
        DiscardingSink sink;
        EventEmitter events(sink);
        auto runtime = std::make_unique<core::TaskRuntime>();
        run.ResumeTiming();
        start_boot_task(build_or_abort(options_in(folder.path(), *runtime)), events);
        run.PauseTiming();
        runtime.reset(); // Waits for the boot task before its folder and emitter go.
        run.ResumeTiming();
    }
}

void BM_BootTask(benchmark::State& run)
{
    core::TaskRuntime runtime;
    TempDir folder;
    auto const state = build_or_abort(options_in(folder.path(), runtime));
    for (auto _ : run) {
        auto snapshot = boot_task(*state);
        if (!snapshot)
            run.SkipWithError("a detection failed");
        benchmark::DoNotOptimize(snapshot);
    }
    run.counters["java_runtimes"] = static_cast<double>(state->java.copy().value_or(std::vector<JavaRuntime> {}).size());
}

} // namespace

BENCHMARK(BM_NewAppState)->Iterations(1)->Repetitions(10)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartPath)->Iterations(1)->Repetitions(10)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BootTask)->Iterations(1)->Repetitions(10)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
