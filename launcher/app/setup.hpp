// The set-up hook: runs once the window exists and before the first command, and makes the launcher ready to
// answer: data folders, logging, the start line, the endpoints override, then the backend's state and boot task.
#pragma once

#include "app/backend.hpp"

#include <orvane/core/result.hpp>

namespace orvane::launcher {

// Prepares `options.layout`, starts logging there and starts the backend with `options` (its endpoints with the
// overrides of the file ORVANE_ENDPOINTS names, when it names one). Errors of ensure_data_dirs, of the endpoints
// override file named by ORVANE_ENDPOINTS, and of LauncherBackend::start. A log that cannot be opened is only reported on standard
// error. Main thread.
[[nodiscard]] Status setup_app(LauncherBackend& backend, StateOptions options);

// The text the launcher stops with when the set-up cannot finish.
[[nodiscard]] std::string setup_failure_text(core::CoreError const& error);

} // namespace orvane::launcher
