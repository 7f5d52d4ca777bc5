#include "commands/system/system_commands.hpp"

#include "state/accessors.hpp"

#include <orvane/ai/ollama_client.hpp>
#include <orvane/db/settings_store.hpp>

namespace orvane::launcher {

core::Settings settings_get(AppState const& state)
{
    return current_settings(state);
}

CommandResult<SettingsSaved> settings_save(AppState& state, std::mutex& save_lock, args::SettingsSave args)
{
    auto settings = std::move(args.settings);
    ORVANE_TRY_COMMAND(core::check_settings_lengths(settings));
    auto warnings = core::sanitize_settings(settings);
    // Prompts carry logs and instance details: an address off this machine is refused when saved, not first when
    // the assistant would use it.
    ORVANE_TRY_COMMAND(ai::new_ollama_client(settings.ai_endpoint));
    // Held from the store to the replacement: two saves that reached the database in one order must not reach
    // the memory in the other, or the launcher would work with values the next start no longer finds.
    std::lock_guard const saving(save_lock);
    ORVANE_TRY_COMMAND(db::save_settings(state.db, settings));
    state.settings.replace(settings);
    return SettingsSaved { std::move(settings), std::move(warnings) };
}

} // namespace orvane::launcher
