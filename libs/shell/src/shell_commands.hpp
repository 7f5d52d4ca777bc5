// Runs the shell operations the page may call (see shell_operations.hpp) and refuses the rest.
#pragma once

#include <orvane/shell/dialogs.hpp>
#include <orvane/shell/invocation.hpp>

#include <string>

typedef struct _GtkWindow GtkWindow;

namespace orvane::shell {

struct ShellTarget {
    GtkWindow* window = nullptr;
    DialogProvider* dialogs = nullptr;
};

// Answers `reply` with the operation's result, or rejects it: "not_allowed" for a name outside the list,
// "invalid_input" for bad arguments, the error's kind for a failed open. Main thread.
void run_shell_operation(ShellTarget target, std::string const& name, std::string const& args_json, Reply reply);

} // namespace orvane::shell
