// The command layer's own cost: one trivial command from invoke to answer (task and inline), the name match
// alone, and reading a large `settings_save` argument object.
#include "bridge/dispatcher.hpp"
#include "counting_responder.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <atomic>
#include <memory>
#include <string>

using namespace orvane;
using namespace orvane::launcher;

namespace {

using bench::CountingResponder;
using bench::DiscardingSink;

// Members are built in the order declared: the emitter needs the sink, and the dispatcher needs
// both the runtime and the emitter.
struct Harness {
    DiscardingSink sink;
    EventEmitter events { sink };
    core::TaskRuntime runtime { core::RuntimeOptions { .worker_threads = 4 } };
    CommandDispatcher dispatcher { runtime, events };
    std::atomic<std::uint64_t> answers { 0 };

    Harness()
    {
        // An empty body leaves only the cost of the command layer in the measured time.
        dispatcher.set_body<args::ServerStop>(
            BodyPace::Quick, [](args::ServerStop, CommandContext const&) -> CommandResult<void> {
                return {};
            });
        // Same pace and an equally trivial body, so the work done in the bodies does not explain a
        // difference between the two dispatch benchmarks.
        dispatcher.set_body<args::VoxmereGames>(
            BodyPace::Quick, [](args::VoxmereGames, CommandContext const&) -> CommandResult<bool> {
                return true;
            });
    }

    // Keeps one call outstanding at a time, so any change of the count is the answer to this call.
    // A rejection ends the wait just as a result does.
    void call_and_wait(char const* command, char const* arguments)
    {
        // Taken before dispatching, because an inline answer is counted before dispatch_command
        // returns; the wait then sees a changed count and does not block.
        auto const before = answers.load(std::memory_order_acquire);
        auto handled = dispatcher.dispatch_command(
            Invoke { command, arguments, std::make_unique<CountingResponder>(answers) });
        benchmark::DoNotOptimize(handled);
        answers.wait(before, std::memory_order_acquire);
    }
};

void BM_DispatchTaskCommand(benchmark::State& state)
{
    Harness harness;
    for (auto _ : state)
        harness.call_and_wait("server_stop", R"({"id":"s-1a2b3c4d"})");
}
// Real time, since the calling thread's CPU time leaves out what it spends asleep until the
// answer.
BENCHMARK(BM_DispatchTaskCommand)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DispatchInlineCommand(benchmark::State& state)
{
    Harness harness;
    for (auto _ : state)
        harness.call_and_wait("voxmere_games", "{}");
}
BENCHMARK(BM_DispatchInlineCommand)->Unit(benchmark::kMicrosecond);

void BM_MatchName(benchmark::State& state)
{
    // Built as strings outside the loop, so only the lookup is timed. The modulus below must
    // follow the length of this array.
    std::string const names[] = { "instance_archive_inspect", "server_whitelist_remove", "ai_chat", "not_a_command" };
    std::size_t i = 0;
    for (auto _ : state) {
        auto found = find_command(names[i++ % 4]);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_MatchName);

// All fourteen settings with long texts, and a thousand keys the reader must skip.
std::string const& large_settings()
{
    // Built on the first call, which both users make ahead of their loops. The extra keys come to
    // about 84 KB and the two long texts to 8 KB, so the whole is about 92 KB.
    static std::string const text = [] {
        std::string extra;
        for (int i = 0; i < 1000; ++i)
            extra += fmt::format(R"("legacyKey{}":{{"nested":[1,2,3],"text":"{}"}},)", i, std::string(40, 'x'));
        // Each extra entry ends with a comma, so the first placeholder stands directly before
        // "theme" with no separator of its own.
        return fmt::format(R"({{"settings":{{{}"theme":"light","accent":"{}","defaultMemoryMb":8192,)"
                           R"("downloadConcurrency":12,"javaPath":"/opt/jdk/bin/java","showSnapshots":true,)"
                           R"("offlineUsername":"Player_1","aiEnabled":true,"aiEndpoint":"http://127.0.0.1:11434",)"
                           R"("aiModel":"{}","updateChannel":"experimental","updateMode":"auto",)"
                           R"("confirmDestructiveActions":false,"closeOnLaunch":true}}}})",
                           extra, std::string(4096, 'a'), std::string(4096, 'm'));
    }();
    return text;
}

// Times the parse and the typed reading together, without dispatcher or runtime; the dispatch
// benchmark below sends the same text through both.
void BM_ReadLargeSettingsSave(benchmark::State& state)
{
    auto const& text = large_settings();
    for (auto _ : state) {
        auto object = json::parse(text);
        auto args = read_arguments<args::SettingsSave>(*object);
        benchmark::DoNotOptimize(args);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    // A plain counter shows the size of the text, while SetBytesProcessed is turned into a rate.
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadLargeSettingsSave)->Unit(benchmark::kMicrosecond);

void BM_DispatchLargeSettingsSave(benchmark::State& state)
{
    Harness harness;
    // The body hands the settings back and stores nothing, so no disk write enters the figure.
    harness.dispatcher.set_body<args::SettingsSave>(BodyPace::Quick,
        [](args::SettingsSave a, CommandContext const&) -> CommandResult<core::Settings> { return a.settings; });
    auto const& text = large_settings();
    for (auto _ : state)
        harness.call_and_wait("settings_save", text.c_str());
}
BENCHMARK(BM_DispatchLargeSettingsSave)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
