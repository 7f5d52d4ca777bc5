#include "engine/uninstall_engine.hpp"

#include "engine/desktop_entries.hpp"
#include "engine/key_store.hpp"
#include "engine/manifest.hpp"
#include "engine/setup_files.hpp"
#include "engine/setup_paths.hpp"

#include <orvane/core/process.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <unistd.h>

namespace orvane::setup {

namespace fs = std::filesystem;

namespace {

// Waits for the setup to end, then deletes the folder. The folder reaches the script only through the
// environment, never inside its text, so no folder name can change what it runs.
constexpr std::string_view cleanup_script =
    "while kill -0 \"$ORVANE_UNINSTALL_PID\" 2>/dev/null; do sleep 0.1; done; sleep 0.4; "
    "[ -n \"$ORVANE_UNINSTALL_DIR\" ] && rm -rf -- \"$ORVANE_UNINSTALL_DIR\"";

std::optional<std::string> remove_shortcuts()
{
    std::vector<std::string> notes;
    for (auto const folder : { UserFolder::Desktop, UserFolder::Applications }) {
        auto const location = known_folder(folder);
        if (!location)
            continue;
        fs::path const shortcut = *location / shortcut_file_name;
        std::error_code error;
        if (!fs::exists(fs::symlink_status(shortcut, error)))
            continue;
        if (::unlink(shortcut.c_str()) != 0)
            notes.push_back(fmt::format("Could not remove {}: {}", display_path(shortcut), os_error_text(errno)));
    }
    if (notes.empty())
        return std::nullopt;
    return fmt::format("{}", fmt::join(notes, " \u00b7 "));
}

std::optional<std::string> remove_uninstall_entry()
{
    auto const entry = uninstall_entry_path();
    if (!entry || ::unlink(entry->c_str()) == 0 || errno == ENOENT)
        return std::nullopt;
    return fmt::format("The uninstall entry could not be removed: {}", os_error_text(errno));
}

SetupStatus schedule_folder_removal(fs::path const& folder)
{
    core::ProcessSpec spec{ .program = "/bin/sh", .args = { "-c", std::string(cleanup_script) } };
    spec.added_environment = { { "ORVANE_UNINSTALL_DIR", folder.string() },
                               { "ORVANE_UNINSTALL_PID", std::to_string(::getpid()) } };
    spec.stdout_mode = core::StdioMode::Null;
    spec.stderr_mode = core::StdioMode::Null;
    // Not waited for: it must outlive this process.
    auto child = core::spawn_process(spec);
    if (!child)
        return tl::unexpected(fmt::format("The uninstall entry was removed, but {} could not be scheduled for deletion: {}",
                                          display_path(folder), child.error().message()));
    return {};
}

} // namespace

SetupResult<UninstallReport> uninstall_from(Payload const& payload)
{
    auto const folder = find_installation();
    if (!folder)
        return tl::unexpected(
            std::string("Orvane Launcher is not installed for this user account (no install folder was found)."));
    if (auto status = validate_install_dir(folder->string()); !status)
        return tl::unexpected(status.error());
    if (auto status = ensure_programs_not_running(*folder, payload); !status)
        return tl::unexpected(status.error());
    UninstallReport report{ .dir = display_path(*folder), .warnings = {} };
    if (auto warning = remove_shortcuts())
        report.warnings.push_back(std::move(*warning));
    if (auto warning = remove_uninstall_entry())
        report.warnings.push_back(std::move(*warning));
    if (auto status = schedule_folder_removal(*folder); !status)
        return tl::unexpected(status.error());
    return report;
}

} // namespace orvane::setup
