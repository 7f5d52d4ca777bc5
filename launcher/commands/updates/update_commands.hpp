// The launcher's own updates: the release check of both channels, the cancel of a running download, the list of
// past installation attempts and the folder of saved installers. register_update_commands is the face.
#pragma once

#include "bridge/args/updates.hpp"
#include "bridge/confirmation.hpp"
#include "bridge/dispatcher.hpp"
#include "commands/system/folder_opener.hpp"
#include "bridge/records/updates.hpp"
#include "state/app_state.hpp"

#include <orvane/core/json.hpp>
#include <orvane/core/settings.hpp>
#include <orvane/db/update_history.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::launcher {

// Where releases come from: the updater section (a JSON object: `endpoints`, `experimentalEndpoints`, `pubkey`)
// and how long a check may wait for its feed.
struct UpdaterConfig {
    std::string section;
    std::chrono::milliseconds check_time_limit { 15'000 };
    // The most an installer may weigh, whatever its feed declares: the launcher's largest package (an AppImage
    // with its web engine) is a few hundred MB, so a feed that streams without end stops here.
    std::uint64_t max_installer_bytes = 512ULL << 20;
    // The key the shipped section carries when `section` is left empty: none in the program, a test key in the
    // web test harness.
    std::string public_key;
};

// The shipped section: `public_key` (base64; none in the program), and no feed unless `release_feed` names a
// root; then each channel reads its own document there ("stable.json", "experimental.json"). Pure.
[[nodiscard]] std::string updater_section(std::string_view release_feed, std::string_view public_key = {});

// How an accepted update hands over to its installer. The window program asks with its message box and ends
// through its own exit; the web test harness answers from its queue and stops serving.
struct UpdateHandover {
    std::shared_ptr<Confirmer> confirmer; // Null: nobody can confirm, so nothing is installed.
    // Asks the program to end the normal way, with exit code 0. Any thread; returns at once.
    std::function<void()> end_launcher = [] { };
};

// A release a feed offers, as the launcher keeps it between the check and the download.
struct AvailableRelease {
    std::string version;
    std::string current_version; // The running launcher's, as it was checked against.
    std::string url;
    std::string signature; // Base64 of the installer's Ed25519 detached signature; may be empty.
    std::optional<std::uint64_t> size; // The installer's size in bytes, when the feed declares it.
};

enum class CancelSlot : std::uint8_t { Idle, Armed, Fired };

// A downloaded installer on disk, alone in a private folder that goes with it: it is never held in memory.
class InstallerFile {
public:
    InstallerFile(std::filesystem::path folder, std::filesystem::path file);
    InstallerFile(InstallerFile&& other) noexcept;
    InstallerFile& operator=(InstallerFile&&) = delete;
    InstallerFile(InstallerFile const&) = delete;
    InstallerFile& operator=(InstallerFile const&) = delete;
    ~InstallerFile(); // Removes the folder.

