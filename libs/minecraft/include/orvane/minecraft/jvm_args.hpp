// The check on extra JVM arguments that users and the assistant give an instance: nothing that makes the JVM load
// and run other code, or read further options from a file that could.
#pragma once

#include <orvane/core/result.hpp>

#include <string>
#include <vector>

namespace orvane::minecraft {

// Refuses, at the first offending argument, one that starts (in any case) with -javaagent, -agentlib,
// -agentpath, -Xbootclasspath, -XX:OnError, -XX:OnOutOfMemoryError, -Xrun, -XX:VMOptionsFile= or -XX:Flags=, or
// with '@' (an argument file): InvalidInput "JVM argument "…" is not allowed (<prefix> can execute code inside
// the game process)". Then refuses a NUL or a line feed: InvalidInput "JVM arguments may not contain control
// characters". Only checks; the arguments are used as given. Pure; any thread.
[[nodiscard]] Status filter_jvm_args(std::vector<std::string> const& arguments);

} // namespace orvane::minecraft
