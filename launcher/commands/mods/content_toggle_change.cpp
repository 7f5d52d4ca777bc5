/*
 * Switches one content file on or off under the instance's claim, which is taken before the row is
 * read and held until the function returns; when it cannot be had, the call is refused as busy.
 */
#include "commands/mods/content_toggle_change.hpp"

#include "commands/mods/mods_commands.hpp"

namespace orvane::launcher {

minecraft::Outcome<db::InstanceRow> change_content_enabled(AppState& state, std::string_view instance_id,
                                                           mods::ContentKind kind, std::string_view file_name,
                                                           bool enabled, ContentToggleCheck const& check)
{
    auto const claim = state.instance_claims.try_claim(instance_id);
    if (!claim)
        return minecraft::refuse(minecraft::instance_busy());
    auto instance = ORVANE_TRY(state.db.get_instance(instance_id));
    // The caller's optional check runs before the file is touched, so its refusal changes nothing.
    if (check)
        ORVANE_TRY(check(instance));
    ORVANE_TRY(toggle_content_file(state, instance, kind, file_name, enabled));
    return instance;
}

} // namespace orvane::launcher
