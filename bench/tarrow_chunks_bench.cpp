// What streaming costs per chunk: generating its blocks, and generating plus meshing it the way stream_chunks
// does once its neighbours are in memory, with and without a large edit map elsewhere in the world (a chunk
// looks up only its own edits). Each repetition is one chunk, so the median and p95 rows are per-chunk figures.
#include <orvane/tarrow/chunk_mesh.hpp>
#include <orvane/tarrow/terrain.hpp>
#include <orvane/tarrow/world.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace orvane::tarrow;

double p95(std::vector<double> const& samples)
{
    auto sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, sorted.size() * 95 / 100)];
}

template <class Work>
void time_one(benchmark::State& state, Work&& work)
{
    for (auto _ : state) {
        auto const start = std::chrono::steady_clock::now();
        work();
        std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
    }
}

void BM_GenerateChunk(benchmark::State& state)
{
    static std::int32_t next = 0;
    time_one(state, [] {
        auto chunk = generate_chunk(next++, -7, 12345);
        benchmark::DoNotOptimize(chunk);
    });
}

// A world walking along x: the chunk's side neighbours are generated before the clock starts, as streaming has
// usually done by the time a chunk's turn comes.
void BM_GenerateAndMeshChunk(benchmark::State& state)
{
    static BlockWorld world;
    static std::int32_t next = 0;
    static std::int64_t edits_made = -1;
    if (edits_made != state.range(0)) {
        std::vector<EditRecord> edits;
        for (std::int64_t i = 0; i < state.range(0); ++i)
            edits.push_back({ static_cast<std::int32_t>(-100'000 - i % 5'000), 40 + static_cast<std::int32_t>(i % 50),
                              static_cast<std::int32_t>(i / 5'000), 8 });
        world = world_from_save(12345, edits);
        edits_made = state.range(0);
        next = 0;
    }
    // A stride of 3 keeps the chunk itself out of the neighbours generated for earlier ones.
    std::int32_t const cx = next;
    next += 3;
    for (auto const& [x, z] : { std::pair { cx - 1, 0 }, std::pair { cx + 1, 0 }, std::pair { cx, -1 }, std::pair { cx, 1 } })
        chunk_or_generate(world, x, z);
    time_one(state, [&] { build_chunk_mesh(world, cx, 0); });
    std::erase_if(world.chunks, [&](auto const& entry) { return entry.first.cx < cx - 4; });
}

void BM_MeshChunk(benchmark::State& state)
{
    static BlockWorld world = world_from_save(12345, {});
    static std::int32_t next = 1'000;
    std::int32_t const cx = next++;
    for (auto const& [x, z] : { std::pair { cx, 0 }, std::pair { cx - 1, 0 }, std::pair { cx + 1, 0 }, std::pair { cx, -1 }, std::pair { cx, 1 } })
        chunk_or_generate(world, x, z);
    time_one(state, [&] { build_chunk_mesh(world, cx, 0); });
    std::erase_if(world.chunks, [&](auto const& entry) { return entry.first.cx < cx - 2; });
}

auto const per_chunk = [](benchmark::internal::Benchmark* b) {
    b->Iterations(1)->Repetitions(300)->UseManualTime()->Unit(benchmark::kMicrosecond)->ComputeStatistics("p95", p95)
        ->ReportAggregatesOnly(true);
};

} // namespace

BENCHMARK(BM_GenerateChunk)->Apply(per_chunk);
BENCHMARK(BM_MeshChunk)->Apply(per_chunk);
BENCHMARK(BM_GenerateAndMeshChunk)->Arg(0)->Arg(100'000)->Apply(per_chunk);
