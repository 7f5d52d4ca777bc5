// A launch's place in the table of running games. It is taken before anything else a launch does, in one holding
// of the table's lock, so of two launches of one instance exactly one goes on; it leaves the table when the start
// fails, or when the exit watcher that inherits it has seen the game end.
#pragma once

#include "state/app_state.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::launcher {

class RunningGameEntry {
public:
    // Inserts `id` with pid 0 and the state's clock reading; empty when the id is in the table already. Any thread.
    [[nodiscard]] static std::optional<RunningGameEntry> reserve(std::shared_ptr<AppState> state,
                                                                 std::string_view id);

    RunningGameEntry(RunningGameEntry&& other) noexcept;
    RunningGameEntry& operator=(RunningGameEntry&&) = delete;
    // Removes the entry from the table (it keeps the state alive until then); the last one to go tells the
    // state's games_ended.
    ~RunningGameEntry();

    // The game runs: its process id and the time its play starts.
    void set_running(std::uint32_t pid, std::chrono::steady_clock::time_point started);

private:
    RunningGameEntry(std::shared_ptr<AppState> state, std::string id) : m_state(std::move(state)), m_id(std::move(id))
    {
    }

    std::shared_ptr<AppState> m_state; // Empty once moved from.
    std::string m_id;
};

} // namespace orvane::launcher
