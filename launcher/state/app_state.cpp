#include "state/app_state.hpp"

#include "state/deletion_reconcile.hpp"
#include "state/install_task_reconcile.hpp"
#include "state/server_download_reconcile.hpp"
#include "state/system_cache.hpp"

#include <orvane/auth/token_sealing.hpp>
#include <orvane/core/log.hpp>
#include <orvane/core/process_lookup.hpp>
#include <orvane/core/warn_on_failure.hpp>
#include <orvane/db/settings_store.hpp>
#include <orvane/minecraft/instance_store.hpp>
#include <orvane/minecraft/instances.hpp>

#include <fmt/format.h>

#include <cassert>
#include <cstdlib>

namespace orvane::launcher {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kept_activity_rows = 20'000;
constexpr std::uint32_t kept_finished_download_tasks = 200;

Result<std::shared_ptr<auth::TokenVault>> open_saved_accounts(core::DataLayout const& layout, fs::path key_file)
{
    if (key_file.empty()) {
        key_file = ORVANE_TRY(auth::default_sealing_key_path(core::process_environment));
    }
    return ORVANE_TRY(auth::open_file_vault(layout.root / "secrets" / "accounts", key_file));
}

// The file store, or for this run only the memory store: a launcher that cannot keep accounts still starts.
std::shared_ptr<auth::TokenVault> open_token_store(core::DataLayout const& layout, fs::path const& key_file)
{
    auto vault = open_saved_accounts(layout, key_file);
    if (vault)
        return std::move(*vault);
    ORVANE_LOG_WARN("orvane::state",
        fmt::format("saved accounts unavailable, tokens stay in memory: {}", vault.error().message()));
    return std::make_shared<auth::MemoryTokenVault>();
}

// A fresh database knows no instance while their folders may still be on disk: a damaged file was moved aside, or
// the file was emptied or deleted. The folders are listed again, and the activity page tells the player.
void relist_beside_fresh_database(core::DataLayout const& layout, db::Database& database)
{
    if (!database.started_empty())
        return;
    auto const listed = minecraft::relist_instance_folders(layout, database);
    auto const& moved = database.moved_aside();
    if (listed && *listed == 0 && !moved)
        return; // A first start: there was nothing to lose.
    auto detail = listed ? fmt::format("instance folders listed again: {}", *listed)
                         : fmt::format("the instance folders could not be listed again: {}", listed.error().message());
    auto message = moved ? fmt::format("The launcher's database was damaged; it was moved to {} and a new one was "
                                       "started",
                                       moved->string())
                         : std::string("The launcher's database was empty or missing; a new one was started");
    database.log_activity("warn", "database", message, detail);
}

// Held while the state lives. Without it this process cannot tell whether another one uses the folder, so it
// counts as shared: nothing another process may still own is settled.
std::optional<DataFolderLock> take_data_folder_lock(core::DataLayout const& layout, std::chrono::milliseconds wait)
{
    auto lock = DataFolderLock::take(layout.root, wait);
    if (lock)
        return std::move(*lock);
    ORVANE_LOG_WARN("orvane::state", fmt::format("the data folder lock is unavailable: {}", lock.error().message()));
    return std::nullopt;
}

} // namespace

AppState::AppState(core::DataLayout layout_, core::TaskRuntime& runtime_, net::HttpClient http_client_,
    net::ServiceEndpoints endpoints_, std::shared_ptr<auth::TokenVault> token_store_, db::Database db_,
    std::shared_ptr<SystemDetector> detector_, MonotonicClock clock_, auth::PollClock sign_in_clock_)
    : layout(std::move(layout_))
    , runtime(runtime_)
    // From the process's own start, so the start-up figures in the log include the time before the state existed.
    , started_at(clock_() - core::own_process_age().value_or(std::chrono::milliseconds::zero()))
    , http_client(std::move(http_client_))
    , endpoints(std::move(endpoints_))
    , token_store(std::move(token_store_))
    , db(std::move(db_))
    , detector(std::move(detector_))
    , clock(std::move(clock_))
    , sign_in_clock(std::move(sign_in_clock_))
{
}

Result<std::shared_ptr<AppState>> new_app_state(StateOptions options)
{
    assert(options.runtime != nullptr);
    auto const unusable_folders = ORVANE_TRY(core::ensure_data_dirs(options.layout));
    for (auto const& not_made : unusable_folders)
        ORVANE_LOG_WARN("orvane::state", fmt::format("a folder of the data folder is unusable; what needs it fails "
                                                     "until it is mended: {}",
                                                     not_made.message()));
    auto folder_lock = take_data_folder_lock(options.layout, options.folder_lock_wait);
    auto const folder_use = folder_lock ? folder_lock->use_at_start() : FolderUse::Shared;
    auto database = ORVANE_TRY(db::Database::open(options.layout.database_path()));
    relist_beside_fresh_database(options.layout, database);
    auto token_store = open_token_store(options.layout, options.token_key_file);
    auto cache = system_cache_load(options.layout);

    auto settings = ORVANE_TRY(db::load_settings(database));
    (void)core::sanitize_settings(settings); // In memory only: the rows change at the next settings save.

    core::warn_on_failure(database.prune_activity_log(kept_activity_rows), "orvane::state",
                          "the activity log was not trimmed");
    core::warn_on_failure(database.prune_download_tasks(kept_finished_download_tasks), "orvane::state",
                          "finished download tasks were not trimmed");
    reconcile_server_downloads(database);
    reconcile_version_installs(database, folder_use);
    // A deletion another process runs right now holds its record, which the settling passes over.
    reconcile_deletions(options.layout, database);
    // Another process on this data folder may be importing right now; what it has under way is its own.
    if (folder_use == FolderUse::Alone)
        minecraft::remove_unfinished_instance_folders(options.layout.instances_dir());

    auto http_client = ORVANE_TRY(net::build_http_client(std::move(options.http)));
    auto state = std::make_shared<AppState>(std::move(options.layout), *options.runtime, std::move(http_client),
        std::move(options.endpoints), std::move(token_store), std::move(database), std::move(options.detector),
        std::move(options.clock), std::move(options.sign_in_clock));
    state->data_folder_lock = std::move(folder_lock);
    state->games_ended = std::move(options.games_ended);
    state->server_timings = options.server_timings;
    state->installer_timings = options.installer_timings;
    state->settings.replace(std::move(settings));
    if (cache) {
        state->hardware.replace(std::move(cache->hardware));
        state->java.replace(std::move(cache->java));
    }
    return state;
}

} // namespace orvane::launcher
