/*
 * Shows and edits a server's whitelist and operator list. Adding and removing each have one shared
 * body that takes the change claim, checks the name and loads the record. It then sends a console
 * command to a server running here, refuses one that another process runs, or rewrites the list
 * file of a stopped one. Successful edits end in players_view, so the answer is read back from
 * disk and not computed from the request.
 */
#include "commands/servers/server_commands.hpp"

#include "bridge/outcome_error.hpp"
#include "state/runs_elsewhere.hpp"
#include "state/thing_claims.hpp"

#include <orvane/core/utf8.hpp>
#include <orvane/servers/player_lists.hpp>
#include <orvane/servers/player_lookup.hpp>
#include <orvane/servers/server_properties.hpp>

#include <fmt/format.h>

#include <thread>

namespace orvane::launcher {

namespace {

enum class PlayerList : std::uint8_t { Whitelist, Ops };

// A server counts as running whether its process is here or elsewhere. If either list cannot be
// read the whole view fails, so an unreadable list is not shown as an empty one.
CommandResult<Players> players_view(AppState& state, db::ServerRow const& row)
{
    Players players;
    players.running
        = running_server(state, row.id) != nullptr || runs_elsewhere(state, core::ClaimedThing::Server, row.id);
    players.online_mode = servers::server_online_mode(row.dir);
    auto whitelist = ORVANE_TRY_COMMAND(servers::read_whitelist(row.dir));
    auto ops = ORVANE_TRY_COMMAND(servers::read_ops(row.dir));
    for (auto& entry : whitelist)
        players.whitelist.push_back({ std::move(entry.uuid), std::move(entry.name), std::nullopt });
    // Only operators carry a level; whitelist entries leave that slot empty.
    for (auto& entry : ops)
        players.ops.push_back({ std::move(entry.uuid), std::move(entry.name), entry.level });
    return players;
}

// The record, once the name has passed the name rule (checked before anything is read).
CommandResult<db::ServerRow> checked_record(AppState& state, std::string_view id, std::string_view name)
{
    ORVANE_TRY_COMMAND(servers::validate_player_name(name));
    return ORVANE_TRY_COMMAND(state.db.get_server(id));
}

// A running server keeps its own lists: it gets the console command, and the lists are read once it has had a
// moment to write them.
CommandResult<Players> send_to_running(AppState& state, db::ServerRow const& row, std::string const& command)
{
    // This takes the operation lock and looks the process up again, so a server that stopped since
    // the caller's check gives an error and not a file edit.
    ORVANE_TRY_COMMAND(send_server_command(state, row.id, command));
    // The server's reply is not read, so a name it rejects shows only as an unchanged list.
    std::this_thread::sleep_for(state.server_timings.console_settle);
    return players_view(state, row);
}

// A server another process runs keeps its lists in memory and writes them over the files: an edit of the files would
// be lost, and its console is out of reach.
minecraft::Outcome<void> refuse_if_running_elsewhere(AppState& state, db::ServerRow const& row)
{
    if (runs_elsewhere(state, core::ClaimedThing::Server, row.id))
        return minecraft::refuse(server_runs_elsewhere());
    return {};
}

CommandResult<Players> add_player(AppState& state, std::string_view id, std::string_view name, PlayerList list)
{
    auto const claim = ORVANE_TRY_COMMAND(claim_change(state, core::ClaimedThing::Server, id));
    auto const row = checked_record(state, id, name);
    if (!row)
        return tl::unexpected(row.error());
    // The console line needs the bare name: " Alex " becomes "whitelist add Alex" or "op Alex".
    auto const trimmed = std::string(core::trim_unicode_whitespace(name));
    if (running_server(state, row->id))
        return send_to_running(state, *row, (list == PlayerList::Whitelist ? "whitelist add " : "op ") + trimmed);
    // Must come before the file edits below, which are meant for a stopped server only.
    ORVANE_TRY_COMMAND(refuse_if_running_elsewhere(state, *row));
    // The lookup yields the account's UUID, which an offline-mode server would not match to the
    // joining player. A running offline-mode server has already been handled above through its
    // console.
    if (!servers::server_online_mode(row->dir))
        return tl::unexpected(command_error(
            "offline_mode", "this server runs in offline mode, where the UUID comes from the name; start it and add "
                            "the player from the console (`whitelist add <name>`)"));
    // Done before the list is read, so the slow network call does not sit between reading the file
    // and writing it back. The entry gets the name and UUID from the lookup, not the name as
    // typed.
    auto player = ORVANE_TRY_COMMAND(servers::resolve_player(state.http_client, state.endpoints.name_lookup, name));
    Status written;
    if (list == PlayerList::Whitelist) {
        auto entries = ORVANE_TRY_COMMAND(servers::read_whitelist(row->dir));
        servers::upsert_whitelist_entry(entries, { player.uuid, player.name });
        written = servers::write_whitelist(row->dir, entries);
    } else {
        auto entries = ORVANE_TRY_COMMAND(servers::read_ops(row->dir));
        // Minecraft's operator levels end at 4, so a player added here gets the highest one.
        servers::upsert_ops_entry(entries, { player.uuid, player.name, 4, false });
        written = servers::write_ops(row->dir, entries);
    }
    ORVANE_TRY_COMMAND(written);
    return players_view(state, *row);
}

// Removal matches the name against the list itself, so unlike add_player it needs no lookup and
// also works for a stopped offline-mode server.
CommandResult<Players> remove_player(AppState& state, std::string_view id, std::string_view name, PlayerList list)
{
    auto const claim = ORVANE_TRY_COMMAND(claim_change(state, core::ClaimedThing::Server, id));
    auto const row = checked_record(state, id, name);
    if (!row)
        return tl::unexpected(row.error());
    auto const trimmed = std::string(core::trim_unicode_whitespace(name));
    if (running_server(state, row->id))
        return send_to_running(state, *row, (list == PlayerList::Whitelist ? "whitelist remove " : "deop ") + trimmed);
    ORVANE_TRY_COMMAND(refuse_if_running_elsewhere(state, *row));
    // The sizes tell whether anyone was removed. With three entries and a match, 3 becomes 2 and
    // the file is written; without a match both stay 3, the file is left untouched and the answer
    // is "player_not_found".
    std::size_t before = 0;
    std::size_t after = 0;
    Status written;
    if (list == PlayerList::Whitelist) {
        auto entries = ORVANE_TRY_COMMAND(servers::read_whitelist(row->dir));
        before = entries.size();
        servers::remove_whitelisted_by_name(entries, name);
        after = entries.size();
        if (after != before)
            written = servers::write_whitelist(row->dir, entries);
    } else {
        auto entries = ORVANE_TRY_COMMAND(servers::read_ops(row->dir));
        before = entries.size();
        servers::remove_op_by_name(entries, name);
        after = entries.size();
        if (after != before)
            written = servers::write_ops(row->dir, entries);
    }
    if (after == before)
        return tl::unexpected(command_error_msg("player_not_found", list == PlayerList::Whitelist
                                                    ? fmt::format("{} is not whitelisted", name)
                                                    : fmt::format("{} is not an operator", name)));
    ORVANE_TRY_COMMAND(written);
    return players_view(state, *row);
}

} // namespace

// Takes neither the claim nor the operation lock, since it only reads, so it also answers while
// another operation holds the server.
CommandResult<Players> server_players(AppState& state, args::ServerPlayers const& args)
{
    auto const row = ORVANE_TRY_COMMAND(state.db.get_server(args.id));
    return players_view(state, row);
}

// This command and the three below only choose the list and the direction; the rules are in
// add_player and remove_player.
CommandResult<Players> server_whitelist_add(AppState& state, args::ServerWhitelistAdd const& args)
{
    return add_player(state, args.id, args.name, PlayerList::Whitelist);
}

CommandResult<Players> server_whitelist_remove(AppState& state, args::ServerWhitelistRemove const& args)
{
    return remove_player(state, args.id, args.name, PlayerList::Whitelist);
}

CommandResult<Players> server_op_add(AppState& state, args::ServerOpAdd const& args)
{
    return add_player(state, args.id, args.name, PlayerList::Ops);
}

CommandResult<Players> server_op_remove(AppState& state, args::ServerOpRemove const& args)
{
    return remove_player(state, args.id, args.name, PlayerList::Ops);
}

} // namespace orvane::launcher
