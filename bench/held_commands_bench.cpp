// What a click and a cancel cost while every kind of long command waits on the network: the latency, from invoke
// to answer, of settings_get, instances_list and the cancels, with version installs, server jar installs, player
// lookups for the whitelist and the operators, and modpack installs all held mid-request by a loopback fake, more
// of them than there are workers, on a runtime of 2 and of 8 workers. A quick command that finds no free worker
// is reported as an error after two seconds instead of a time.
#include "app/backend.hpp"
#include "counting_responder.hpp"
#include "bench_setup.hpp"
#include "temp_dir.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/core/json.hpp>
#include <orvane/fakes/fake_server.hpp>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace orvane;
using namespace orvane::launcher;
namespace fs = std::filesystem;

namespace {

using bench::bench_state_options;
using bench::check;
using Clock = std::chrono::steady_clock;

constexpr auto answer_limit = std::chrono::seconds(2);
constexpr int held_per_kind = 4; // Five kinds: 20 held commands, more than either runtime has workers.

// Hands the one answer's JSON to a future.
class FutureResponder final : public Responder {
public:
    explicit FutureResponder(std::promise<std::string> answer) : m_answer(std::move(answer)) { }
    void resolve(std::string json) override { m_answer.set_value(std::move(json)); }
    void reject(std::string json) override { m_answer.set_value(std::move(json)); }

private:
    std::promise<std::string> m_answer;
};

std::string client_jar(int index) { return fmt::format("/v1/objects/{}/client.jar", index); }
std::string server_jar(int index) { return fmt::format("/v1/objects/{}/server.jar", index); }
std::string player(int index) { return fmt::format("/users/profiles/minecraft/Player{}", index); }
std::string pack_versions(int index) { return fmt::format("/v2/project/pack{}/version", index); }

fakes::Reply held_after(std::string body, std::size_t bytes)
{
    auto reply = fakes::Reply::ok(std::move(body));
    reply.hold_after = bytes;
    return reply;
}

// A launcher backend with held_per_kind commands of each long kind waiting on the fake.
class HeldLauncher {
public:
    explicit HeldLauncher(std::size_t workers)
    {
        auto server = fakes::FakeServer::start({ fakes::Transport::Tls,
            { "piston-meta.mojang.com", "piston-data.mojang.com", "api.mojang.com", "api.modrinth.com" } });
        check(server.has_value());
        m_fake = std::move(*server);
        publish();
        m_backend = std::make_unique<LauncherBackend>(m_sink, CommandServices {},
                                                      core::RuntimeOptions { .worker_threads = workers });
        auto options = bench_state_options(m_folder, *m_fake);
        options.http.timings.fetch_retry_wait = std::chrono::milliseconds(5);
        options.http.timings.download_retry_wait = std::chrono::milliseconds(5);
        check(m_backend->start(std::move(options)).has_value());
        hold_everything();
    }
    ~HeldLauncher()
    {
        m_fake.reset(); // Closes the held replies, so the held commands end.
        (void)m_backend->shutdown();
        m_backend.reset();
    }

    // The long commands that reached their hold.
    [[nodiscard]] int held() const { return m_held; }

    // The time to the answer, or nothing when none came within answer_limit.
    std::optional<Clock::duration> time(std::string const& command, std::string const& arguments)
    {
        auto const start = Clock::now();
        auto answer = call(command, arguments);
        if (answer.wait_for(answer_limit) != std::future_status::ready) {
            m_unanswered.push_back(std::move(answer));
            return std::nullopt;
        }
        return Clock::now() - start;
    }

private:
    std::future<std::string> call(std::string const& command, std::string arguments)
    {
        std::promise<std::string> promise;
        auto answer = promise.get_future();
        check(m_backend->dispatch_command(
            Invoke { command, std::move(arguments), std::make_unique<FutureResponder>(std::move(promise)) }));
        return answer;
    }

    void hold_everything()
    {
        std::vector<std::string> servers;
        for (int index = 0; index < held_per_kind * 3; ++index) {
            auto created = call("server_create", fmt::format(R"({{"name": "Held {0}", "software": "vanilla",
                "mcVersion": "9.{1}", "port": {2}}})", index, index % held_per_kind, 30'000 + index)).get();
            auto const record = json::parse(created);
            if (!record || !record->is_object() || record->find("id") == nullptr)
                fmt::print(stderr, "server_create answered {}\n", created);
            check(record && record->is_object() && record->find("id") != nullptr);
            servers.push_back(record->find("id")->as_string());
        }
        for (int index = 0; index < held_per_kind; ++index) {
            m_unanswered.push_back(call("version_install", fmt::format(R"({{"mcVersion": "9.{}"}})", index)));
            m_unanswered.push_back(call("server_install", fmt::format(R"({{"id": "{}"}})", servers[index])));
            m_unanswered.push_back(call("server_whitelist_add",
                fmt::format(R"({{"id": "{}", "name": "Player{}"}})", servers[held_per_kind + index], index)));
            m_unanswered.push_back(call("server_op_add", fmt::format(R"({{"id": "{}", "name": "Player{}"}})",
                servers[2 * held_per_kind + index], held_per_kind + index)));
            m_unanswered.push_back(call("modpack_install", fmt::format(R"({{"projectId": "pack{}"}})", index)));
        }
        m_held = wait_for_requests_in_flight(5 * held_per_kind);
    }

