/*
 * Finds where a game or server runs in two steps: first this process's own tables of running
 * things, then the run claims visible across processes. A run started here can hold such a claim
 * too, so the tables have to be asked first, or it would be taken for a run elsewhere.
 */
#include "state/runs_elsewhere.hpp"

#include "state/thing_claims.hpp"

namespace orvane::launcher {

namespace {

bool runs_here(AppState& state, core::ClaimedThing thing, std::string_view id)
{
    auto const listed = [id](auto const& table) { return table.find(id) != table.end(); };
    return thing == core::ClaimedThing::Instance ? state.running_games.with(listed)
                                                 : state.running_servers.with(listed);
}

} // namespace

bool runs_elsewhere(AppState& state, core::ClaimedThing thing, std::string_view id)
{
    if (runs_here(state, thing, id))
        return false;
    auto const runs = look_at_runs(state);
    return runs && runs->running(thing, id);
}

minecraft::Refusal server_runs_elsewhere()
{
    return { "server_runs_elsewhere",
             "this server runs in another process (orvane-cmd or another launcher window), whose console cannot be "
             "reached from here: make the change there, or stop the server first" };
}

minecraft::Refusal instance_runs_elsewhere()
{
    return { "instance_runs_elsewhere",
             "this instance's game runs in another process (orvane-cmd or another launcher window): close the game "
             "before changing this instance" };
}

minecraft::Outcome<void> refuse_write_under_run(AppState& state, core::ClaimedThing thing, std::string_view id,
                                                std::variant<core::CoreError, minecraft::Refusal> here)
{
    // Asked first so that the caller's own answer is the one given for a run here, and the look at
    // the file system is skipped.
    if (runs_here(state, thing, id))
        return tl::unexpected(std::move(here));
    if (runs_elsewhere(state, thing, id))
        return minecraft::refuse(thing == core::ClaimedThing::Instance ? instance_runs_elsewhere()
                                                                       : server_runs_elsewhere());
    return {};
}

} // namespace orvane::launcher
