/*
 * Fetches the release that the last check offered, verifies its signature and publishes it as
 * `updates.ready` for the install command. update_download claims the cancel slot under the lock,
 * lets the lock go for the transfer and the verification, then takes it again to settle the
 * outcome. The scratch folder belongs to an InstallerFile from before the transfer starts, so a
 * failed, refused or cancelled download takes its folder with it.
 */
#include "commands/updates/update_commands.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/tree_removal.hpp>
#include <orvane/core/unique_fd.hpp>
#include <orvane/net/download.hpp>

#include <fmt/format.h>
#include <sodium.h>

#include <cerrno>
#include <random>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

namespace orvane::launcher {

namespace {

namespace fs = std::filesystem;

constexpr auto progress_interval = std::chrono::milliseconds(100);

CommandError download_failed(std::string_view detail)
{
    return command_error_with_detail("update_download_failed", "Could not download or verify the update",
                                     std::string(detail));
}

// Strict decoding: no characters are skipped, and with no end pointer given, trailing text is an
// error too. The decoded bytes are never longer than the text (44 characters give 32 bytes), so a
// buffer of the text's size is enough.
std::optional<std::string> from_base64(std::string_view text)
{
    std::string bytes(text.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL)
        != 0)
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

// A folder of its own per download, so nothing of an earlier, cancelled one is picked up.
fs::path download_folder(AppState const& state)
{
    std::random_device random;
    return launcher_installers_dir(state.layout.root) / fmt::format(".download-{:08x}{:08x}", random(), random());
}

// The installer in a private scratch folder that goes with the returned file, or with the failure. Cut off at
// the size its feed declares, and never past the config's ceiling.
Result<InstallerFile> fetch_installer(AppState& state, UpdaterConfig const& config, AvailableRelease const& release,
                                      std::stop_source stop, net::ProgressSink const& progress)
{
    // Refused before any folder is made or request sent. A declared size equal to the ceiling
    // still passes.
    if (release.size && *release.size > config.max_installer_bytes)
        return fail(core::CoreError::invalid_input(
            fmt::format("the release feed declares an installer of {} bytes, more than the {} bytes allowed",
                        *release.size, config.max_installer_bytes)));
    auto const folder = download_folder(state);
    // The parent needs its own call: creating the scratch folder would create a missing parent,
    // but set the private mode on the last folder only.
    ORVANE_TRY(create_private_folder(folder.parent_path()));
    ORVANE_TRY(create_private_folder(folder));
    // Owns the folder before the transfer begins, so the early return of a failed download removes
    // it with any partial file.
    InstallerFile installer(folder, folder / "installer");
    net::Downloader const downloader(state.http_client, std::move(stop));
    net::DownloadItem const item { .url = release.url, .dest = installer.path(),
                                   .size = release.size.value_or(config.max_installer_bytes) };
    ORVANE_TRY(net::download_file(downloader, item, progress));
    return installer;
}

// Unmaps on every path out.
struct Mapping {
    // MAP_FAILED, not null, marks "nothing mapped", as that is what mmap answers on failure; the
    // destructor then leaves it alone.
    void* address = MAP_FAILED;
    std::size_t length = 0;
    ~Mapping()
    {
        if (address != MAP_FAILED)
            ::munmap(address, length);
    }
};

} // namespace

InstallerFile::InstallerFile(fs::path folder, fs::path file)
    : m_folder(std::move(folder))
    , m_file(std::move(file))
{
}

// A plain move may leave the old path's text in place. Exchanging it for an empty one makes sure
// that only the new owner removes the folder.
InstallerFile::InstallerFile(InstallerFile&& other) noexcept
    : m_folder(std::exchange(other.m_folder, {}))
    , m_file(std::exchange(other.m_file, {}))
{
}

InstallerFile::~InstallerFile()
{
    if (m_folder.empty())
        return;
    (void)core::remove_tree(m_folder);
}

std::optional<std::string> verify_installer_file(fs::path const& installer, std::string_view signature,
                                                 std::string_view public_key)
{
    auto const cannot_read = [&] {
        // Saved first, because the formatting below may change errno. Call this directly after the
        // call that failed.
        int const error = errno;
        return fmt::format("cannot read the installer {}: {}", installer.string(), std::generic_category().message(error));
    };
    // O_NOFOLLOW refuses a symbolic link as the file itself, and O_NONBLOCK keeps the open from
    // hanging on a named pipe, which the regular-file test then turns away.
    core::UniqueFd const file(::open(installer.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!file.valid())
        return cannot_read();
    struct stat info { };
    if (::fstat(file.get(), &info) != 0)
        return cannot_read();
    if (!S_ISREG(info.st_mode))
        return fmt::format("the installer {} is not a regular file", installer.string());
    Mapping mapping { .length = static_cast<std::size_t>(info.st_size) };
    // mmap refuses a length of zero, so an empty file is verified as empty bytes without a
    // mapping.
    if (mapping.length == 0)
        return verify_installer({}, signature, public_key);
    mapping.address = ::mmap(nullptr, mapping.length, PROT_READ, MAP_PRIVATE, file.get(), 0);
    if (mapping.address == MAP_FAILED)
        return cannot_read();
    (void)::madvise(mapping.address, mapping.length, MADV_SEQUENTIAL);
    return verify_installer(std::string_view(static_cast<char const*>(mapping.address), mapping.length), signature,
                            public_key);
}

std::string configured_public_key(UpdaterConfig const& config)
{
    auto const section = json::parse(config.section);
    // A section that does not parse, is no object or has no text under the key ends as an empty
    // key, which verify_installer refuses.
    auto const* value = section && section->is_object() ? section->find("pubkey") : nullptr;
    return value && value->is_string() ? value->as_string() : std::string {};
}

std::optional<std::string> verify_installer(std::string_view installer, std::string_view signature,
                                            std::string_view public_key)
{
    // A negative answer alone is a failure: 1 means the library was already started, so repeated
    // calls are fine.
    if (sodium_init() < 0)
        return "the signature library could not start";
    if (public_key.empty())
        return "no public key is configured for launcher updates";
    if (signature.empty())
        return "the release has no signature";
    auto const key = from_base64(public_key);
    // The size must match exactly, since the verification reads a fixed number of bytes through a
    // bare pointer.
    if (!key || key->size() != crypto_sign_PUBLICKEYBYTES)
        return "the configured public key is not a base64 Ed25519 key";
    auto const signed_by = from_base64(signature);
    if (!signed_by || signed_by->size() != crypto_sign_BYTES)
        return "the release signature is not a base64 Ed25519 signature";
    if (crypto_sign_verify_detached(reinterpret_cast<unsigned char const*>(signed_by->data()),
                                    reinterpret_cast<unsigned char const*>(installer.data()), installer.size(),
                                    reinterpret_cast<unsigned char const*>(key->data()))
        != 0)
        return "the installer does not match the release signature";
    return std::nullopt;
}

CommandResult<bool> update_download(AppState& state, Updates& updates, UpdaterConfig const& config,
                                    EventEmitter& events, args::UpdateDownload const& args)
{
    AvailableRelease release;
    std::stop_source stop;
    {
        std::lock_guard guard(updates.lock);
        // Fired counts as busy too: a cancelled download holds the slot until it has settled.
        if (updates.cancel != CancelSlot::Idle)
            return tl::unexpected(command_error("update_busy", "A launcher update is already downloading"));
        auto const offered = updates.offered.find(args.channel);
        if (offered == updates.offered.end() || offered->second.version != args.version)
            return tl::unexpected(command_error("update_unavailable", "Check for updates again"));
        // Copied, because `offered` may change once the lock is released.
        release = offered->second;
        // Copies of a stop source share one state, so update_cancel's request reaches this
        // transfer. A fresh source per download keeps an earlier stop from carrying over.
        updates.download_stop = stop;
        updates.cancel = CancelSlot::Armed;
        updates.transfer_waiting = true;
    }

    std::optional<std::chrono::steady_clock::time_point> last_sent;
    auto const progress = [&](std::uint64_t received, std::optional<std::uint64_t> total) {
        auto const now = state.clock();
        // With a total of 1000 and reports of 0, 400 and 1000 within 50 ms, the 0 is skipped, 400
        // goes out as the first chunk, and 1000 goes out despite the interval because it completes
        // the total.
        bool const complete = total && received == *total;
        if (received == 0 && !complete) // The answer's head, before any chunk.
            return;
        if (last_sent && now - *last_sent < progress_interval && !complete)
            return;
        last_sent = now;
        events.send(args.progress, UpdateDownloadProgress { received, total });
    };
    auto installer = fetch_installer(state, config, release, stop, progress);
    updates.transfer_waiting = false;
    // Checked before the lock: reading a large installer takes a moment, and a cancel must not wait for it.
    std::optional<std::string> refused;
    if (installer)
        refused = verify_installer_file(installer->path(), release.signature, configured_public_key(config));

    std::lock_guard guard(updates.lock);
    // Read before the reset below, which has to happen on every outcome: a slot left Armed or
    // Fired would make later downloads answer "update_busy".
    bool const fired = updates.cancel == CancelSlot::Fired;
    updates.cancel = CancelSlot::Idle;
    // A cancel wins over both an error and a verified installer, so this test comes before the
    // others.
    if (fired || stop.stop_requested() || (!installer && installer.error().kind() == core::ErrorKind::Cancelled))
        return false;
    if (!installer)
        return tl::unexpected(download_failed(installer.error().message()));
    if (refused)
        return tl::unexpected(download_failed(*refused));
    // Replaces an earlier ready installer, whose folder goes once its last holder lets go. A
    // failed or cancelled download never gets here and leaves the earlier one ready.
    updates.ready = std::make_shared<DownloadedUpdate const>(
        DownloadedUpdate { std::move(release), std::move(*installer), args.channel });
    return true;
}

} // namespace orvane::launcher
