/*
 * Changes an instance's settings under a claim on that instance: a refused claim goes straight
 * back as the failure, otherwise the outcome of update_instance is the answer.
 */
#include "operations/instance_settings_change.hpp"

#include "state/instance_context.hpp"
#include "state/thing_claims.hpp"

namespace orvane::launcher {

minecraft::Outcome<minecraft::Instance> change_instance_settings(AppState& state, std::string_view instance_id,
                                                                 minecraft::InstanceEdit const& edit)
{
    // Held in a named local so that it lives until update_instance has returned.
    auto const claim = claim_change(state, core::ClaimedThing::Instance, instance_id);
    if (!claim)
        return tl::unexpected(claim.error());
    return minecraft::update_instance(instance_context(state), instance_id, edit, running_games_test(state));
}

} // namespace orvane::launcher