    [[nodiscard]] std::filesystem::path const& path() const { return m_file; }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_file;
};

// A verified installer, kept on disk until it is installed.
struct DownloadedUpdate {
    AvailableRelease release;
    InstallerFile installer;
    core::UpdateChannel channel = core::UpdateChannel::Stable;
};

// Shared by the update commands for the whole run; nothing of it is stored.
struct Updates {
    std::mutex lock;
    CancelSlot cancel = CancelSlot::Idle;
    std::stop_source download_stop; // Meaningful while `cancel` is Armed.
    // True from the download's start until its transfer returns; whoever clears it first decides whether a
    // cancel still reached a waiting transfer.
    std::atomic<bool> transfer_waiting { false };
    std::map<core::UpdateChannel, AvailableRelease> offered;
    std::shared_ptr<DownloadedUpdate const> ready;
};

// The experimental channel's feed addresses from the updater section (null: there is none). A section that is
// not an object, or lacks the key: none. A value that is not an array of absolute http(s) URL texts:
// "update_configuration_invalid".
[[nodiscard]] CommandResult<std::vector<std::string>> configure_update_feed(json::Value const* section);

// Whether a release is offered to a launcher running `running`: strictly newer by semantic-version precedence, and
// on the stable channel without a pre-release part. Texts that are not semantic versions are never offered. Pure.
[[nodiscard]] bool accept_release_version(std::string_view running, std::string_view release,
                                          core::UpdateChannel channel);

// Asks the channel's feed for a newer launcher than `running_version` and keeps an offered release in `updates`.
// Blocks on the network for at most the config's time limit; a task thread.
[[nodiscard]] CommandResult<UpdateCheck> update_check(AppState& state, Updates& updates,
                                                      UpdaterConfig const& config, std::string_view running_version,
                                                      core::UpdateChannel channel);

// Whether `installer` carries a valid Ed25519 signature (`signature` and `public_key` in base64). Nothing when
// it does; otherwise why not: an empty key or signature never verifies. Pure.
[[nodiscard]] std::optional<std::string> verify_installer(std::string_view installer, std::string_view signature,
                                                          std::string_view public_key);
// verify_installer of a regular file's bytes, mapped rather than read, so the check costs no memory of its own
// whatever the installer weighs. Also why not when the file cannot be opened or mapped. Blocks on the file system.
[[nodiscard]] std::optional<std::string> verify_installer_file(std::filesystem::path const& installer,
                                                               std::string_view signature,
                                                               std::string_view public_key);

// The `pubkey` text of the config's section; empty when there is none.
[[nodiscard]] std::string configured_public_key(UpdaterConfig const& config);

// Fetches the installer of the release the last check offered on the channel, with progress on `args.progress`
// (the first chunk, then at most one per 100 ms, and the one that completes an announced length), and keeps it
// on disk when its signature verifies. The installer may not pass the size its feed declares nor the config's
// `max_installer_bytes`: a longer one is cut off there and refused. False when cancelled. One download at a time. Blocks on the network; a task
// thread.
[[nodiscard]] CommandResult<bool> update_download(AppState& state, Updates& updates, UpdaterConfig const& config,
                                                  EventEmitter& events, args::UpdateDownload const& args);

// True when the cancel reached a download whose transfer was still running; a cancel after the transfer ended
// answers false (the download still answers false and keeps nothing).
[[nodiscard]] bool update_cancel(Updates& updates);

// The name an installer is kept under: "Orvane-Launcher-<version>.<ext>", the extension from its first bytes
// (`MZ`: exe, the compound-file signature: msi, `PK` 03 04: zip, anything else: AppImage). Pure.
inline constexpr std::size_t installer_magic_bytes = 8; // The longest of those signatures.
[[nodiscard]] std::string installer_file_name(std::string_view version, std::string_view installer);

// Keeps the verified installer in the saved-installers folder (private to the user, the file runnable by its
// owner only; a file already there is reused when it verifies), records the attempt as "installer_requested",
// starts the installer on its own and asks the program to end. A failed start is recorded as
// "installer_failed". Blocks on the file system; the blocking pool.
[[nodiscard]] CommandResult<void> install_launcher_update(DownloadedUpdate const& update, AppState& state,
                                                          UpdaterConfig const& config,
                                                          std::function<void()> const& end_launcher);

// Installs the ready installer of `args`' channel and version once the user confirms: false when declined;
// refused while a Minecraft game or a dedicated server runs. Holds `updates` throughout, the confirmation
// included. Blocks on the user and the file system; the blocking pool.
[[nodiscard]] CommandResult<bool> update_install(AppState& state, Updates& updates, UpdaterConfig const& config,
                                                 UpdateHandover const& handover, args::UpdateInstall const& args);

// `<root>/backups/launcher-installers`. Pure.
[[nodiscard]] std::filesystem::path launcher_installers_dir(std::filesystem::path const& root);

// Creates `folder` and its missing parents, and makes it the user's alone where the disk keeps modes: it holds
// programs.
[[nodiscard]] Status create_private_folder(std::filesystem::path const& folder);

// The 10 newest installation attempts, newest first.
[[nodiscard]] CommandResult<std::vector<db::UpdateHistoryEntry>> load_update_history(AppState& state);

// Creates the saved-installers folder (private to the user) and opens it. Blocks on the opener: the blocking pool.
[[nodiscard]] CommandResult<void> open_installers_folder(AppState const& state, FolderOpener& opener);

// Registers the update commands over one shared `Updates`. Before the first dispatch.
void register_update_commands(CommandDispatcher& dispatcher, std::shared_ptr<AppState> state,
                              std::shared_ptr<FolderOpener> opener, UpdaterConfig config,
                              std::string running_version, UpdateHandover handover = {});

} // namespace orvane::launcher
