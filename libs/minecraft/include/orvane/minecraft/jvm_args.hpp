// The check on extra JVM arguments that users and the assistant give an instance: nothing that makes the JVM load
// and run other code, replaces the code it runs, or reads further options from a file that could.
#pragma once

#include <orvane/core/result.hpp>

#include <string>
#include <vector>

namespace orvane::minecraft {

// Refuses more than 256 arguments (InvalidInput "at most 256 JVM arguments are allowed") and, at the first
// offending argument, one longer than 4,096 bytes (InvalidInput "a JVM argument may be at most 4096 bytes long")
// or one that (trimmed of white space, in any case) starts with
// -javaagent, -agentlib, -agentpath, -Xbootclasspath, -XX:OnError, -XX:OnOutOfMemoryError, -Xrun,
// -XX:VMOptionsFile= or -XX:Flags=, or with '@' (an argument file), or that is one of -cp, -classpath,
// --class-path, -jar, -p, --module-path, --upgrade-module-path, --patch-module or -Djava.system.class.loader, alone
// or followed by '=': InvalidInput "JVM argument "…" is not allowed (<prefix> can execute code inside the game
// process)". Then refuses a NUL, a line feed or a carriage return: InvalidInput "JVM arguments may not contain
// control characters". Only checks; the arguments are used as given. Pure; any thread.
[[nodiscard]] Status filter_jvm_args(std::vector<std::string> const& arguments);

} // namespace orvane::minecraft
