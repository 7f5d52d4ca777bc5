// The asset phase, made ready while the version phase runs. A reinstall or repair would otherwise read the asset
// index and check thousands of objects only after the client jar and the libraries are checked, mostly on one
// core; a first install would leave the link idle while the version phase's last files end. Here that work
// overlaps them.
#pragma once

#include "operations/install/check_ahead.hpp"
#include "operations/install/download_batch.hpp"
#include "operations/install/transfer_pool.hpp"
#include "state/app_state.hpp"

#include <orvane/core/result.hpp>
#include <orvane/core/runtime.hpp>
#include <orvane/minecraft/asset_index.hpp>
#include <orvane/minecraft/download_plan.hpp>
#include <orvane/minecraft/version.hpp>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane::launcher {

// What the asset phase fetches: the index and its plan, with the check of its objects begun ahead when there is
// one; or, when its transfers started during the version phase, that held-back phase.
struct AssetPhase {
    minecraft::AssetIndex index;
    // Shared with the check ahead; none once the transfers have them.
    std::shared_ptr<std::vector<minecraft::PlannedDownload> const> items;
    std::unique_ptr<CheckAhead> checking;
    std::optional<HeldBackPhase> started;
};

// Started before the version phase. When the installed index already matches the digest the version document
// publishes, the version phase will leave it as it is, so it is read and planned, and the check of its objects
// begun, at once on the blocking pool; the asset phase shows that check and waits for its end.
// Otherwise the version phase fetches the index: `index_watcher` sees it in place, and the objects go to the
// install's transfer pool at once, behind the version phase's own files, their progress held back.
// Failing both, `take` reads the index the version phase left.
class AssetLookAhead {
public:
    AssetLookAhead(AppState& state, TransferPool& pool, std::string version_id, minecraft::AssetIndexRef const& ref,
                   CancelFlag const& cancel);
    AssetLookAhead(AssetLookAhead const&) = delete;
    AssetLookAhead& operator=(AssetLookAhead const&) = delete;
    // Stops the work ahead if it was not taken (the version phase failed) and waits for it.
    ~AssetLookAhead();

    // The version phase's items with the index first when more than one transfer runs at once: the objects are
    // then planned while the version's other files come, ready for the places those free. One at a time, the
    // items keep their order.
    [[nodiscard]] std::vector<minecraft::PlannedDownload>
    index_first(std::vector<minecraft::PlannedDownload> items) const;

    // For the version phase's items: starts the asset transfers once the index is the item in place.
    [[nodiscard]] ItemFetched index_watcher();

    // After the version phase: the work done ahead, or the installed index read and planned now; nullopt when no
    // index is installed. Errors of reading or planning the index. Once. Blocks; a task thread.
    [[nodiscard]] Result<std::optional<AssetPhase>> take();

private:
    void start_transfers();

    AppState& m_state;
    TransferPool& m_pool;
    std::string m_version_id;
    minecraft::AssetIndexRef m_ref;
    CancelFlag m_stop; // Set by the install's cancel, or here when the asset phase is not reached.
    std::optional<core::JobHandle<std::optional<AssetPhase>>> m_ahead;
    std::optional<std::filesystem::path> m_index_file;
    std::mutex m_mutex; // Guards m_started: set on a transfer's thread, taken on the install's.
    std::optional<AssetPhase> m_started;
};

} // namespace orvane::launcher
