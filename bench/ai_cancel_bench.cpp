// How soon a stopped assistant answer lets go while the model server is silent: the time from the stop request to
// stream_chat's return, against the loopback model server holding its stream. The goal is well under 150 ms.
#include <orvane/ai/ollama_client.hpp>
#include <orvane/fakes/model_server.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <stop_token>
#include <thread>

namespace {

void StopWhileSilent(benchmark::State& state)
{
    auto fake = orvane::fakes::FakeModelServer::start();
    if (!fake) {
        state.SkipWithError("the fake model server did not start");
        return;
    }
    auto script = orvane::fakes::ChatScript::lines({ orvane::fakes::token_line("Thinking"), orvane::fakes::done_line() });
    script.hold_before = 1;
    (*fake)->script_chat({ script });
    auto const client = orvane::ai::new_ollama_client((*fake)->endpoint());
    if (!client) {
        state.SkipWithError("the client refused the fake's address");
        return;
    }
    std::size_t holds = 0;
    for (auto _ : state) {
        std::stop_source stop;
        std::thread asker([&] {
            auto answer = orvane::ai::stream_chat(*client, "bench", { orvane::ai::user_message("Why?") }, std::nullopt,
                                                  stop.get_token(), {});
            benchmark::DoNotOptimize(answer);
        });
        (*fake)->wait_for_hold(++holds);
        auto const started = std::chrono::steady_clock::now();
        stop.request_stop();
        asker.join();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        (*fake)->release();
    }
}

} // namespace

BENCHMARK(StopWhileSilent)->UseManualTime()->Unit(benchmark::kMillisecond);
