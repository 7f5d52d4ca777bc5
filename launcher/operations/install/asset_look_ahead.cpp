#include "operations/install/asset_look_ahead.hpp"

#include <orvane/minecraft/version_documents.hpp>
#include <orvane/minecraft/version_paths.hpp>

#include <algorithm>
#include <memory>

namespace orvane::launcher {

namespace {

std::vector<minecraft::PlannedDownload> plan_objects(AppState& state, minecraft::AssetIndex const& index)
{
    return minecraft::plan_asset_downloads(index, state.layout, state.endpoints.vendor_assets);
}

AssetPhase plan_phase(AppState& state, minecraft::AssetIndex index)
{
    auto items = std::make_shared<std::vector<minecraft::PlannedDownload> const>(plan_objects(state, index));
    return AssetPhase { std::move(index), std::move(items), nullptr, std::nullopt };
}

// A failure to read the index leaves the work to `take`, which reads it again and reports what goes wrong.
std::optional<AssetPhase> prepare_ahead(AppState& state, minecraft::AssetIndexRef const& ref, CancelFlag const& stop)
{
    auto index = minecraft::read_verified_asset_index(state.layout, ref);
    if (!index || !*index)
        return std::nullopt;
    auto phase = plan_phase(state, std::move(**index));
    phase.checking = std::make_unique<CheckAhead>(state, phase.items, stop);
    return phase;
}

} // namespace

AssetLookAhead::AssetLookAhead(AppState& state, TransferPool& pool, std::string version_id,
                               minecraft::AssetIndexRef const& ref, CancelFlag const& cancel)
    : m_state(state)
    , m_pool(pool)
    , m_version_id(std::move(version_id))
    , m_ref(ref)
    , m_stop(std::make_shared<StopRequest>(cancel->token()))
{
    // Without a published digest the installed index cannot be trusted before the version phase has checked it.
    if (m_ref.sha1)
        m_ahead = m_state.runtime.spawn_blocking(
            [&state, ref = m_ref, stop = m_stop] { return prepare_ahead(state, ref, stop); });
    if (auto file = minecraft::asset_index_path(m_state.layout, m_ref.id))
        m_index_file = std::move(*file);
}

AssetLookAhead::~AssetLookAhead()
{
    m_stop->request();
    if (m_ahead)
        (void)m_ahead->wait();
}

std::vector<minecraft::PlannedDownload>
AssetLookAhead::index_first(std::vector<minecraft::PlannedDownload> items) const
{
    if (!m_index_file || m_pool.concurrency() <= 1)
        return items;
    std::stable_partition(items.begin(), items.end(),
                          [&](auto const& planned) { return planned.item.dest == *m_index_file; });
    return items;
}

ItemFetched AssetLookAhead::index_watcher()
{
    if (!m_index_file)
        return {};
    return [this](minecraft::PlannedDownload const& planned) {
        if (planned.item.dest == *m_index_file)
            start_transfers();
    };
}

// On the transfer's thread that put the index in place, so the version phase counts it done only after. The
// transfers wait for all of this, and the objects' folders are left to them: each folder is made by the first
// transfer that finds it missing, rather than all of them, one after the other, before any transfer starts.
void AssetLookAhead::start_transfers()
{
    auto index = minecraft::read_installed_asset_index(m_state.layout, m_ref);
    if (!index || !*index)
        return;
    auto started = start_held_back_phase(m_pool, m_version_id, "assets", plan_objects(m_state, **index));
    std::lock_guard const lock(m_mutex);
    m_started = AssetPhase { std::move(**index), nullptr, nullptr, std::move(started) };
}

Result<std::optional<AssetPhase>> AssetLookAhead::take()
{
    {
        std::lock_guard const lock(m_mutex);
        if (m_started)
            return std::exchange(m_started, std::nullopt);
    }
    if (m_ahead) {
        auto ahead = m_ahead->wait();
        m_ahead.reset();
        if (ahead && *ahead)
            return std::move(*ahead);
    }
    auto index = ORVANE_TRY(minecraft::read_installed_asset_index(m_state.layout, m_ref));
    if (!index)
        return std::optional<AssetPhase> {};
    return plan_phase(m_state, std::move(*index));
}

} // namespace orvane::launcher
