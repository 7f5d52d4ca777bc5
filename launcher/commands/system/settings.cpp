#include "commands/system/system_commands.hpp"

#include "state/accessors.hpp"

#include <orvane/db/settings_store.hpp>

namespace orvane::launcher {

core::Settings settings_get(AppState const& state)
{
    return current_settings(state);
}

CommandResult<SettingsSaved> settings_save(AppState& state, std::mutex& save_lock, args::SettingsSave args)
{
    auto settings = std::move(args.settings);
    auto warnings = core::sanitize_settings(settings);
    // Held from the store to the replacement: two saves that reached the database in one order must not reach
    // the memory in the other, or the launcher would work with values the next start no longer finds.
    std::lock_guard const saving(save_lock);
    if (auto stored = db::save_settings(state.db, settings); !stored)
        return core_rejection(std::move(stored).error());
    state.settings.replace(settings);
    return SettingsSaved { std::move(settings), std::move(warnings) };
}

} // namespace orvane::launcher
