// The last detection's result kept between runs (cache/system-info.json), so commands can answer with the
// hardware and Java list from the first moment while the boot task detects afresh.
#pragma once

#include "bridge/records/system.hpp"

#include <orvane/core/paths.hpp>

#include <filesystem>
#include <optional>
#include <vector>

namespace orvane::launcher {

[[nodiscard]] std::filesystem::path system_cache_path(core::DataLayout const& layout);

// Nothing when the file is missing or unreadable (silently) or not a cache (a debug line). Never fails.
[[nodiscard]] std::optional<SystemCache> system_cache_load(core::DataLayout const& layout);

// Writes the pair with the current time through `system-info.json.tmp`. A failed write or rename is logged
// ("the system cache could not be written"); nothing is returned. Blocks on the file system.
void system_cache_store(core::DataLayout const& layout, HardwareInfo const& hardware,
    std::vector<JavaRuntime> const& java);

} // namespace orvane::launcher
