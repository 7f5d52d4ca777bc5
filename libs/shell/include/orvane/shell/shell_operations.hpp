// The operations of the shell itself that the page may call (its own title bar, dialogs, the opener). Every name
// outside this list is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane::shell {

enum class ShellOperation : std::uint8_t {
    WindowClose,
    WindowMinimize,
    WindowToggleMaximize,
    WindowStartDragging,
    WindowIsMaximized,
    DialogMessage,
    DialogOpen,
    DialogSave,
    OpenerOpenUrl,
    PagePainted,
};

// The operation called `name` ("window:close", ...), or nullopt when the page may not call it. Pure.
[[nodiscard]] std::optional<ShellOperation> find_shell_operation(std::string_view name);

} // namespace orvane::shell
