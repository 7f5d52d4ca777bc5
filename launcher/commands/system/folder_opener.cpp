#include "commands/system/folder_opener.hpp"

#include <orvane/core/log.hpp>
#include <orvane/core/process.hpp>

#include <fmt/format.h>

#include <string>
#include <system_error>
#include <thread>

namespace orvane::launcher {

using core::CoreError;

namespace {

// The exit statuses xdg-open documents.
std::string_view opener_reason(int code)
{
    switch (code) {
    case 2:
        return "the folder does not exist";
    case 3:
        return "no program to open folders is installed";
    case 4:
        return "the file browser could not be started";
    default:
        return "the opener failed";
    }
}

// The opener outlives the wait: reap it on a thread of its own, so neither a worker nor the runtime's shut-down
// waits for a file browser the user may keep open for hours.
void reap_in_background(core::ChildProcess child, std::filesystem::path const& program)
{
    try {
        std::thread([child = std::move(child)]() mutable { (void)child.wait(); }).detach();
    } catch (std::system_error const& error) {
        ORVANE_LOG_WARN("orvane::system", fmt::format("{} is left unreaped: {}", program.string(), error.what()));
    }
}

} // namespace

XdgFolderOpener::XdgFolderOpener(XdgOpenerOptions options) : m_options(std::move(options)) { }

Status XdgFolderOpener::open_folder(std::filesystem::path const& folder)
{
    core::ProcessSpec spec;
    spec.program = m_options.program;
    spec.args = { folder.string() };
    spec.stdout_mode = core::StdioMode::Null; // Our own standard output may carry answers (orvane-cmd).
    auto child = ORVANE_TRY(core::spawn_process(spec));
    auto const status = ORVANE_TRY(child.wait_for(m_options.wait));
    if (!status) {
        reap_in_background(std::move(child), m_options.program);
        return {};
    }
    if (status->success())
        return {};
    auto const program = m_options.program.filename().string();
    if (status->code)
        return fail(CoreError::other(fmt::format("{} could not open {}: {} (exit status {})", program,
                                                 folder.string(), opener_reason(*status->code), *status->code)));
    return fail(CoreError::other(fmt::format("{} could not open {}: it was ended by signal {}", program,
                                             folder.string(), status->signal.value_or(0))));
}

} // namespace orvane::launcher
