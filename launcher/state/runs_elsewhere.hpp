// Whether a game or a server runs in another process (orvane-cmd, another launcher window, one whose launcher has
// ended), and what a write into its folder meets meanwhile: the same answer wherever the run is, so that no process
// writes under a run it does not own where the process that owns it would not.
#pragma once

#include "state/app_state.hpp"

#include <orvane/core/cross_process_claim.hpp>
#include <orvane/core/error.hpp>
#include <orvane/minecraft/refusal.hpp>

#include <string_view>
#include <variant>

namespace orvane::launcher {

// Whether another process runs `thing` `id` while this one does not, by the run's claim; false when the table of
// locks cannot be read (logged), as the lists say then. Blocks on the file system.
[[nodiscard]] bool runs_elsewhere(AppState& state, core::ClaimedThing thing, std::string_view id);

// "server_runs_elsewhere": what a change that a running server must make itself (a console line, a player list, a
// backup's save flush), or that its run here refuses, meets while another process runs it, whose console this one
// cannot reach. Nothing is written under the server meanwhile: its next save would overwrite it.
[[nodiscard]] minecraft::Refusal server_runs_elsewhere();

// "instance_runs_elsewhere": what a change that the instance's game running here refuses meets while another
// process runs the game.
[[nodiscard]] minecraft::Refusal instance_runs_elsewhere();

// For a write into the folder of `thing` `id` that this process turns down while it runs the thing: `here` while
// this process runs it, server_runs_elsewhere() or instance_runs_elsewhere() while another one does, nothing while
// it runs nowhere. Blocks on the file system.
[[nodiscard]] minecraft::Outcome<void> refuse_write_under_run(AppState& state, core::ClaimedThing thing,
                                                              std::string_view id,
                                                              std::variant<core::CoreError, minecraft::Refusal> here);

} // namespace orvane::launcher
