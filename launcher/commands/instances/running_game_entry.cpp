/*
 * Ties an instance's place in the running games table to an object's lifetime: reserve takes it,
 * set_running fills it in, and the destructor removes it.
 */
#include "commands/instances/running_game_entry.hpp"

#include <utility>

namespace orvane::launcher {

std::optional<RunningGameEntry> RunningGameEntry::reserve(std::shared_ptr<AppState> state, std::string_view id)
{
    auto const now = state->clock();
    // try_emplace leaves an existing entry untouched, so a second reserve for the same id gets
    // nullopt. Pid 0 stands until set_running.
    auto const inserted = state->running_games.with(
        [&](auto& games) { return games.try_emplace(std::string(id), RunningGame { 0, now }).second; });
    if (!inserted)
        return std::nullopt;
    return RunningGameEntry(std::move(state), std::string(id));
}

RunningGameEntry::RunningGameEntry(RunningGameEntry&& other) noexcept
    : m_state(std::move(other.m_state)), m_id(std::move(other.m_id))
{
}

RunningGameEntry::~RunningGameEntry()
{
    // A moved-from entry has a null m_state and must not erase the id its successor now holds.
    if (!m_state)
        return;
    // Erasing and testing for empty share one call, so the answer belongs to this removal.
    auto const none_left = m_state->running_games.with([this](auto& games) {
        games.erase(m_id);
        return games.empty();
    });
    if (none_left)
        m_state->games_ended();
}

void RunningGameEntry::set_running(std::uint32_t pid, std::chrono::steady_clock::time_point started)
{
    m_state->running_games.with([&](auto& games) { games[m_id] = RunningGame { pid, started }; });
}

} // namespace orvane::launcher