    // Until `wanted` requests wait at their holds, or until the count has stood still for a second: a command
    // queued behind busy workers never sends its request.
    int wait_for_requests_in_flight(int wanted)
    {
        auto seen = m_fake->in_flight();
        auto since = Clock::now();
        while (seen < wanted && Clock::now() - since < std::chrono::seconds(1)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (auto const now = m_fake->in_flight(); now != seen) {
                seen = now;
                since = Clock::now();
            }
        }
        return seen;
    }

    // Versions 9.0 to 9.3 with a client and a server jar each, the jars held halfway; the player lookups and the
    // pack version lists held before their first byte.
    void publish()
    {
        std::string entries;
        for (int index = 0; index < held_per_kind; ++index) {
            auto const jar = std::string(1'000'000, 'c');
            auto const document = fmt::format(
                R"({{"id": "9.{0}", "type": "release", "downloads": {{
                "client": {{"url": "https://piston-data.mojang.com{1}", "sha1": "{3}", "size": {4}}},
                "server": {{"url": "https://piston-data.mojang.com{2}", "sha1": "{3}", "size": {4}}}}}}})",
                index, client_jar(index), server_jar(index), core::sha1_hex(jar), jar.size());
            auto const document_path = fmt::format("/v1/packages/9.{}.json", index);
            m_fake->script(document_path, { fakes::Reply::ok(document) });
            m_fake->script(client_jar(index), { held_after(jar, 500'000) });
            m_fake->script(server_jar(index), { held_after(jar, 500'000) });
            m_fake->script(pack_versions(index), { held_after("[]", 0) });
            entries += fmt::format(R"({}{{"id": "9.{}", "type": "release", "url": "https://piston-meta.mojang.com{}",
                                   "sha1": "{}"}})",
                                   entries.empty() ? "" : ", ", index, document_path, core::sha1_hex(document));
        }
        for (int index = 0; index < 2 * held_per_kind; ++index)
            m_fake->script(player(index), { held_after("{}", 0) });
        m_fake->script("/mc/game/version_manifest_v2.json",
                       { fakes::Reply::ok(fmt::format(
                           R"({{"latest": {{"release": "9.0", "snapshot": "9.0"}}, "versions": [{}]}})", entries)) });
    }

    testing::TempDir m_temp;
    fs::path m_folder = m_temp.path();
    std::unique_ptr<fakes::FakeServer> m_fake;
    bench::DiscardingSink m_sink;
    std::unique_ptr<LauncherBackend> m_backend;
    std::vector<std::future<std::string>> m_unanswered; // Answered, if ever, while the launcher ends.
    int m_held = 0;
};

struct Timed {
    char const* command;
    char const* arguments;
};

constexpr std::array timed_commands {
    Timed { "settings_get", "{}" },
    Timed { "instances_list", "{}" },
    Timed { "server_install_cancel", R"({"id": "none"})" },
    Timed { "version_cancel", R"({"mcVersion": "0.0"})" },
    Timed { "update_cancel", "{}" },
    Timed { "ai_cancel", R"({"conversationId": "none"})" },
};

// Reports each answer's time and their median; an unanswered call ends the run as an error.
void BM_QuickCommandWhileLongCommandsHeld(benchmark::State& state)
{
    auto const& timed = timed_commands.at(static_cast<std::size_t>(state.range(1)));
    state.SetLabel(timed.command);
    HeldLauncher launcher(static_cast<std::size_t>(state.range(0)));
    state.counters["held"] = launcher.held();
    std::vector<double> milliseconds;
    for (auto _ : state) {
        auto const took = launcher.time(timed.command, timed.arguments);
        if (!took) {
            state.SkipWithError("no answer within 2 s");
            break;
        }
        auto const seconds = std::chrono::duration<double>(*took).count();
        state.SetIterationTime(seconds);
        milliseconds.push_back(seconds * 1000);
    }
    if (!milliseconds.empty()) {
        std::ranges::sort(milliseconds);
        state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
    }
}
BENCHMARK(BM_QuickCommandWhileLongCommandsHeld)
    ->ArgNames({ "workers", "command" })
    ->ArgsProduct({ { 2, 8 }, benchmark::CreateDenseRange(0, static_cast<int>(timed_commands.size()) - 1, 1) })
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
