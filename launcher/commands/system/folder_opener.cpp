/*
 * Hands a path to the configured opener program and turns the outcome into a Status. Both public
 * calls go through open_path and differ only in the noun used in error texts. open_path starts the
 * child and waits for a limited time, then either judges its exit or passes it to a detached
 * thread that reaps it.
 */
#include "commands/system/folder_opener.hpp"

#include <orvane/core/log.hpp>
#include <orvane/core/process.hpp>
#include <orvane/core/warn_on_failure.hpp>

#include <fmt/format.h>

#include <string>
#include <system_error>
#include <thread>

namespace orvane::launcher {

using core::CoreError;

namespace {

// The exit statuses xdg-open documents.
std::string opener_reason(int code, std::string_view noun)
{
    switch (code) {
    case 2:
        return fmt::format("the {} does not exist", noun);
    case 3:
        return fmt::format("no program to open {}s is installed", noun);
    case 4:
        return "the file browser could not be started";
    default:
        return "the opener failed";
    }
}

} // namespace

// The opener outlives the wait: neither a worker nor the runtime's shut-down may wait for a file browser the
// user keeps open for hours.
void reap_in_background(core::ChildProcess child, std::filesystem::path const& program)
{
    try {
        // The thread owns the child from here on. It is detached because destroying a std::thread
        // that is still joinable would terminate the launcher.
        std::thread([child = std::move(child)]() mutable {
            core::warn_on_failure(child.wait(), "orvane::system", "a file browser was not reaped");
        }).detach();
    } catch (std::system_error const& error) {
        ORVANE_LOG_WARN("orvane::system", fmt::format("{} is left unreaped: {}", program.string(), error.what()));
    }
}

XdgFolderOpener::XdgFolderOpener(XdgOpenerOptions options) : m_options(std::move(options)) { }

Status XdgFolderOpener::open_folder(std::filesystem::path const& folder)
{
    return open_path(folder, "folder");
}

Status XdgFolderOpener::open_file(std::filesystem::path const& file)
{
    return open_path(file, "file");
}

Status XdgFolderOpener::open_path(std::filesystem::path const& folder, std::string_view noun)
{
    core::ProcessSpec spec;
    spec.program = m_options.program;
    spec.args = { folder.string() };
    spec.stdout_mode = core::StdioMode::Null; // Our own standard output may carry answers (orvane-cmd).
    auto child = ORVANE_TRY(core::spawn_process(spec));
    auto const status = ORVANE_TRY(child.wait_for(m_options.wait));
    // No status means the time ran out with the opener still running. That counts as opened, so an
    // unsuccessful exit after this point no longer reaches the caller.
    if (!status) {
        reap_in_background(std::move(child), m_options.program);
        return {};
    }
    if (status->success())
        return {};
    auto const program = m_options.program.filename().string();
    // An exit code is present when the program ended by itself: status 3 with the noun "file"
    // reads "no program to open files is installed (exit status 3)".
    if (status->code)
        return fail(CoreError::other(fmt::format("{} could not open {}: {} (exit status {})", program,
                                                 folder.string(), opener_reason(*status->code, noun), *status->code)));
    return fail(CoreError::other(fmt::format("{} could not open {}: it was ended by signal {}", program,
                                             folder.string(), status->signal.value_or(0))));
}

} // namespace orvane::launcher
