// An instance's or a server's claims, kept by whatever process asks (this launcher, orvane-cmd, a second launcher on
// the data folder): one delete of it at a time, and none while it starts, runs or changes; no start, run or change
// of it while it is deleted. Threads of this process are kept apart by the state's own claims besides, other
// processes by the data folder's (core::CrossProcessClaim).
#pragma once

#include "bridge/dispatcher.hpp"
#include "state/app_state.hpp"

#include <orvane/core/cross_process_claim.hpp>
#include <orvane/minecraft/instance_claims.hpp>
#include <orvane/minecraft/refusal.hpp>

#include <string_view>
#include <utility>

namespace orvane::launcher {

// Held by a delete from before it reads the row until it has answered: a move across disks unlists the row
// part-way, and a second delete meanwhile would find the folder set aside and only unlist it.
class DeletionClaim {
public:
    DeletionClaim(minecraft::InstanceClaims::Claim in_process, core::CrossProcessClaim across_processes)
        : m_in_process(std::move(in_process)), m_across_processes(std::move(across_processes))
    {
    }

private:
    minecraft::InstanceClaims::Claim m_in_process;
    core::CrossProcessClaim m_across_processes;
};

// "server_running": what a delete of a running server meets, by a code the page words in the player's language.
[[nodiscard]] minecraft::Refusal server_running();

// "delete_under_way" while another delete of it runs in this or another process (with the id as its value);
// while its game or server runs in any process, "instance_running" or "server_running"; while a change or a start
// of it is under way in another process, "instance_busy" or "server_busy". A claim file that cannot be opened fails
// naming it. Never waits; blocks on the file system.
[[nodiscard]] CommandResult<DeletionClaim> claim_deletion(AppState& state, core::ClaimedThing thing,
                                                          std::string_view id);

// Held by a launch or a server start while it begins, so that no delete moves the folder from under it. While a
// delete of it runs in any process, what a change of it running here gives: "instance_busy" or "server_busy".
// Never waits; blocks on the file system.
[[nodiscard]] CommandResult<core::CrossProcessClaim> claim_start(AppState& state, core::ClaimedThing thing,
                                                                 std::string_view id);

// Held for a game's or a server's whole run, taken under claim_start's claim just before its process starts and
// shared with that process (core::ProcessSpec::inherited_descriptors), so that a delete in any process answers that
// it runs, and still does while it runs on after this process has ended. Refused as claim_start is.
[[nodiscard]] CommandResult<core::CrossProcessClaim> claim_run(AppState& state, core::ClaimedThing thing,
                                                               std::string_view id);

// Held by every change of a thing's folder or record for its whole span, before the change's own claim here.
// Refusal "delete_under_way" "this {instance|server} is being removed already" while a delete of it runs in any
// process. Never waits; blocks on the file system.
[[nodiscard]] minecraft::Outcome<core::CrossProcessClaim> claim_change(AppState& state, core::ClaimedThing thing,
                                                                       std::string_view id);

} // namespace orvane::launcher
