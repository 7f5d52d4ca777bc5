// What a click costs while installs run: the latency of settings_get, from invoke to answer, with 0 or 8 version
// installs held mid-transfer by a loopback fake, on a runtime of 2 and of 8 workers. The installs wait on the
// network where a slow mirror would keep them, so the figure shows whether quick commands still find a worker.
#include "app/backend.hpp"
#include "counting_responder.hpp"
#include "bench_setup.hpp"
#include "temp_dir.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/fakes/fake_server.hpp>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using namespace orvane;
using namespace orvane::launcher;
namespace fs = std::filesystem;

namespace {

using bench::bench_state_options;
using bench::check;
using bench::CountingResponder;
using bench::DiscardingSink;

// One path for each index, so every install has its own script and its own hold to wait for.
std::string jar_path(int index) { return fmt::format("/v1/objects/{}/client.jar", index); }

// A launcher backend whose `installs` version installs are each held mid-transfer.
class BusyLauncher {
public:
    // Scripts the fake before the backend starts, then returns only when each install has reached
    // its hold, so the benchmark loop never overlaps an install that is still reading documents.
    BusyLauncher(std::size_t workers, int installs)
    {
        auto server = fakes::FakeServer::start(
            { fakes::Transport::Tls, { "piston-meta.mojang.com", "piston-data.mojang.com" } });
        check(server.has_value());
        m_fake = std::move(*server);
        publish(installs);
        m_backend = std::make_unique<LauncherBackend>(m_sink, CommandServices {},
                                                      core::RuntimeOptions { .worker_threads = workers });
        auto options = bench_state_options(m_folder, *m_fake);
        check(m_backend->start(std::move(options)).has_value());
        for (int index = 0; index < installs; ++index) {
            call(fmt::format(R"({{"mcVersion": "9.{}"}})", index), "version_install");
            // The held jar is the last thing scripted for a version, so reaching it means the
            // manifest and version document have been read.
            m_fake->wait_for_holds(jar_path(index));
        }
    }
    // The backend goes first, while the fake, the sink and the counter its responders refer to
    // still exist.
    ~BusyLauncher()
    {
        (void)m_backend->shutdown(); // Stops the held installs.
        m_backend.reset();
        m_fake.reset();
    }

    void settings_get_and_wait()
    {
        // Read before the call: if the answer arrives before the wait, the count has already
        // moved, say from 3 to 4, and wait(3) returns at once. Read afterwards, it could include
        // the answer and the wait would block. This counts on the held installs not answering
        // meanwhile, since they share the counter.
        auto const before = m_answers.load(std::memory_order_acquire);
        call("{}", "settings_get");
        m_answers.wait(before, std::memory_order_acquire);
    }

private:
    void call(std::string arguments, char const* command)
    {
        check(m_backend->dispatch_command(
            Invoke { command, std::move(arguments), std::make_unique<CountingResponder>(m_answers) }));
    }

    // Works from the inside out, because each layer carries the SHA-1 of the one below: the jar's
    // digest goes into the version document, and that document's digest into the manifest entry.
    // Changing a text after its digest is taken breaks the match.
    void publish(int installs)
    {
        std::string entries;
        for (int index = 0; index < installs; ++index) {
            auto const jar = std::string(1'000'000, 'c');
            auto const document = fmt::format(
                R"({{"id": "9.{}", "type": "release", "downloads": {{"client": {{"url": "https://piston-data.mojang.com{}",
                "sha1": "{}", "size": {}}}}}}})",
                index, jar_path(index), core::sha1_hex(jar), jar.size());
            auto const document_path = fmt::format("/v1/packages/9.{}.json", index);
            m_fake->script(document_path, { fakes::Reply::ok(document) });
            auto held = fakes::Reply::ok(jar);
            // Half of the 1,000,000 bytes are sent before the hold, so the install stops in the
            // middle of its body.
            held.hold_after = 500'000;
            m_fake->script(jar_path(index), { held });
            entries += fmt::format(R"({}{{"id": "9.{}", "type": "release", "url": "https://piston-meta.mojang.com{}",
                                   "sha1": "{}"}})",
                                   entries.empty() ? "" : ", ", index, document_path, core::sha1_hex(document));
        }
        m_fake->script("/mc/game/version_manifest_v2.json",
                       { fakes::Reply::ok(fmt::format(
                           R"({{"latest": {{"release": "9.0", "snapshot": "9.0"}}, "versions": [{}]}})", entries)) });
    }

    // Declared before m_folder, whose initialiser reads its path.
    testing::TempDir m_temp;
    fs::path m_folder = m_temp.path();
    std::unique_ptr<fakes::FakeServer> m_fake;
    DiscardingSink m_sink;
    std::atomic<std::uint64_t> m_answers { 0 };
    std::unique_ptr<LauncherBackend> m_backend;
};

void BM_SettingsGetWhileInstallsRun(benchmark::State& state)
{
    BusyLauncher launcher(static_cast<std::size_t>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
        launcher.settings_get_and_wait();
}
// With 8 installs there are four for each of 2 workers, or one for each of 8; the rows with 0
// installs are the baseline. Real time is used because the benchmark thread mostly sleeps while it
// waits.
BENCHMARK(BM_SettingsGetWhileInstallsRun)
    ->ArgNames({ "workers", "installs" })
    ->Args({ 2, 0 })
    ->Args({ 2, 8 })
    ->Args({ 8, 0 })
    ->Args({ 8, 8 })
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace
