#include "app/backend.hpp"

#include "app/identity.hpp"
#include "system/boot.hpp"

#include <orvane/core/log.hpp>

namespace orvane::launcher {

LauncherBackend::LauncherBackend(EventSink& sink, CommandServices services)
    : m_events(sink), m_dispatcher(m_runtime, m_events), m_services(std::move(services))
{
}

Status LauncherBackend::start(StateOptions options)
{
    options.runtime = &m_runtime;
    m_state = ORVANE_TRY(new_app_state(std::move(options)));
    register_command_bodies(m_dispatcher, m_state, m_services);
    if (auto reconciled = m_state->db.reconcile_update_history(launcher_version); !reconciled)
        ORVANE_LOG_WARN("orvane_launcher", "could not reconcile launcher update history",
                        { { "error", reconciled.error().message() } });
    start_boot_task(m_state, m_events);
    return {};
}

} // namespace orvane::launcher
