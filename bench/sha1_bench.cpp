// SHA-1 throughput of a large file through sha1_file_hex, and of bytes already in memory. Writing the file leaves
// it in the page cache, so the file figure is hashing plus read(), not the disk.
// ORVANE_BENCH_SHA1_FILE names an existing file to hash instead, e.g. to compare with `sha1sum` on the same bytes.
#include <orvane/core/digest.hpp>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t generated_file_bytes = 256ull * 1024 * 1024;

// Pseudo-random content: hashing speed does not depend on it, but a sparse or all-zero file could flatter the reads.
std::string block_of_noise(std::size_t bytes, std::uint64_t& state)
{
    std::string block(bytes, '\0');
    for (auto& c : block) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        c = static_cast<char>(state >> 56);
    }
    return block;
}

class BenchFile {
public:
    BenchFile()
    {
        if (char const* given = std::getenv("ORVANE_BENCH_SHA1_FILE")) {
            m_path = given;
        } else {
            m_path = fs::temp_directory_path() / ("orvane-sha1-bench-" + std::to_string(::getpid()) + ".bin");
            m_owned = true;
            std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
            std::uint64_t state = 1;
            constexpr std::size_t chunk = 1024 * 1024;
            for (std::uintmax_t written = 0; written < generated_file_bytes && out; written += chunk)
                out << block_of_noise(chunk, state);
            if (!out.flush())
                return; // m_size stays 0: the benchmark reports the failure.
        }
        std::error_code error;
        m_size = fs::file_size(m_path, error);
        if (error)
            m_size = 0;
    }
    BenchFile(BenchFile const&) = delete;
    BenchFile& operator=(BenchFile const&) = delete;
    ~BenchFile()
    {
        if (m_owned) {
            std::error_code ignored;
            fs::remove(m_path, ignored);
        }
    }

    [[nodiscard]] fs::path const& path() const { return m_path; }
    [[nodiscard]] std::uintmax_t size() const { return m_size; }

private:
    fs::path m_path;
    std::uintmax_t m_size = 0;
    bool m_owned = false;
};

BenchFile const& bench_file()
{
    static BenchFile const file;
    return file;
}

void report_rate(benchmark::State& state, std::uintmax_t bytes_per_iteration)
{
    auto const bytes = static_cast<double>(bytes_per_iteration) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["MB"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
}

void BM_Sha1File(benchmark::State& state)
{
    auto const& file = bench_file();
    if (file.size() == 0) {
        state.SkipWithError("the benchmark file could not be created or is empty");
        return;
    }
    for (auto _ : state) {
        auto digest = orvane::core::sha1_file_hex(file.path());
        if (!digest) {
            state.SkipWithError(digest.error().message().c_str());
            return;
        }
        benchmark::DoNotOptimize(digest);
    }
    report_rate(state, file.size());
}

void BM_Sha1Memory(benchmark::State& state)
{
    std::uint64_t seed = 1;
    auto const bytes = block_of_noise(64 * 1024 * 1024, seed);
    for (auto _ : state) {
        auto digest = orvane::core::sha1_hex(bytes);
        benchmark::DoNotOptimize(digest);
    }
    report_rate(state, bytes.size());
}

} // namespace

BENCHMARK(BM_Sha1File)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sha1Memory)->Unit(benchmark::kMillisecond)->UseRealTime();
