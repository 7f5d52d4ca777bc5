/*
 * Puts the payload into a folder and ties it into the user's desktop. Folder and running programs
 * are checked before any program is written; programs and uninstaller come next, and the manifest
 * follows once the files it lists are in place. The shortcuts, uninstall entry and launch come
 * last because they point at those files. Failures up to the manifest return an error, later ones
 * collect in the report's warnings.
 */
#include "engine/install_engine.hpp"

#include "engine/desktop_entries.hpp"
#include "engine/manifest.hpp"
#include "engine/setup_files.hpp"
#include "engine/setup_paths.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/process.hpp>
#include <orvane/core/utf8.hpp>

#include <fmt/format.h>


namespace orvane::setup {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view foreign_folder_message =
    "Choose an empty folder or an existing Orvane Launcher installation.";

// The install only takes a folder that is empty or already ours, so whatever else a folder holds is never mixed
// with an installation.
SetupStatus ensure_folder_is_ours(fs::path const& folder)
{
    std::error_code error;
    // A path that is missing or is no folder passes here, and install_to then creates it or
    // reports why it cannot. If is_empty fails it yields false, so a folder that cannot be listed
    // passes only when read_manifest accepts it.
    if (!fs::is_directory(folder, error) || fs::is_empty(folder, error) || read_manifest(folder))
        return {};
    return tl::unexpected(std::string(foreign_folder_message));
}

SetupStatus write_programs(fs::path const& folder, Payload const& payload)
{
    if (auto status = write_file_replacing(folder / launcher_file_name, payload.launcher, FileKind::Program); !status)
        return status;
    // A game without bytes is skipped, so a copy from an earlier install stays on disk;
    // write_manifest keeps its name listed.
    for (auto const& game : payload.games) {
        if (game.bytes.empty())
            continue;
        if (auto status = write_file_replacing(folder / game.file_name, game.bytes, FileKind::Program); !status)
            return status;
    }
    return {};
}

// The uninstaller is a copy of this setup, unless the setup already runs as that copy.
SetupStatus write_uninstaller(fs::path const& uninstaller)
{
    auto const setup = running_program_path();
    if (!setup)
        return tl::unexpected(setup.error());
    // When the installed uninstaller is itself the running setup, source and target are one file
    // and there is nothing to copy. On a first install the target does not exist, same_path gives
    // false and the copy goes ahead.
    if (same_path(*setup, uninstaller))
        return {};
    auto bytes = core::read_file_bytes(*setup);
    if (!bytes)
        return tl::unexpected(fmt::format("Could not read this setup: {}", bytes.error().message()));
    return write_file_replacing(uninstaller, *bytes, FileKind::Program);
}

} // namespace

SetupResult<InstallReport> install_to(InstallOptions const& options, Payload const& payload)
{
    // Every later step uses this trimmed text, so the folder that is validated is the very one
    // that is written to.
    std::string const folder_text(core::trim_unicode_whitespace(options.dir));
    if (auto status = validate_install_dir(folder_text); !status)
        return tl::unexpected(status.error());
    fs::path const folder(folder_text);
    if (auto status = ensure_folder_is_ours(folder); !status)
        return tl::unexpected(status.error());
    std::error_code error;
    fs::create_directories(folder, error);
    // The second test catches a path that is still no folder although no error was set; `error`
    // then holds no code to report, hence ENOTDIR.
    if (error || !fs::is_directory(folder))
        return tl::unexpected(fmt::format("Could not create {}: {}", display_path(folder),
                                          os_error_text(error ? error.value() : ENOTDIR)));
    // Checked for all programs before the first write, so a running game cannot stop the install
    // with the launcher already replaced.
    if (auto status = ensure_programs_not_running(folder, payload); !status)
        return tl::unexpected(status.error());
    if (auto status = write_programs(folder, payload); !status)
        return tl::unexpected(status.error());
    fs::path const launcher = folder / launcher_file_name;
    fs::path const uninstaller = folder / uninstaller_file_name;
    if (auto status = write_uninstaller(uninstaller); !status)
        return tl::unexpected(status.error());
    if (auto status = write_manifest(folder, files_written_by(payload)); !status)
        return tl::unexpected(status.error());

    // `launched` turns true only after start_launcher succeeds; a failed start leaves the install
    // a success with one more warning.
    InstallReport report{ .dir = display_path(folder), .version = std::string(setup_version()), .launched = false,
                          .warnings = {} };
    if (options.desktopShortcut) {
        if (auto status = create_desktop_shortcut(launcher, folder); !status)
            report.warnings.push_back(status.error());
    }
    if (options.startMenuShortcut) {
        if (auto status = create_start_menu_shortcut(launcher, folder); !status)
            report.warnings.push_back(status.error());
    }
    if (auto status = register_uninstall_entry(folder, launcher, uninstaller); !status)
        report.warnings.push_back(
            fmt::format("Orvane Launcher was installed, but its uninstall entry could not be saved: {}", status.error()));
    if (options.launchAfter) {
        if (auto status = start_launcher(folder); status)
            report.launched = true;
        else
            report.warnings.push_back(status.error());
    }
    return report;
}

SetupStatus start_launcher(fs::path const& folder)
{
    core::ProcessSpec spec{ .program = folder / launcher_file_name, .args = {}, .working_directory = folder };
    // With both outputs set to Null, the launcher does not write into the setup's own output after
    // the setup has moved on.
    spec.stdout_mode = core::StdioMode::Null;
    spec.stderr_mode = core::StdioMode::Null;
    // The launcher outlives the setup; dropping the handle neither waits for it nor stops it.
    auto child = core::spawn_process(spec);
    if (!child)
        return tl::unexpected(fmt::format("Orvane Launcher is installed but could not start: {}", child.error().message()));
    return {};
}

} // namespace orvane::setup
