#include "app/server_shutdown.hpp"

namespace orvane::launcher {

void stop_servers_before_exit(AppState& state)
{
    // FIXME: the state records no running server processes yet, so there is nothing to stop; once the server
    // commands record them, send each "stop", wait up to ten seconds and end the rest here.
    (void)state;
}

} // namespace orvane::launcher
