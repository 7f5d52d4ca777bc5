// A data folder, a task runtime and a scripted system detector for building the application state in tests.
#pragma once

#include "state/app_state.hpp"
#include "temp_dir.hpp"

#include <orvane/fakes/fake_server.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>

namespace orvane::launcher::testing {

// Sends the state's HTTP client to `fake`, trusting its CA, with retries that wait only briefly.
inline void route_to(StateOptions& options, fakes::FakeServer const& fake)
{
    options.http.connect_to = fake.connect_to();
    options.http.extra_ca_file = fake.ca_file();
    options.http.timings.fetch_retry_wait = std::chrono::milliseconds(5);
    options.http.timings.download_retry_wait = std::chrono::milliseconds(5);
}

// Answers what it was given; throws (a failed detection job) when told to; counts the detections it ran.
class ScriptedDetector final : public SystemDetector {
public:
    core::HardwareInfo detect_hardware() override
    {
        ++hardware_calls;
        if (fail_hardware)
            throw std::runtime_error("the hardware probe broke");
        return hardware;
    }
    std::vector<core::JavaRuntime> detect_java(std::vector<std::filesystem::path> dirs) override
    {
        ++java_calls;
        {
            std::lock_guard const lock(mutex);
            searched = std::move(dirs);
        }
        if (fail_java)
            throw std::runtime_error("the Java probe broke");
        return java;
    }

    core::HardwareInfo hardware { "Debian GNU/Linux", "Debian GNU/Linux 12 (bookworm)", "x86_64", "Test CPU", 4, 8, 8192,
        4096, "Test GPU" };
    std::vector<core::JavaRuntime> java { { "/jvm/17/bin/java", "17.0.9", 17, "Vendor", "amd64", "System" } };
    std::atomic<bool> fail_hardware { false };
    std::atomic<bool> fail_java { false };
    std::atomic<int> hardware_calls { 0 };
    std::atomic<int> java_calls { 0 };
    std::mutex mutex;
    std::vector<std::filesystem::path> searched;
};

class StateFixture : public ::testing::Test {
protected:
    core::DataLayout layout() const { return { m_dir.path() / "data" }; }

    StateOptions options()
    {
        StateOptions options;
        options.layout = layout();
        options.runtime = &m_runtime;
        options.token_key_file = m_dir.path() / "config/orvane-launcher/token-key";
        options.detector = m_detector;
        options.clock = [this] { return m_now.load(); };
        return options;
    }

    std::shared_ptr<AppState> build(StateOptions options)
    {
        auto state = new_app_state(std::move(options));
        if (!state) {
            ADD_FAILURE() << state.error().message();
            return nullptr;
        }
        return std::move(*state);
    }
    std::shared_ptr<AppState> build() { return build(options()); }
    // The state with its HTTP client sent to `fake`.
    std::shared_ptr<AppState> build_routed_to(fakes::FakeServer const& fake)
    {
        auto options = this->options();
        route_to(options, fake);
        return build(std::move(options));
    }

    // Opens the database the state will open, so a test can plant rows first.
    db::Database open_database() const
    {
        EXPECT_TRUE(core::ensure_data_dirs(layout()));
        auto database = db::Database::open(layout().database_path());
        if (!database)
            std::abort(); // No state test can go on without its database.
        return std::move(*database);
    }

    void advance(std::chrono::seconds by) { m_now = m_now.load() + by; }

    orvane::testing::TempDir m_dir;
    std::shared_ptr<ScriptedDetector> m_detector = std::make_shared<ScriptedDetector>();
    std::atomic<std::chrono::steady_clock::time_point> m_now { std::chrono::steady_clock::time_point {} + std::chrono::hours(1) };
    // Last: its tasks end before the detector and folder they use go.
    core::TaskRuntime m_runtime { core::RuntimeOptions { .worker_threads = 2 } };
};

} // namespace orvane::launcher::testing
