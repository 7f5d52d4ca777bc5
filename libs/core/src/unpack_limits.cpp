/*
 * Counts unpacked bytes against a per-entry and a total limit, telling how much one more entry may
 * hold and failing a count that passes either.
 */
#include <orvane/core/unpack_limits.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace orvane::core {

CoreError entry_too_large(std::string_view name)
{
    return CoreError::invalid_input(fmt::format("{} is larger than the per-file limit", name));
}

UnpackBudget::UnpackBudget(UnpackLimits const& limits, std::string over_total)
    : m_limits(limits), m_over_total(std::move(over_total))
{
}

std::uint64_t UnpackBudget::allowance() const
{
    // Capped before subtracting, as unsigned values would wrap: 120 counted against 100 leaves 0.
    auto const left = m_limits.max_total_bytes - std::min(m_unpacked, m_limits.max_total_bytes);
    return std::min(m_limits.max_entry_bytes, left);
}

Status UnpackBudget::count(std::string_view name, std::uint64_t bytes)
{
    if (bytes > m_limits.max_entry_bytes)
        return fail(entry_too_large(name));
    // Saturates, so a huge count cannot wrap round to a small total.
    m_unpacked = std::min(m_unpacked, std::numeric_limits<std::uint64_t>::max() - bytes) + bytes;
    if (m_unpacked > m_limits.max_total_bytes)
        return fail(CoreError::invalid_input(m_over_total));
    return {};
}

} // namespace orvane::core
