// An instance's or a server's claims, kept by whatever process asks (this launcher, orvane-cmd, a second launcher on
// the data folder): one delete of it at a time, and none while it starts, runs or changes; no start, run or change
// of it while it is deleted. Threads of this process are kept apart by the state's own claims besides, other
// processes by the data folder's (core::CrossProcessClaim).
#pragma once

#include "bridge/dispatcher.hpp"
#include "state/app_state.hpp"

#include <orvane/core/cross_process_claim.hpp>
#include <orvane/minecraft/instance_claims.hpp>
#include <orvane/minecraft/refusal.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvane::launcher {

// A thing's claim across processes that takes the thing's claim files with it when it goes while the thing has no
// record: after its delete (removed under the delete's own claim), or when its id named nothing (removed when no
// other process holds them). A failed removal is logged and leaves files that claim nothing.
class ThingClaim {
public:
    ThingClaim(AppState& state, core::ClaimedThing thing, std::string_view id, core::ClaimPurpose purpose,
               core::CrossProcessClaim claim);
    ThingClaim(ThingClaim&& other) noexcept;
    ThingClaim& operator=(ThingClaim&&) = delete;
    ~ThingClaim();

private:
    AppState* m_state; // Empty once moved from.
    core::ClaimedThing m_thing;
    std::string m_id;
    core::ClaimPurpose m_purpose;
    std::optional<core::CrossProcessClaim> m_claim;
};

// Held by a delete from before it reads the row until it has answered: a move across disks unlists the row
// part-way, and a second delete meanwhile would find the folder set aside and only unlist it.
class DeletionClaim {
public:
    DeletionClaim(minecraft::InstanceClaims::Claim in_process, ThingClaim across_processes)
        : m_in_process(std::move(in_process)), m_across_processes(std::move(across_processes))
    {
    }

private:
    minecraft::InstanceClaims::Claim m_in_process;
    ThingClaim m_across_processes; // Goes first, while this process's own claim still keeps its threads out.
};

// "server_running": what a delete of a running server meets, by a code the page words in the player's language.
[[nodiscard]] minecraft::Refusal server_running();

// Which runs the processes on the data folder hold now (this one's included), for the lists; nothing (logged) when
// the kernel's table of locks cannot be read. Blocks on the file system.
[[nodiscard]] std::optional<core::RunClaimView> look_at_runs(AppState& state);

// "held by process 4242 (java)" (or "processes", listed), naming what holds the run of `thing` `id` for the player
// to find, by its run `record` as the caller read it; nothing when no process of this user does. A refusal that
// carries it as its detail carries the holders as values too ("holders" "4242 (java)", "holderCount" "1"), for the
// page to word it. Blocks on the file system.
[[nodiscard]] std::optional<std::string> run_holders_text(AppState& state, core::ClaimedThing thing,
                                                          std::string_view id,
                                                          std::optional<core::RunRecord> const& record);

// "already_running" "{name} is already running" with the name as its value, for a second launch or start of a thing
// that runs, in this process or another. The record's lookup failure when there is none.
[[nodiscard]] CommandError already_running(AppState& state, core::ClaimedThing thing, std::string_view id);

// "delete_under_way" "this {instance|server} is being removed already", with the id as its value: what meets a
// delete, a stop or a change of a thing a delete holds, in this process or another.
[[nodiscard]] CommandError delete_under_way(core::ClaimedThing thing, std::string_view id);

// "delete_under_way" while another delete of it runs in this or another process (with the id as its value);
// while its game or server runs in any process, "instance_running" or "server_running" with the processes holding
// its run named in the detail ("held by process 4242 (java)": also a helper a game left behind); while a change or
// a start of it is under way in another process, or another program holds a record lock on its run lock file (named
// in the detail as its holders are), "instance_busy" or "server_busy". A claim file that cannot be
// opened fails naming it. Never waits; blocks on the file system.
[[nodiscard]] CommandResult<DeletionClaim> claim_deletion(AppState& state, core::ClaimedThing thing,
                                                          std::string_view id);

// A run's claim as the launcher that started the run keeps it, with the record of the process the run started: from
// just before that process starts until the exit watch has seen it end. The process shares the claim through the
// descriptor it inherits, which carries it past this launcher's end; this launcher's own copy keeps it while it
// watches, even when the process closes what it inherited. Its end removes the record, then lets go of the claim.
class HeldRun {
public:
    HeldRun(AppState& state, core::ClaimedThing thing, std::string_view id, core::CrossProcessClaim claim);
    HeldRun(HeldRun&& other) noexcept;
    HeldRun& operator=(HeldRun&&) = delete;
    ~HeldRun();

    // The descriptor to give the run's process (core::ProcessSpec::inherited_descriptors).
    [[nodiscard]] int descriptor() const { return m_claim->run_lock_descriptor(); }

    // Records process `pid`, just started with the descriptor, as the run's. A record that cannot be written is
    // logged: the claim holds the run all the same. Blocks on the file system.
    void started(std::uint32_t pid);

    // Once the recorded process has ended: waits while any process still in its group runs (what a wrapper that did
    // not exec started), so the run is not called over while they hold it. Asks `overdue` every `poll` whether they
    // are to be killed, and then kills them. Returns at once when no process was recorded. Blocks.
    void wait_for_rest_of_group(std::chrono::milliseconds poll, std::function<bool()> const& overdue) const;

private:
    AppState* m_state; // Empty once moved from.
    core::ClaimedThing m_thing;
    std::string m_id;
    std::optional<core::CrossProcessClaim> m_claim;
    std::optional<core::StartedProcess> m_process;
};

// Held by a launch or a server start while it begins, so that no delete moves the folder from under it. While a
// delete of it runs in any process, what a change of it running here gives: "instance_busy" or "server_busy".
// Never waits; blocks on the file system.
[[nodiscard]] CommandResult<ThingClaim> claim_start(AppState& state, core::ClaimedThing thing, std::string_view id);

// Held for a game's or a server's whole run (see HeldRun), taken under claim_start's claim just before its process
// starts, so that a second run and a delete in any process answer that it runs, and still do while it runs on after
// this process has ended. Refused as claim_start is while a delete runs, and by already_running(), with the holders
// named as a delete's refusal names them, while it runs; as claim_deletion is while another program holds a record
// lock on its run lock file.
[[nodiscard]] CommandResult<HeldRun> claim_run(AppState& state, core::ClaimedThing thing, std::string_view id);

// Held by every change of a thing's folder or record for its whole span, before the change's own claim here.
// Refusal "delete_under_way" "this {instance|server} is being removed already" while a delete of it runs in any
// process. Never waits; blocks on the file system.
[[nodiscard]] minecraft::Outcome<ThingClaim> claim_change(AppState& state, core::ClaimedThing thing,
                                                          std::string_view id);

} // namespace orvane::launcher
