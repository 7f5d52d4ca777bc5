// One delete of an instance or a server at a time, whatever process asks (this launcher, orvane-cmd, a second
// launcher on the data folder), and no launch or server start beginning under it. Threads of this process are
// kept apart by the state's own claims, other processes by the data folder's (core::CrossProcessClaim).
#pragma once

#include "bridge/dispatcher.hpp"
#include "state/app_state.hpp"

#include <orvane/core/cross_process_claim.hpp>
#include <orvane/minecraft/instance_claims.hpp>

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

// "delete_under_way" (with the id) while another delete of it runs in this or another process; while another
// process begins a launch or a start of it, what a change meets then: "instance_busy", or for a server
// server_busy(). A claim file that cannot be opened fails naming it. Never waits; blocks on the file system.
[[nodiscard]] CommandResult<DeletionClaim> claim_deletion(AppState& state, core::ClaimedThing thing,
                                                          std::string_view id);

// Held by a launch or a server start while it begins, so that no delete from another process moves the folder
// from under it. While a delete of it runs in any process, the refusal a change of it running here gives:
// "instance_busy", or for a server server_busy(). Never waits; blocks on the file system.
[[nodiscard]] CommandResult<core::CrossProcessClaim> claim_start(AppState& state, core::ClaimedThing thing,
                                                                 std::string_view id);

} // namespace orvane::launcher
