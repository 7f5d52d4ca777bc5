// The one way an instance's settings change, for its settings form and the assistant alike: under the instance's
// claim, with the form's checks, instance.json first and then the row.
#pragma once

#include "state/app_state.hpp"

#include <orvane/minecraft/instances.hpp>

#include <string_view>

namespace orvane::launcher {

// `edit` sees the stored settings while the instance is claimed and changes some, or refuses with its failure.
// Refusal "delete_under_way" while a delete of it runs in any process; "instance_busy" while another change or a
// launch here holds the instance; the checks of update_instance.
[[nodiscard]] minecraft::Outcome<minecraft::Instance> change_instance_settings(AppState& state,
                                                                              std::string_view instance_id,
                                                                              minecraft::InstanceEdit const& edit);

} // namespace orvane::launcher
