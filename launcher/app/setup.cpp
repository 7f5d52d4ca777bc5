#include "app/setup.hpp"

#include "app/identity.hpp"

#include <orvane/core/log.hpp>
#include <orvane/net/service_endpoints.hpp>

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

namespace orvane::launcher {

namespace {

// The defaults, or the defaults with the overrides of the file ORVANE_ENDPOINTS names (end-to-end runs point the
// real binary at loopback fakes this way).
Result<net::ServiceEndpoints> read_service_endpoints()
{
    auto const* file = std::getenv("ORVANE_ENDPOINTS");
    if (file == nullptr || *file == '\0')
        return net::ServiceEndpoints {};
    return net::load_service_endpoints(file);
}

void start_logging(core::DataLayout const& layout)
{
    if (auto started = core::init_logging(layout.logs_dir()); !started)
        std::fputs(fmt::format("logging could not be initialised: {}\n", started.error().message()).c_str(), stderr);
}

} // namespace

Status setup_app(LauncherBackend& backend, StateOptions options)
{
    auto const& layout = options.layout;
    ORVANE_TRY(core::ensure_data_dirs(layout));
    start_logging(layout);
    ORVANE_LOG_INFO("orvane_launcher", "starting Orvane Launcher",
                    { { "version", launcher_version }, { "data_dir", layout.root } });
    options.endpoints = ORVANE_TRY(read_service_endpoints());
    return backend.start(std::move(options));
}

std::string setup_failure_text(core::CoreError const& error)
{
    return fmt::format("Failed to setup app: error encountered during setup hook: {}", error.message());
}

} // namespace orvane::launcher
