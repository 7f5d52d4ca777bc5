/*
 * Takes the launcher from a resolved data layout to a started backend, returning at the first step
 * that fails. Logging is the exception: its failure is printed and the set-up carries on.
 */
#include "app/setup.hpp"

#include "bridge/identity.hpp"
#include "state/endpoints_override.hpp"

#include <orvane/core/log.hpp>

#include <fmt/format.h>

#include <cstdio>

namespace orvane::launcher {

namespace {

void start_logging(core::DataLayout const& layout)
{
    if (auto started = core::init_logging(layout.logs_dir()); !started)
        std::fputs(fmt::format("the log file is off, lines go to the console only: {}\n", started.error().message())
                       .c_str(),
                   stderr);
}

} // namespace

Status setup_app(LauncherBackend& backend, StateOptions options)
{
    // Refers into options, so it must not be read once options has been moved into start().
    auto const& layout = options.layout;
    ORVANE_TRY(core::ensure_data_dirs(layout));
    start_logging(layout);
    ORVANE_LOG_INFO("orvane_launcher", "starting Orvane Launcher",
                    { { "version", launcher_version }, { "data_dir", layout.root } });
    // Moves out only the endpoints and puts the result back, leaving layout intact.
    options.endpoints = ORVANE_TRY(endpoints_from_environment(std::move(options.endpoints)));
    return backend.start(std::move(options));
}

std::string setup_failure_text(core::CoreError const& error)
{
    return fmt::format("Failed to setup app: error encountered during setup hook: {}", error.message());
}

} // namespace orvane::launcher
