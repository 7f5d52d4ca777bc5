// The Mods view's two most frequent waits: one mods_search round trip (request built, sent over TLS to a loopback
// stand-in for the catalogue, 20 hits read and turned into the page) and the listing of an instance holding 500
// mod files, 250 of them recorded in the database and the rest found only on disk.
#include "commands/mods/mods_commands.hpp"
#include "bench_setup.hpp"
#include "temp_dir.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/fakes/catalogue.hpp>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::launcher;
namespace fs = std::filesystem;

namespace {

using bench::bench_state_options;
using bench::check;
// Builds the body the fake server returns for a search. The doubled braces are fmt's escape for
// literal ones; hit 3, for example, gets the id P0000003 and 3000 downloads.
std::string search_answer()
{
    std::vector<std::string> hits;
    for (int index = 0; index < 20; ++index)
        hits.push_back(fmt::format(
            R"({{"project_id":"P{0:07}","slug":"mod-{0}","title":"Mod {0}","description":"A mod that does a thing well",)"
            R"("project_type":"mod","icon_url":"https://cdn.modrinth.com/data/P{0:07}/icon.png","downloads":{1},)"
            R"("follows":12,"versions":["1.20.1","1.20.2","1.20.4"],"categories":["fabric","optimization"],"author":"someone"}})",
            index, 1000 * index));
    // total_hits is far above the 20 hits sent, as for the first page of a long result.
    return fmt::format(R"({{"hits":[{}],"offset":0,"limit":20,"total_hits":4821}})", fmt::join(hits, ","));
}

// Owns what both benchmarks run against: a temporary folder, the fake server, the launcher state
// and one planted instance. A step that fails during construction is caught by check.
class ModsBench {
public:
    ModsBench()
    {
        // The server has to run before the state is made, because the state's options are built
        // from it.
        auto server = fakes::FakeServer::start({ fakes::Transport::Tls, fakes::catalogue_hosts() });
        check(server.has_value());
        m_fake = std::move(*server);
        m_fake->script("/v2/search", { fakes::Reply::ok(search_answer()) });
        auto options = bench_state_options(m_folder, *m_fake);
        // The state gets a pointer to this object's runtime, so m_runtime must outlive it.
        options.runtime = &m_runtime;
        auto state = new_app_state(std::move(options));
        check(state.has_value());
        m_state = std::move(*state);
        plant_instance();
    }
    ~ModsBench()
    {
        // The state goes before the server it was set up with; the runtime and the folder follow
        // as members.
        m_state.reset();
        m_fake.reset();
    }

    AppState& state() { return *m_state; }
    db::InstanceRow const& instance() const { return m_instance; }

private:
    void plant_instance()
    {
        m_instance.id = "bench";
        m_instance.name = "Bench";
        m_instance.mc_version = "1.20.1";
        m_instance.loader = "fabric";
        m_instance.dir = (m_folder / "data/instances/bench").string();
        m_instance.created_at = m_instance.updated_at = "2026-01-01T00:00:00Z";
        check(m_state->db.upsert_instance(m_instance).has_value());
        auto const mods = fs::path(m_instance.dir) / "mods";
        check(core::create_folders(mods).has_value());
        for (int index = 0; index < 500; ++index) {
            auto const name = fmt::format("mod-{:03}.jar", index);
            // Every tenth file is disabled on disk, 50 in all, but its record below keeps the
            // plain name: index 10 is the file mod-010.jar.disabled and the row mod-010.jar.
            check(core::write_file_bytes(mods / (index % 10 == 0 ? name + ".disabled" : name), "jar").has_value());
            // Even indexes get a row, which gives 250 and includes all the disabled files; the odd
            // ones exist only on disk.
            if (index % 2 == 0)
                check(m_state->db
                          .upsert_mod({ fmt::format("bench:{}", index), "bench", name, "mods", "modrinth",
                                        fmt::format("P{:07}", index), fmt::format("V{:07}", index), "1.0",
                                        std::string(40, 'a'), true, true, "2026-01-01T00:00:00Z" })
                          .has_value());
        }
    }

    // Declaration order matters here: m_folder is initialized from m_temp, and destruction in
    // reverse order removes the folder's owner last.
    testing::TempDir m_temp;
    fs::path m_folder = m_temp.path();
    core::TaskRuntime m_runtime { core::RuntimeOptions { .worker_threads = 2 } };
    std::unique_ptr<fakes::FakeServer> m_fake;
    std::shared_ptr<AppState> m_state;
    db::InstanceRow m_instance;
};

// Made on the first call and kept until the program exits, so the library can call a benchmark
// function repeatedly without planting the files again. Both benchmarks call it before their timed
// loop, which keeps the setup out of the results.
ModsBench& bench_state()
{
    static ModsBench bench;
    return bench;
}

void BM_ModsSearchRoundTrip(benchmark::State& run)
{
    auto& bench = bench_state();
    args::ModsSearch const arguments { std::nullopt, "mod", "sodium", "1.20.1", "fabric", 0 };
    for (auto _ : run) {
        auto page = mods_search(bench.state(), arguments);
        // Checked on each iteration, so a failed or short answer cannot pass as a fast one.
        check(page.has_value() && page->hits.size() == 20);
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_ModsSearchRoundTrip)->Unit(benchmark::kMillisecond);

void BM_ListFiveHundredModFiles(benchmark::State& run)
{
    auto& bench = bench_state();
    for (auto _ : run) {
        auto listed = list_content_files(bench.state(), bench.instance());
        // 500 means one entry per planted file: a recorded file must not be listed a second time
        // for its copy on disk.
        check(listed.has_value() && listed->size() == 500);
        benchmark::DoNotOptimize(listed);
    }
}
BENCHMARK(BM_ListFiveHundredModFiles)->Unit(benchmark::kMillisecond);

} // namespace
