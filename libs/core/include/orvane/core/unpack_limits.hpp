// How much an archive from outside may unpack. A zip bomb or a flood of entries stops at these bounds instead of
// filling the disk; each reader (the JDK, the natives, the modpacks) names its own beside it.
#pragma once

#include <orvane/core/result.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::core {

// A bound a caller leaves out is the widest any reader takes: generous, but never none.
struct UnpackLimits {
    std::uint64_t max_entries = 200'000;
    std::uint64_t max_entry_bytes = 4ULL << 30; // 4 GiB per file.
    std::uint64_t max_total_bytes = 8ULL << 30; // 8 GiB for the whole unpack.
};

// InvalidInput "{name} is larger than the per-file limit": the refusal of an entry past max_entry_bytes. Pure.
[[nodiscard]] CoreError entry_too_large(std::string_view name);

// One unpack's running total against its limits. Sizes are counted as read, never as an archive declares them:
// a hostile entry may declare any size.
class UnpackBudget {
public:
    // `over_total`: the refusal once the whole unpack passes max_total_bytes.
    UnpackBudget(UnpackLimits const& limits, std::string over_total);

    // What the next entry may still unpack: its own limit, or what is left of the total when that is less. A copy
    // stops one byte past it, so no more than the budget + 1 bytes are ever written.
    [[nodiscard]] std::uint64_t allowance() const;
    // Counts an entry that unpacked `bytes`: entry_too_large(name) past the per-file limit, else InvalidInput
    // `over_total` once the total is passed.
    [[nodiscard]] Status count(std::string_view name, std::uint64_t bytes);

private:
    UnpackLimits m_limits;
    std::string m_over_total;
    std::uint64_t m_unpacked = 0;
};

} // namespace orvane::core
