// The launcher program: one window over the embedded front end, one running copy per user.
#pragma once

#include <string>
#include <vector>

namespace orvane::launcher {

// Runs the launcher until its window closes and returns the process's exit status: 0 after a normal close and
// for a second start handed to the running copy; 1 when the set-up or the shell cannot start (the reason is
// written to standard error). Main thread, once.
[[nodiscard]] int run(std::vector<std::string> arguments);

} // namespace orvane::launcher
