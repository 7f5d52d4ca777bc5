// The asset phase, made ready while the version phase runs. A reinstall or repair would otherwise read the asset
// index and check thousands of objects only after the client jar and the libraries are checked, mostly on one
// core; here that work overlaps them.
#pragma once

#include "install/download_batch.hpp"
#include "state/app_state.hpp"

#include <orvane/core/result.hpp>
#include <orvane/core/runtime.hpp>
#include <orvane/minecraft/asset_index.hpp>
#include <orvane/minecraft/download_plan.hpp>
#include <orvane/minecraft/version.hpp>

#include <optional>
#include <vector>

namespace orvane::launcher {

// What the asset phase fetches: the index, its plan, and what is known to be in place already.
struct AssetPhase {
    minecraft::AssetIndex index;
    std::vector<minecraft::PlannedDownload> items;
    std::optional<CheckedItems> checked;
};

// Started before the version phase. When the installed index already matches the digest the version document
// publishes, the version phase will leave it as it is, so it is read and planned, and its objects checked, at
// once on the blocking pool. Otherwise nothing is done ahead and `take` reads the index the version phase left.
// The checks ahead report no progress, so they stop when the asset phase begins: it checks what they had not
// reached, and shows it.
class AssetLookAhead {
public:
    AssetLookAhead(AppState& state, minecraft::AssetIndexRef const& ref, CancelFlag const& cancel);
    AssetLookAhead(AssetLookAhead const&) = delete;
    AssetLookAhead& operator=(AssetLookAhead const&) = delete;
    // Stops the work ahead if it still runs (the version phase failed) and waits for it.
    ~AssetLookAhead();

    // After the version phase: the work done ahead, or the installed index read and planned now; nullopt when no
    // index is installed. Errors of reading or planning the index. Once. Blocks; a task thread.
    [[nodiscard]] Result<std::optional<AssetPhase>> take();

private:
    AppState& m_state;
    minecraft::AssetIndexRef m_ref;
    CancelFlag m_stop; // Set by the install's cancel, or here when the asset phase begins or is not reached.
    std::optional<core::JobHandle<std::optional<AssetPhase>>> m_ahead;
};

} // namespace orvane::launcher
