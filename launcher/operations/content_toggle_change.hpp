// The one way a content file is switched on or off, for the Mods page and the assistant alike: under the instance's
// claim, so it never runs beside a launch or another change, then the rename and the file's row.
#pragma once

#include "state/app_state.hpp"

#include <orvane/core/error.hpp>
#include <orvane/db/instances.hpp>
#include <orvane/minecraft/refusal.hpp>
#include <orvane/mods/content.hpp>

#include <functional>
#include <optional>
#include <string_view>

namespace orvane::launcher {

// The row of the file, none without one; the database failure of the listing.
[[nodiscard]] Result<std::optional<db::ModRow>> find_installed_row(AppState& state, db::InstanceRow const& instance,
                                                                   mods::ContentKind kind, std::string_view file_name);

// Renames the file to or from its disabled form and records the state in its row, when it has one; when the record
// fails, the file gets its old name back and the failure is returned. No claim: the caller holds the instance.
[[nodiscard]] Status toggle_content_file(AppState& state, db::InstanceRow const& instance, mods::ContentKind kind,
                                         std::string_view file_name, bool enabled);

// A caller's own checks on the claimed instance (its row read under the claim), made before anything moves.
using ContentToggleCheck = std::function<Status(db::InstanceRow const&)>;

// `file_name` is the plain name, without the disabled suffix. Refusal "delete_under_way" while a delete of the
// instance runs in any process, "instance_busy" while another change or a launch here holds it; otherwise the failures of get_instance, `check` and toggle_content_file. The instance row.
[[nodiscard]] minecraft::Outcome<db::InstanceRow> change_content_enabled(AppState& state, std::string_view instance_id,
                                                                         mods::ContentKind kind,
                                                                         std::string_view file_name, bool enabled,
                                                                         ContentToggleCheck const& check = {});

} // namespace orvane::launcher
