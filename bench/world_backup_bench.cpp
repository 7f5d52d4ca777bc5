// A world backup of a 500 MB world of many region files against `zip -r` of the same folder. Region files hold
// zlib-compressed chunks, so most of their bytes are close to incompressible; the world here is the same: noise
// with a zeroed tail in each sector-sized block. Set ORVANE_BENCH_WORLD_MB for another size.
#include <orvane/servers/world_backup.hpp>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t region_bytes = 2 * 1024 * 1024;

struct World {
    fs::path root;
    std::uint64_t bytes = 0;

    World()
    {
        std::string pattern = (fs::temp_directory_path() / "orvane-bench-world-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root = pattern;
        char const* size = std::getenv("ORVANE_BENCH_WORLD_MB");
        std::uint64_t const total = (size != nullptr ? std::strtoull(size, nullptr, 10) : 500) * 1024 * 1024;
        std::mt19937_64 random(42);
        std::string block(region_bytes, '\0');
        for (std::uint64_t index = 0; bytes < total; ++index) {
            for (std::size_t at = 0; at < block.size(); at += 4096)
                for (std::size_t byte = 0; byte < 3072; byte += 8) {
                    auto const value = random();
                    std::memcpy(block.data() + at + byte, &value, 8);
                }
            auto const dimension = index % 10 == 0 ? fs::path("world/DIM-1/region") : fs::path("world/region");
            fs::create_directories(root / dimension);
            std::ofstream(root / dimension / fmt::format("r.{}.{}.mca", index / 16, index % 16), std::ios::binary)
                << block;
            bytes += block.size();
        }
        std::ofstream(root / "world" / "level.dat") << "level";
        std::ofstream(root / "server.properties") << "level-name=world\n";
    }
    ~World()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

World& world()
{
    static World shared;
    return shared;
}

void BM_BackupWorld(benchmark::State& state)
{
    auto& w = world();
    for (auto _ : state) {
        auto const backup = orvane::servers::backup_world(w.root, "world", { .root = w.root / "out" },
                                                          w.root / "out" / "servers", "20260131-070405-900");
        if (!backup) {
            state.SkipWithError(backup.error().message().c_str());
            return;
        }
        fs::remove(backup->path);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.bytes));
}
BENCHMARK(BM_BackupWorld)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

// `zip -r` at its default level (6, as the backup), run in the server folder.
void BM_ZipR(benchmark::State& state)
{
    auto& w = world();
    auto const command = fmt::format("cd '{}' && zip -qr out.zip world server.properties", w.root.string());
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("zip -r failed");
            return;
        }
        fs::remove(w.root / "out.zip");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.bytes));
}
BENCHMARK(BM_ZipR)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

} // namespace
