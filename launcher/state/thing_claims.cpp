#include "commands/delete_claims.hpp"

#include "bridge/outcome_error.hpp"
#include "commands/backup_move_failure.hpp"
#include "state/accessors.hpp"

namespace orvane::launcher {

namespace {

CommandError busy(core::ClaimedThing thing)
{
    if (thing == core::ClaimedThing::Instance)
        return command_error_from_outcome(minecraft::instance_busy());
    return command_error_from_core(server_busy());
}

minecraft::InstanceClaims& deletions_under_way(AppState& state, core::ClaimedThing thing)
{
    return thing == core::ClaimedThing::Instance ? state.instance_deletions : state.server_deletions;
}

} // namespace

CommandResult<DeletionClaim> claim_deletion(AppState& state, core::ClaimedThing thing, std::string_view id)
{
    auto in_process = deletions_under_way(state, thing).try_claim(id);
    if (!in_process)
        return tl::unexpected(delete_under_way(core::claimed_thing_name(thing), id));
    auto across_processes = ORVANE_TRY_COMMAND(
        core::CrossProcessClaim::try_take(state.layout, thing, id, core::FileLockMode::Exclusive));
    if (!across_processes) {
        if (across_processes.error() == core::ClaimHolder::Users)
            return tl::unexpected(busy(thing));
        return tl::unexpected(delete_under_way(core::claimed_thing_name(thing), id));
    }
    return DeletionClaim(std::move(*in_process), std::move(*across_processes));
}

CommandResult<core::CrossProcessClaim> claim_start(AppState& state, core::ClaimedThing thing, std::string_view id)
{
    auto claim = ORVANE_TRY_COMMAND(
        core::CrossProcessClaim::try_take(state.layout, thing, id, core::FileLockMode::Shared));
    if (!claim)
        return tl::unexpected(busy(thing));
    return std::move(*claim);
}

} // namespace orvane::launcher
