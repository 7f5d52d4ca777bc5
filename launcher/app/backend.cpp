/*
 * Builds the launcher's working parts, starts them and takes them apart. The emitter, runtime and
 * dispatcher exist from construction, while the state is added by start(), which hands it to the
 * command bodies and the boot task. Both ways out, shutdown() and the destructor, ask jobs to stop
 * before releasing anything.
 */
#include "app/backend.hpp"

#include "app/server_shutdown.hpp"
#include "operations/boot.hpp"

#include <orvane/core/log.hpp>

namespace orvane::launcher {

LauncherBackend::LauncherBackend(EventSink& sink, CommandServices services, core::RuntimeOptions runtime)
    : m_services(std::move(services))
{
    m_events.emplace(sink);
    m_runtime.emplace(runtime);
    m_dispatcher.emplace(*m_runtime, *m_events);
}

LauncherBackend::~LauncherBackend()
{
    // Skipped once shutdown() has begun, so the servers are not asked to stop twice.
    if (!m_shut_down)
        ask_jobs_to_stop();
    release_parts(); // The runtime's own end waits for every job, however long it takes.
}

Status LauncherBackend::start(StateOptions options)
{
    // Replaces whatever runtime the caller set; the pointer holds until release_parts() resets the
    // runtime.
    options.runtime = &*m_runtime;
    m_state = ORVANE_TRY(new_app_state(std::move(options)));
    register_command_bodies(*m_dispatcher, m_state, m_services);
    if (auto reconciled = m_state->db.reconcile_update_history(m_services.running_version); !reconciled)
        ORVANE_LOG_WARN("orvane_launcher", "could not reconcile launcher update history",
                        { { "error", reconciled.error().message() } });
    start_boot_task(m_state, *m_events);
    return {};
}

bool LauncherBackend::shutdown(std::chrono::milliseconds limit)
{
    ask_jobs_to_stop();
    if (!m_runtime->stop(limit)) {
        ORVANE_LOG_WARN("orvane_launcher", "a job did not stop in time; ending without waiting for it");
        return false;
    }
    release_parts();
    return true;
}

void LauncherBackend::request_exit()
{
    if (m_state)
        m_state->exit.request_stop();
}

void LauncherBackend::ask_jobs_to_stop()
{
    m_shut_down = true;
    // Before start() has built the state there is no exit signal or server table to work on.
    if (!m_state)
        return;
    request_exit();
    stop_servers_before_exit(*m_state);
}

void LauncherBackend::release_parts()
{
    m_runtime.reset();
    m_dispatcher.reset();
    m_state.reset();
    m_events.reset();
}

} // namespace orvane::launcher
