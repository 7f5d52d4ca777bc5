#include "install/asset_look_ahead.hpp"

#include <orvane/minecraft/version_documents.hpp>

#include <memory>

namespace orvane::launcher {

namespace {

AssetPhase plan_phase(AppState& state, minecraft::AssetIndex index)
{
    auto items = minecraft::plan_asset_downloads(index, state.layout, state.endpoints.vendor_assets);
    return AssetPhase { std::move(index), std::move(items), std::nullopt };
}

// Any failure here leaves the work to `take`, which reads the index again and reports what goes wrong.
std::optional<AssetPhase> prepare_ahead(AppState& state, minecraft::AssetIndexRef const& ref, CancelFlag const& stop)
{
    auto index = minecraft::read_verified_asset_index(state.layout, ref);
    if (!index || !*index)
        return std::nullopt;
    auto phase = plan_phase(state, std::move(**index));
    auto checked = check_items_in_place(state, phase.items, stop);
    if (!checked)
        return std::nullopt;
    phase.checked = std::move(*checked);
    return phase;
}

} // namespace

AssetLookAhead::AssetLookAhead(AppState& state, minecraft::AssetIndexRef const& ref, CancelFlag const& cancel)
    : m_state(state)
    , m_ref(ref)
    , m_stop(std::make_shared<StopRequest>(cancel->token()))
{
    // Without a published digest the installed index cannot be trusted before the version phase has checked it.
    if (m_ref.sha1)
        m_ahead = m_state.runtime.spawn_blocking(
            [&state, ref = m_ref, stop = m_stop] { return prepare_ahead(state, ref, stop); });
}

AssetLookAhead::~AssetLookAhead()
{
    m_stop->request();
    if (m_ahead)
        (void)m_ahead->wait();
}

Result<std::optional<AssetPhase>> AssetLookAhead::take()
{
    if (m_ahead) {
        m_stop->request();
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
