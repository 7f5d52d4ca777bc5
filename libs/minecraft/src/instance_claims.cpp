/*
 * Lets one change at a time work on an instance: the id stays in a mutex-guarded set until its
 * claim is destroyed.
 */
#include <orvane/minecraft/instance_claims.hpp>

namespace orvane::minecraft {

InstanceClaims::Claim::~Claim()
{
    // A claim without an owner has nothing to release.
    if (m_claims == nullptr)
        return;
    std::lock_guard const lock(m_claims->m_mutex);
    m_claims->m_held.erase(m_id);
}

std::optional<InstanceClaims::Claim> InstanceClaims::try_claim(std::string_view id)
{
    std::lock_guard const lock(m_mutex);
    // Emplace reports false when the id is already held.
    if (!m_held.emplace(id).second)
        return std::nullopt;
    return Claim(*this, std::string(id));
}

Refusal instance_busy()
{
    return { "instance_busy", "another change to this instance is under way; try again in a moment" };
}

Refusal instance_running()
{
    return { "instance_running", "close the game before deleting this instance" };
}

} // namespace orvane::minecraft
