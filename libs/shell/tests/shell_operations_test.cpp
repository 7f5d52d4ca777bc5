/*
 * Checks the lookup from an operation name sent by the page to a ShellOperation. Listed names give
 * their operation and others give nullopt, so a name has no effect until it is added to the list.
 */
#include <orvane/shell/shell_operations.hpp>

#include <gtest/gtest.h>

namespace orvane::shell {
namespace {

TEST(ShellOperations, PageMayCallOnlyTheListedOperations)
{
    struct Case {
        std::string_view name;
        std::optional<ShellOperation> operation;
    };
    // Names must match exactly: capitals or a trailing space make a listed name unknown. Sharing
    // the prefix of a listed one is not enough either, as window:set_title shows.
    for (auto [name, operation] : {
             Case { "window:close", ShellOperation::WindowClose },
             Case { "window:minimize", ShellOperation::WindowMinimize },
             Case { "window:toggle_maximize", ShellOperation::WindowToggleMaximize },
             Case { "window:start_dragging", ShellOperation::WindowStartDragging },
             Case { "window:is_maximized", ShellOperation::WindowIsMaximized },
             Case { "opener:open_url", ShellOperation::OpenerOpenUrl },
             Case { "dialog:message", ShellOperation::DialogMessage },
             Case { "page:painted", ShellOperation::PagePainted },
             Case { "window:set_title", std::nullopt },
             Case { "updater:check", std::nullopt },
             Case { "updater:install", std::nullopt },
             Case { "shell:execute", std::nullopt },
             Case { "WINDOW:CLOSE", std::nullopt },
             Case { "window:close ", std::nullopt },
             Case { "", std::nullopt },
         }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(find_shell_operation(name), operation);
    }
}

} // namespace
} // namespace orvane::shell
