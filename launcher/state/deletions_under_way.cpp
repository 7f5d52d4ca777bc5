/*
 * Keeps each id under one mutex from try_begin until the Mark that owns it is destroyed.
 */
#include "state/deletions_under_way.hpp"

namespace orvane::launcher {

DeletionsUnderWay::Mark::~Mark()
{
    if (m_owner == nullptr)
        return;
    std::lock_guard const lock(m_owner->m_mutex);
    m_owner->m_ids.erase(m_id);
}

std::optional<DeletionsUnderWay::Mark> DeletionsUnderWay::try_begin(std::string_view id)
{
    std::lock_guard const lock(m_mutex);
    // An id already present yields no Mark, so a refused caller cannot erase the first holder's
    // entry.
    if (!m_ids.emplace(id).second)
        return std::nullopt;
    return Mark(*this, std::string(id));
}

} // namespace orvane::launcher
