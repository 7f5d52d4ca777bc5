// The database row of a newly made instance, shared by creation and duplication.
#pragma once

#include <orvane/core/paths.hpp>
#include <orvane/core/result.hpp>
#include <orvane/db/instances.hpp>
#include <orvane/minecraft/instance_config.hpp>

#include <optional>
#include <string>

namespace orvane::minecraft {

// The row of a configuration just written: its folder from the layout, created when the file says (now if it says
// nothing), updated now, never played, no icon. InvalidInput for an id the layout refuses.
[[nodiscard]] Result<db::InstanceRow> new_instance_row(core::DataLayout const& layout, InstanceConfig const& config,
                                                       std::optional<std::string> notes);

} // namespace orvane::minecraft
