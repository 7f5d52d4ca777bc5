#include "operations/instance_settings_change.hpp"

#include "state/instance_context.hpp"

namespace orvane::launcher {

minecraft::Outcome<minecraft::Instance> change_instance_settings(AppState& state, std::string_view instance_id,
                                                                 minecraft::InstanceEdit const& edit)
{
    return minecraft::update_instance(instance_context(state), instance_id, edit, running_games_test(state));
}

} // namespace orvane::launcher
