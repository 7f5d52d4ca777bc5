#include "commands/updates/update_commands.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/log.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/core/process.hpp>
#include <orvane/core/time.hpp>
#include <orvane/core/unique_fd.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::launcher {

namespace {

namespace fs = std::filesystem;

CommandError backup_failed(core::CoreError const& error)
{
    return command_error_with_detail("update_backup_failed", "Could not keep the verified installer for rollback",
                                     error.message());
}

CommandError install_failed(std::string detail)
{
    return command_error_with_detail("update_install_failed", "The installer could not start", std::move(detail));
}

core::CoreError io_error(fs::path const& path)
{
    return core::CoreError::io(path, std::error_code(errno, std::generic_category()));
}

std::string_view channel_text(core::UpdateChannel channel)
{
    return channel == core::UpdateChannel::Experimental ? "experimental" : "stable";
}

// The first bytes of the installer, which name its kind.
Result<std::string> magic_of(fs::path const& installer)
{
    core::UniqueFd const file(::open(installer.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!file.valid())
        return fail(io_error(installer));
    std::string magic(installer_magic_bytes, '\0');
    ssize_t count = 0;
    do
        count = ::read(file.get(), magic.data(), magic.size());
    while (count < 0 && errno == EINTR);
    if (count < 0)
        return fail(io_error(installer));
    magic.resize(static_cast<std::size_t>(count));
    return magic;
}

// Makes the downloaded installer runnable by its owner only, forces it to disk and gives it `destination` as a
// second name without replacing anything there: the verified bytes are never copied through memory. A disk that
// keeps no modes shows its own, execute bits included; where it gives a file no second name (exFAT, FAT), the
// installer is copied instead, published only while nothing stands there. It is verified again before it runs.
// False when `destination` already exists.
Result<bool> place_new_file(InstallerFile const& installer, fs::path const& destination)
{
    core::UniqueFd const file(::open(installer.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!file.valid())
        return fail(io_error(installer.path()));
    ORVANE_TRY(core::set_file_mode(file.get(), installer.path(), fs::perms::owner_all, core::Privacy::Ordinary));
    if (::fsync(file.get()) != 0)
        return fail(io_error(installer.path()));
    // A link never replaces: an existing name answers EEXIST.
    if (::link(installer.path().c_str(), destination.c_str()) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
        return fail(io_error(destination));
    auto copied = core::copy_file_no_replace(installer.path(), destination);
    if (!copied && copied.error().kind() == core::ErrorKind::AlreadyExists)
        return false;
    if (!copied)
        return fail(std::move(copied).error());
    return true;
}

// The saved installer's path: a new file, or one of that name already there that verifies.
Result<fs::path> keep_installer(AppState const& state, DownloadedUpdate const& update, std::string_view public_key)
{
    auto const folder = launcher_installers_dir(state.layout.root);
    ORVANE_TRY(create_private_folder(folder));
    auto const magic = ORVANE_TRY(magic_of(update.installer.path()));
    auto const destination = ORVANE_TRY(core::safe_join(folder, installer_file_name(update.release.version, magic)));
    if (ORVANE_TRY(place_new_file(update.installer, destination)))
        return destination;
    if (auto const refused = verify_installer_file(destination, update.release.signature, public_key))
        return fail(core::CoreError::other(
            fmt::format("a different or damaged installer already exists at {}: {}", destination.string(), *refused)));
    return destination;
}

// The installer on its own: its own process group, no stream of ours, its folder as working folder. It is
// meant to outlive the launcher, so nobody waits for it.
Status start_installer(fs::path const& installer)
{
    core::ProcessSpec spec;
    spec.program = installer;
    spec.working_directory = installer.parent_path();
    spec.stdin_mode = core::StdioMode::Null;
    spec.stdout_mode = core::StdioMode::Null;
    spec.stderr_mode = core::StdioMode::Null;
    ORVANE_TRY(core::spawn_process(spec));
    return {};
}

} // namespace

std::string installer_file_name(std::string_view version, std::string_view installer)
{
    using namespace std::string_view_literals;
    auto const starts = [&](std::string_view magic) { return installer.starts_with(magic); };
    auto const extension = starts("MZ"sv)                                   ? "exe"
        : starts("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)                       ? "msi"
        : starts("PK\x03\x04"sv)                                            ? "zip"
                                                                            : "AppImage";
    return fmt::format("Orvane-Launcher-{}.{}", version, extension);
}

CommandResult<void> install_launcher_update(DownloadedUpdate const& update, AppState& state,
                                            UpdaterConfig const& config, std::function<void()> const& end_launcher)
{
    auto const public_key = configured_public_key(config);
    auto kept = keep_installer(state, update, public_key);
    if (!kept)
        return tl::unexpected(backup_failed(kept.error()));

    auto const at = core::format_rfc3339_offset(std::chrono::system_clock::now());
    auto const row = ORVANE_TRY_COMMAND(state.db.insert_update_request(
        at, update.release.current_version, update.release.version, channel_text(update.channel)));

    // Checked again right before it runs: the file on disk is what starts.
    auto started = [&]() -> Status {
        if (auto const refused = verify_installer_file(*kept, update.release.signature, public_key))
            return fail(core::CoreError::other(*refused));
        return start_installer(*kept);
    }();
    if (!started) {
        if (auto marked = state.db.mark_update_installer_failed(row); !marked)
            ORVANE_LOG_WARN("orvane_launcher::commands::updates", "could not record installer failure",
                            { { "db_error", marked.error().message() } });
        return tl::unexpected(install_failed(started.error().message()));
    }
    end_launcher();
    return {};
}

CommandResult<bool> update_install(AppState& state, Updates& updates, UpdaterConfig const& config,
                                   UpdateHandover const& handover, args::UpdateInstall const& args)
{
    std::lock_guard guard(updates.lock);
    auto const ready = updates.ready;
    if (!ready || ready->channel != args.channel || ready->release.version != args.version)
        return tl::unexpected(command_error("update_not_ready", "Download the verified update first"));
    ConfirmRequest const request {
        .title = "Install launcher update",
        .text = fmt::format("Install Orvane Launcher {}? The launcher will close to apply the update.", args.version),
        .accept_label = "Install",
        .decline_label = "Cancel",
    };
    if (!handover.confirmer || !handover.confirmer->confirm(request))
        return false;

    // No server may start and no game may enter the table until the launcher is on its way out.
    auto const no_server_starts = state.server_start_gate.acquire();
    return state.running_games.with([&](auto const& games) -> CommandResult<bool> {
        // A running server would be stopped by the launcher's exit, in the middle of its players' game.
        auto const servers_run = state.running_servers.with([](auto const& servers) { return !servers.empty(); });
        if (!games.empty() || servers_run)
            return tl::unexpected(command_error("update_processes_running",
                                                "Stop running games and servers before installing the update"));
        auto job = state.runtime.spawn_blocking(
            [&state, ready, &config, &handover] { return install_launcher_update(*ready, state, config, handover.end_launcher); });
        auto done = job.wait();
        if (!done)
            return tl::unexpected(install_failed(done.error().text()));
        if (!*done)
            return tl::unexpected(std::move(*done).error());
        updates.ready.reset();
        return true;
    });
}

} // namespace orvane::launcher
