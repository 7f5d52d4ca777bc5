// How long a launch takes before the player sees the game: from instance_launch to the fake game's first output
// line, split into the launcher's own share (reading the instance and version, building the command, starting
// the process: the body's run until it returns) and the JVM's start up to its first line. A second benchmark
// times prepare_launch alone (everything but the process start). Each is the median of ten launches.
#include "commands/instances/instance_commands.hpp"
#include "commands/instances/launch_preparation.hpp"
#include "bridge/events.hpp"
#include "state/accessors.hpp"
#include "bench_setup.hpp"
#include "temp_dir.hpp"

#include <orvane/core/file_io.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

using namespace orvane;
using namespace orvane::launcher;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::bench_state_options;
using bench::check;
constexpr std::string_view version_document = R"({
  "id": "1.20.4", "type": "release", "mainClass": "orvane.fakegame.FakeGame",
  "javaVersion": {"majorVersion": 17, "component": "java-runtime-gamma"},
  "arguments": {
    "game": ["--username", "${auth_player_name}", "--accessToken", "${auth_access_token}", "--gameDir",
             "${game_directory}"],
    "jvm": ["-Djava.library.path=${natives_directory}", "-cp", "${classpath}"]
  },
  "libraries": [{"name": "orvane.test:fake-library:1.0"}]
})";

// When the first game:log line and the game:exited of the current launch arrived.
class FirstLineClock final : public EventSink {
public:
    void emit(std::string_view event, std::string) override
    {
        {
            std::lock_guard const lock(m_mutex);
            if (event == "game:log" && !m_first_line)
                m_first_line = Clock::now();
            if (event == "game:exited")
                m_exited = true;
        }
        m_changed.notify_all();
    }
    void send(ProgressChannel, std::string) override { }

    void reset()
    {
        std::lock_guard const lock(m_mutex);
        m_first_line.reset();
        m_exited = false;
    }
    // Waits for the game to end; returns when its first line arrived.
    Clock::time_point first_line_after_exit()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_exited && m_first_line; });
        return *m_first_line;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Clock::time_point> m_first_line;
    bool m_exited = false;
};

// A data folder holding the installed fake version and one instance of it that runs on the JDK 17.
class LaunchSetup {
public:
    LaunchSetup()
    {
        auto options = bench_state_options(m_folder);
        options.runtime = &runtime;
        auto built = new_app_state(std::move(options));
        check(built.has_value());
        state = std::move(*built);
        install_fake_version();
        // As after the boot task: the detected Java runtimes are known before the first launch.
        (void)java_runtimes(*state);

        auto created = instance_create(*state, { "Bench", "1.20.4", std::nullopt, std::nullopt, 512 });
        check(created.has_value());
        id = created->instance.id;
        auto const java = instance_update(*state, { id, "Bench", 512, std::string(ORVANE_TEST_JAVA), {}, std::nullopt });
        check(java.has_value());
    }
    ~LaunchSetup()
    {
        state.reset();
    }

    FirstLineClock sink;
    EventEmitter events { sink };
    core::TaskRuntime runtime; // After the emitter: it waits for the pumps and watchers that use it.
    std::shared_ptr<AppState> state;
    std::string id;

private:
    void install_fake_version()
    {
        auto const& layout = state->layout;
        auto const version = layout.versions_dir() / "1.20.4";
        auto const library = layout.libraries_dir() / "orvane/test/fake-library/1.0";
        std::error_code error;
        fs::create_directories(version / "natives", error);
        fs::create_directories(library, error);
        check(fs::copy_file(ORVANE_FAKE_GAME_JAR, version / "1.20.4.jar", error));
        check(fs::copy_file(ORVANE_FAKE_LIBRARY_JAR, library / "fake-library-1.0.jar", error));
        check(core::write_file_bytes(version / "natives/libfakegame.so", "not an ELF file").has_value());
        check(core::write_file_bytes(version / "1.20.4.json", version_document).has_value());
    }

    testing::TempDir m_temp;
    fs::path m_folder = m_temp.path();
};

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

void BM_LaunchToFirstLine(benchmark::State& run)
{
    LaunchSetup setup;
    for (auto _ : run) {
        setup.sink.reset();
        auto const start = Clock::now();
        auto const game = instance_launch(setup.state, setup.events, { setup.id });
        auto const returned = Clock::now();
        if (!game) {
            run.SkipWithError(game.error().message.c_str());
            break;
        }
        auto const first_line = setup.sink.first_line_after_exit();
        run.SetIterationTime(std::chrono::duration<double>(first_line - start).count());
        run.counters["launcher_ms"] = milliseconds(returned - start);
        run.counters["jvm_to_first_line_ms"] = milliseconds(first_line - returned);
    }
}

void BM_PrepareLaunch(benchmark::State& run)
{
    LaunchSetup setup;
    for (auto _ : run) {
        auto prepared = prepare_launch(*setup.state, setup.id);
        if (!prepared) {
            run.SkipWithError(prepared.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(prepared);
    }
}

} // namespace

BENCHMARK(BM_LaunchToFirstLine)
    ->Iterations(1)
    ->Repetitions(10)
    ->UseManualTime()
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareLaunch)
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
