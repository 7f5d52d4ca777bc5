#include "state/thing_claims.hpp"

#include "bridge/outcome_error.hpp"
#include "state/accessors.hpp"

#include <fmt/format.h>

#include <string>

namespace orvane::launcher {

namespace {

CommandError busy(core::ClaimedThing thing)
{
    if (thing == core::ClaimedThing::Instance)
        return command_error_from_outcome(minecraft::instance_busy());
    return command_error_from_outcome(server_busy());
}

CommandError running(core::ClaimedThing thing)
{
    if (thing == core::ClaimedThing::Instance)
        return command_error_from_outcome(minecraft::instance_running());
    return command_error_from_outcome(server_running());
}

minecraft::Refusal deleting(core::ClaimedThing thing)
{
    return { "delete_under_way", fmt::format("this {} is being removed already", core::claimed_thing_name(thing)) };
}

// A second delete's answer names the thing's id, which the page's sentence may show.
CommandError delete_under_way(core::ClaimedThing thing, std::string_view id)
{
    auto error = command_error_from_outcome(deleting(thing));
    error.values = { { "id", std::string(id) } };
    return error;
}

CommandError deletion_refused(core::ClaimedThing thing, std::string_view id, core::ClaimHolder holder)
{
    if (holder == core::ClaimHolder::Delete)
        return delete_under_way(thing, id);
    if (holder == core::ClaimHolder::Run)
        return running(thing);
    return busy(thing);
}

minecraft::InstanceClaims& deletions_under_way(AppState& state, core::ClaimedThing thing)
{
    return thing == core::ClaimedThing::Instance ? state.instance_deletions : state.server_deletions;
}

// A use or a run, which only a delete refuses.
CommandResult<core::CrossProcessClaim> claim_beside_others(AppState& state, core::ClaimedThing thing,
                                                           std::string_view id, core::ClaimPurpose purpose)
{
    auto claim = ORVANE_TRY_COMMAND(core::CrossProcessClaim::try_take(state.layout, thing, id, purpose));
    if (!claim)
        return tl::unexpected(busy(thing));
    return std::move(*claim);
}

} // namespace

minecraft::Refusal server_running()
{
    return { "server_running", "stop the server before deleting it" };
}

CommandResult<DeletionClaim> claim_deletion(AppState& state, core::ClaimedThing thing, std::string_view id)
{
    auto in_process = deletions_under_way(state, thing).try_claim(id);
    if (!in_process)
        return tl::unexpected(delete_under_way(thing, id));
    auto across_processes = ORVANE_TRY_COMMAND(
        core::CrossProcessClaim::try_take(state.layout, thing, id, core::ClaimPurpose::Delete));
    if (!across_processes)
        return tl::unexpected(deletion_refused(thing, id, across_processes.error()));
    return DeletionClaim(std::move(*in_process), std::move(*across_processes));
}

CommandResult<core::CrossProcessClaim> claim_start(AppState& state, core::ClaimedThing thing, std::string_view id)
{
    return claim_beside_others(state, thing, id, core::ClaimPurpose::Use);
}

CommandResult<core::CrossProcessClaim> claim_run(AppState& state, core::ClaimedThing thing, std::string_view id)
{
    return claim_beside_others(state, thing, id, core::ClaimPurpose::Run);
}

minecraft::Outcome<core::CrossProcessClaim> claim_change(AppState& state, core::ClaimedThing thing,
                                                         std::string_view id)
{
    auto claim = ORVANE_TRY(core::CrossProcessClaim::try_take(state.layout, thing, id, core::ClaimPurpose::Use));
    if (!claim)
        return minecraft::refuse(deleting(thing));
    return std::move(*claim);
}

} // namespace orvane::launcher
