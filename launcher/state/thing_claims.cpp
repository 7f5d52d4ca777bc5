/*
 * Keeps starts, changes, runs and deletions of one instance or server from colliding, both within
 * this launcher and between processes. The claim functions take a cross-process claim for one
 * purpose, then either wrap it in an object that holds it until destroyed or turn the refusal into
 * a worded error. A deletion takes a mark inside this process first. A run also records its
 * process, which later serves to name the holders and to wait for what remains of the run.
 */
#include "state/thing_claims.hpp"

#include "bridge/outcome_error.hpp"
#include "state/accessors.hpp"

#include <orvane/core/log.hpp>
#include <orvane/core/run_processes.hpp>
#include <orvane/core/run_record.hpp>
#include <orvane/core/warn_on_failure.hpp>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <csignal>
#include <string>
#include <vector>

namespace orvane::launcher {

namespace {

CommandError busy(core::ClaimedThing thing)
{
    if (thing == core::ClaimedThing::Instance)
        return command_error_from_outcome(minecraft::instance_busy());
    return command_error_from_outcome(server_busy());
}

// The holders of the run, "4242 (java)", in the order found; none when no process of this user holds it.
std::vector<std::string> named_run_holders(AppState& state, core::ClaimedThing thing, std::string_view id,
                                           std::optional<core::RunRecord> const& record)
{
    std::vector<std::string> named;
    if (auto const holders = core::run_claim_holders(state.layout, thing, id, record))
        for (auto const& holder : *holders)
            named.push_back(fmt::format("{} ({})", holder.pid, holder.name));
    return named;
}

// Sets run_holders_text() as the detail, and the holders as values the page words it by: "holders" (as the detail
// lists them) and "holderCount".
void name_run_holders(CommandError& error, AppState& state, core::ClaimedThing thing, std::string_view id,
                      std::optional<core::RunRecord> const& record)
{
    auto const named = named_run_holders(state, thing, id, record);
    if (named.empty())
        return;
    auto const listed = fmt::format("{}", fmt::join(named, ", "));
    // Two holders read "held by processes 4242 (java), 4300 (sh)", a single one "held by process
    // 4242 (java)".
    error.detail = fmt::format("held by process{} {}", named.size() == 1 ? "" : "es", listed);
    // Values set earlier are kept, such as the "name" that already_running() stores before
    // claim_run() adds the holders.
    if (!error.values)
        error.values.emplace();
    error.values->insert_or_assign("holders", listed);
    error.values->insert_or_assign("holderCount", std::to_string(named.size()));
}

void name_run_holders(CommandError& error, AppState& state, core::ClaimedThing thing, std::string_view id)
{
    name_run_holders(error, state, thing, id, core::read_run_record(state.layout, thing, id));
}

CommandError running(AppState& state, core::ClaimedThing thing, std::string_view id)
{
    auto error = thing == core::ClaimedThing::Instance ? command_error_from_outcome(minecraft::instance_running())
                                                       : command_error_from_outcome(server_running());
    name_run_holders(error, state, thing, id);
    return error;
}

// Busy; another program's lock on the run lock file is named, for the player to find it.
CommandError busy_naming_holders(AppState& state, core::ClaimedThing thing, std::string_view id,
                                 core::ClaimHolder holder)
{
    auto error = busy(thing);
    if (holder == core::ClaimHolder::OtherProgram)
        name_run_holders(error, state, thing, id);
    return error;
}

minecraft::Refusal deleting(core::ClaimedThing thing)
{
    return { "delete_under_way", fmt::format("this {} is being removed already", core::claimed_thing_name(thing)) };
}

// Words a refused deletion by what holds the claim: another delete, a run, or anything else as
// busy, with the holders named only for another program's lock.
CommandError deletion_refused(AppState& state, core::ClaimedThing thing, std::string_view id,
                              core::ClaimHolder holder)
{
    if (holder == core::ClaimHolder::Delete)
        return delete_under_way(thing, id);
    if (holder == core::ClaimHolder::Run)
        return running(state, thing, id);
    return busy_naming_holders(state, thing, id, holder);
}

// Each kind of thing has its own set of marks, so an instance and a server with the same id do not
// block each other.
minecraft::InstanceClaims& deletions_under_way(AppState& state, core::ClaimedThing thing)
{
    return thing == core::ClaimedThing::Instance ? state.instance_deletions : state.server_deletions;
}

// Whether the thing has a record; a lookup that fails otherwise counts as one, so nothing is removed on a guess.
bool listed(AppState& state, core::ClaimedThing thing, std::string const& id)
{
    // A successful lookup maps to an empty optional, which compares unequal to NotFound and so
    // counts as listed.
    auto const failure = [](auto const& found) { return found ? std::nullopt : std::optional(found.error().kind()); };
    auto const kind = thing == core::ClaimedThing::Instance ? failure(state.db.get_instance(id))
                                                            : failure(state.db.get_server(id));
    return kind != core::ErrorKind::NotFound;
}

} // namespace

CommandError delete_under_way(core::ClaimedThing thing, std::string_view id)
{
    auto error = command_error_from_outcome(deleting(thing));
    error.values = { { "id", std::string(id) } };
    return error;
}

ThingClaim::ThingClaim(AppState& state, core::ClaimedThing thing, std::string_view id, core::ClaimPurpose purpose,
                       core::CrossProcessClaim claim)
    : m_state(&state), m_thing(thing), m_id(id), m_purpose(purpose), m_claim(std::move(claim))
{
}

// The source loses its state pointer, which its destructor tests first; otherwise a moved-from
// claim would go on to look up the thing and deal with its claim files too.
ThingClaim::ThingClaim(ThingClaim&& other) noexcept
    : m_state(std::exchange(other.m_state, nullptr)), m_thing(other.m_thing), m_id(std::move(other.m_id)),
      m_purpose(other.m_purpose), m_claim(std::move(other.m_claim))
{
}

// Cleans up the claim files only when the thing has no record any more, as after a completed
// delete. While it is still listed the files stay, and destroying the member ends the claim.
ThingClaim::~ThingClaim()
{
    if (!m_state || listed(*m_state, m_thing, m_id))
        return;
    if (m_purpose == core::ClaimPurpose::Delete) {
        core::warn_on_failure(m_claim->remove_files(), "orvane::claims", "the claim files were not removed");
        return;
    }
    // This object's own hold has to go first, because the call below is for files that nothing
    // holds.
    m_claim.reset();
    core::warn_on_failure(core::CrossProcessClaim::remove_unheld_files(m_state->layout, m_thing, m_id),
                          "orvane::claims", "the claim files were not removed");
}

HeldRun::HeldRun(AppState& state, core::ClaimedThing thing, std::string_view id, core::CrossProcessClaim claim)
    : m_state(&state), m_thing(thing), m_id(id), m_claim(std::move(claim))
{
}

HeldRun::HeldRun(HeldRun&& other) noexcept
    : m_state(std::exchange(other.m_state, nullptr)), m_thing(other.m_thing), m_id(std::move(other.m_id)),
      m_claim(std::move(other.m_claim)), m_process(std::move(other.m_process))
{
}

HeldRun::~HeldRun()
{
    // m_process is set only once the record was written, so a moved-from run or one without a
    // record has nothing to remove.
    if (!m_state || !m_process)
        return;
    // Members are destroyed after this body, so the record goes while this run's claim still
    // exists.
    core::warn_on_failure(core::remove_run_record(m_state->layout, m_thing, m_id, *m_process), "orvane::claims",
                          "the record of a run that ended was not removed");
}

// Records the run's process together with this launcher's own. A failure is only logged and the
// run goes on, but m_process then stays empty, which turns both wait_for_rest_of_group() and the
// removal of the record into no-ops.
void HeldRun::started(std::uint32_t pid)
{
    auto process = core::describe_process(pid);
    auto launcher = core::describe_own_process();
    if (!process || !launcher) {
        ORVANE_LOG_WARN("orvane::claims", "the run's process was not recorded",
                        { { "error", (!process ? process.error() : launcher.error()).message() } });
        return;
    }
    auto const written = core::write_run_record(m_state->layout, m_thing, m_id, { *process, *launcher });
    if (!written) {
        ORVANE_LOG_WARN("orvane::claims", "the run's process was not recorded", { { "error", written.error().message() } });
        return;
    }
    m_process = std::move(*process);
}

// Blocks until the processes that remain of the run have ended, checking in rounds of `poll`. Once
// `overdue` answers true they are sent SIGKILL, and the wait goes on until they are seen to have
// ended or can no longer be watched.
void HeldRun::wait_for_rest_of_group(std::chrono::milliseconds poll, std::function<bool()> const& overdue) const
{
    if (!m_process)
        return;
    // Nothing more can be learnt of them then: the run is called over as it was before they were looked for.
    auto const unwatched = [](core::CoreError const& error) {
        ORVANE_LOG_WARN("orvane::claims", "the rest of a run could not be watched", { { "error", error.message() } });
    };
    auto rest = core::RunProcesses::pin(*m_process);
    if (!rest)
        return unwatched(rest.error());
    bool killed = false;
    for (;;) {
        auto const ended = rest->ended_within(poll);
        if (!ended)
            return unwatched(ended.error());
        if (*ended)
            return;
        // The flag is set even when the signal fails, so the kill is tried once, `overdue` is not
        // asked again, and a failed kill does not end the wait.
        if (!killed && overdue()) {
            core::warn_on_failure(rest->signal(SIGKILL), "orvane::claims", "the rest of a run was not killed");
            killed = true;
        }
    }
}

std::optional<core::RunClaimView> look_at_runs(AppState& state)
{
    auto view = core::RunClaimView::look(state.layout);
    if (!view) {
        ORVANE_LOG_WARN("orvane::claims", "runs of other processes are not shown",
                        { { "error", view.error().message() } });
        return std::nullopt;
    }
    return std::move(*view);
}

std::optional<std::string> run_holders_text(AppState& state, core::ClaimedThing thing, std::string_view id,
                                            std::optional<core::RunRecord> const& record)
{
    // A temporary error is filled in just for its detail, which keeps this text the same as the
    // one refusals carry.
    CommandError named;
    name_run_holders(named, state, thing, id, record);
    return named.detail;
}

minecraft::Refusal server_running()
{
    return { "server_running", "stop the server before deleting it" };
}

CommandError already_running(AppState& state, core::ClaimedThing thing, std::string_view id)
{
    // The row is read only for its name. If that fails, as when the thing is no longer listed, the
    // caller gets the lookup's error instead of "already_running".
    auto const name = thing == core::ClaimedThing::Instance
        ? state.db.get_instance(id).map([](auto const& row) { return row.name; })
        : state.db.get_server(id).map([](auto const& row) { return row.name; });
    if (!name)
        return command_error_from_core(name.error());
    auto error = command_error_msg("already_running", fmt::format("{} is already running", *name));
    error.values = { { "name", *name } };
    return error;
}

// Takes the mark inside this process first, then the claim across processes, so a second delete in
// this launcher is refused before the shared claim is tried. If the second step fails, the mark is
// given back as `in_process` goes out of scope.
CommandResult<DeletionClaim> claim_deletion(AppState& state, core::ClaimedThing thing, std::string_view id)
{
    auto in_process = deletions_under_way(state, thing).try_claim(id);
    if (!in_process)
        return tl::unexpected(delete_under_way(thing, id));
    // The result has two layers: the macro returns an outer failure at once, while the inner one
    // says which kind of holder refused the claim.
    auto across_processes = ORVANE_TRY_COMMAND(
        core::CrossProcessClaim::try_take(state.layout, thing, id, core::ClaimPurpose::Delete));
    if (!across_processes)
        return tl::unexpected(deletion_refused(state, thing, id, across_processes.error()));
    return DeletionClaim(std::move(*in_process),
                         ThingClaim(state, thing, id, core::ClaimPurpose::Delete, std::move(*across_processes)));
}

CommandResult<ThingClaim> claim_start(AppState& state, core::ClaimedThing thing, std::string_view id)
{
    auto claim = ORVANE_TRY_COMMAND(core::CrossProcessClaim::try_take(state.layout, thing, id, core::ClaimPurpose::Use));
    // The kind of holder is not looked at, so a start gets the plain busy answer whatever stands
    // in its way.
    if (!claim)
        return tl::unexpected(busy(thing));
    return ThingClaim(state, thing, id, core::ClaimPurpose::Use, std::move(*claim));
}

CommandResult<HeldRun> claim_run(AppState& state, core::ClaimedThing thing, std::string_view id)
{
    auto claim = ORVANE_TRY_COMMAND(core::CrossProcessClaim::try_take(state.layout, thing, id, core::ClaimPurpose::Run));
    if (claim)
        return HeldRun(state, thing, id, std::move(*claim));
    // Only another run leads to "already_running"; a delete or some other holder is answered as
    // busy.
    if (claim.error() != core::ClaimHolder::Run)
        return tl::unexpected(busy_naming_holders(state, thing, id, claim.error()));
    auto refusal = already_running(state, thing, id);
    name_run_holders(refusal, state, thing, id);
    return tl::unexpected(std::move(refusal));
}

minecraft::Outcome<ThingClaim> claim_change(AppState& state, core::ClaimedThing thing, std::string_view id)
{
    auto claim = ORVANE_TRY(core::CrossProcessClaim::try_take(state.layout, thing, id, core::ClaimPurpose::Use));
    // Unlike in claim_start(), a refusal is worded as a removal under way, again without looking
    // at the holder.
    if (!claim)
        return minecraft::refuse(deleting(thing));
    return ThingClaim(state, thing, id, core::ClaimPurpose::Use, std::move(*claim));
}

} // namespace orvane::launcher
