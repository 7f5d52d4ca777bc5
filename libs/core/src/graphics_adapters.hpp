// The graphics adapters' names for the hardware record.
#pragma once

#include <orvane/core/hardware.hpp>

#include <optional>
#include <string>

namespace orvane::core {

// The display controllers that `lspci -mm` lists ("vendor device"), in its order and joined with " / ". When
// lspci cannot be run, the DRM cards under /sys name their driver and PCI id instead. Absent when lspci exits
// unsuccessfully or nothing names an adapter.
[[nodiscard]] std::optional<std::string> graphics_adapter_names(HardwareSources const& sources);

} // namespace orvane::core
