/*
 * Maps the operation names the page may use to ShellOperation values; run_shell_operation()
 * rejects a name that has no entry here.
 */
#include <orvane/shell/shell_operations.hpp>

#include <array>
#include <utility>

namespace orvane::shell {

namespace {

// Raise the size with each new entry: one too many does not compile, but a size left too large
// adds an entry with an empty name.
constexpr std::array<std::pair<std::string_view, ShellOperation>, 10> allowed_operations { {
    { "window:close", ShellOperation::WindowClose },
    { "window:minimize", ShellOperation::WindowMinimize },
    { "window:toggle_maximize", ShellOperation::WindowToggleMaximize },
    { "window:start_dragging", ShellOperation::WindowStartDragging },
    { "window:is_maximized", ShellOperation::WindowIsMaximized },
    { "dialog:message", ShellOperation::DialogMessage },
    { "dialog:open", ShellOperation::DialogOpen },
    { "dialog:save", ShellOperation::DialogSave },
    { "opener:open_url", ShellOperation::OpenerOpenUrl },
    { "page:painted", ShellOperation::PagePainted },
} };

} // namespace

std::optional<ShellOperation> find_shell_operation(std::string_view name)
{
    // Names must match exactly, including case.
    for (auto const& [allowed_name, operation] : allowed_operations)
        if (allowed_name == name)
            return operation;
    return std::nullopt;
}

} // namespace orvane::shell
