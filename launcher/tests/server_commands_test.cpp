// The dedicated-server commands through a real dispatcher: records and folders, properties, the EULA and the
// player lists against a loopback fake of the vendor's profile service. The process and console tests are in
// server_process_commands_test.cpp.
#include "backup_move_kill.hpp"
#include "command_calls.hpp"
#include "event_log.hpp"
#include "other_disk.hpp"
#include "state_fixture.hpp"

#include "commands/servers/server_commands.hpp"
#include "state/accessors.hpp"
#include "state/deletion_reconcile.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/json_codec.hpp>
#include <orvane/servers/server_properties.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

using namespace orvane;
using namespace orvane::launcher;
namespace fs = std::filesystem;

namespace {

// Drives the server commands through real state and checks what each leaves behind: the reply, the
// database rows, the activity log and the files on disk. SetUp starts the fake, builds the state
// on options routed to it, then registers the commands, and the tests send JSON arguments through
// resolved or rejected, which run on the dispatcher. Several deletion tests call server_delete
// directly instead, because they need the calling thread or a hook in the middle of the move. This
// helper gives "<missing>" for a file that cannot be read, so a text comparison fails with a
// readable value.
std::string file_text(fs::path const& file) { return core::read_file_bytes(file).value_or("<missing>"); }

// Joins the temporary state of one base to the call helpers of the other. The override below hands
// those helpers this fixture's dispatcher, so every resolved or rejected call reaches the commands
// that SetUp registered.
class ServerCommands : public launcher::testing::StateFixture, public launcher::testing::CommandCalls {
    CommandDispatcher& command_dispatcher() override { return dispatcher; }

protected:
    void SetUp() override
    {
        // The fake has to be running before the options are routed to it, and the options must be
        // complete before build takes them over. It speaks TLS under the profile service's host
        // name, so lookups addressed to that host can be answered locally.
        auto server = fakes::FakeServer::start({ fakes::Transport::Tls, { "api.mojang.com" } });
        ASSERT_TRUE(server) << server.error().message();
        fake = std::move(*server);
        auto options = this->options();
        // The state and the dispatcher work on the same runtime.
        options.runtime = &runtime;
        launcher::testing::route_to(options, *fake);
        state = build(std::move(options));
        ASSERT_TRUE(state);
        register_server_commands(dispatcher, state);
    }

    // The extra text is pasted raw before the closing brace, so it must start with a comma, as in
    // `, "port": 25570`. Without a port the server takes 25565, so a test that keeps two servers
    // alive must give one of them another port.
    Server create(std::string const& name, std::string const& extra = "")
    {
        return resolved<Server>("server_create",
                                fmt::format(R"({{"name": {}, "mcVersion": "1.20.4", "software": "vanilla"{}}})",
                                            json::to_json(name), extra));
    }

    // Builds the argument object for commands that name a server by id. As in create, extra fields
    // must bring their own leading comma.
    std::string id_arguments(std::string const& id, std::string const& extra = "") const
    {
        return fmt::format(R"({{"id": {}{}}})", json::to_json(id), extra);
    }

    fs::path dir_of(std::string const& id) const { return layout().servers_dir() / id; }

    // Joins level and message with a space, giving for example "info updated server.properties for
    // Props". It reads at most 100 entries, and a failed database read gives an empty list, which
    // makes a has_activity expectation fail.
    std::vector<std::string> activity_messages()
    {
        std::vector<std::string> messages;
        for (auto const& entry : state->db.recent_activity(100).value_or(std::vector<db::ActivityEntry> {}))
            messages.push_back(entry.level + " " + entry.message);
        return messages;
    }

    // Compares the whole entry, level included; a part of a message does not match.
    bool has_activity(std::string const& text)
    {
        auto const messages = activity_messages();
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    }

    std::unique_ptr<fakes::FakeServer> fake;
    launcher::testing::EventLog sink;
    EventEmitter events { sink };
    CommandDispatcher dispatcher { runtime, events };
    std::shared_ptr<AppState> state;
    // Members are destroyed in reverse order of declaration, so the runtime goes first, while the
    // state, dispatcher, emitter and sink still exist. Moving it up would change that.
    core::TaskRuntime runtime { core::RuntimeOptions { .worker_threads = 2 } };
};

} // namespace

TEST_F(ServerCommands, CreationRules)
{
    // The default is put below 2048 so that the 2048 MB of the first server can only come from the
    // floor and not from the setting.
    auto settings = current_settings(*state);
    settings.default_memory_mb = 1024;
    state->settings.replace(settings);

    // The padded name and the upper-case software check normalisation: " Friends " is stored as
    // "Friends" and "PAPER" as "paper". The port is left out to get 25565, which the port_in_use
    // case below relies on.
    auto const paper = resolved<Server>("server_create", R"({"name": " Friends ", "mcVersion": "1.20.4", "software": "PAPER"})");
    EXPECT_EQ(paper.software, "paper");
    EXPECT_EQ(paper.name, "Friends");
    EXPECT_EQ(paper.memory_mb, 2048U) << "an absent memory never gives less than 2048";
    EXPECT_EQ(paper.port, 25565);
    EXPECT_EQ(paper.state, "stopped");
    EXPECT_FALSE(paper.running);
    EXPECT_FALSE(paper.installed);
    EXPECT_FALSE(paper.eula_accepted);
    EXPECT_EQ(paper.build, std::nullopt);
    EXPECT_TRUE(has_activity("info created Paper server Friends on port 25565"));
    EXPECT_TRUE(fs::is_regular_file(dir_of(paper.id) / "server.properties"));
    // Creation writes server.properties but no eula.txt, so a new server counts as not accepted.
    EXPECT_FALSE(fs::exists(dir_of(paper.id) / "eula.txt"));

    // The 2048 floor applies to an absent memory. An explicit 1024 is the lowest accepted value
    // and is kept as given.
    EXPECT_EQ(create("Exact", R"(, "memoryMb": 1024, "port": 25570)").memory_mb, 1024U);

    // An empty message means that only the code is compared.
    struct Case {
        std::string arguments;
        std::string code;
        std::string message;
    };
    // Rows that test another rule mostly bring an unused port (1, 2, 3), so that a port conflict
    // cannot hide the rule. The first row leaves it out on purpose or not, but with 25565 taken
    // its invalid_software answer shows that the software is judged before the port conflict. 1023
    // is one below the minimum.
    for (auto const& c : std::vector<Case> {
             { R"({"name": "X", "mcVersion": "1.20.4", "software": "bukkit"})", "invalid_software",
               "unknown server software: bukkit" },
             { R"({"name": "Again", "mcVersion": "1.20.4", "software": "vanilla"})", "port_in_use",
               "another server already uses port 25565" },
             { R"({"name": "Zero", "mcVersion": "1.20.4", "software": "vanilla", "port": 0})", "invalid_input",
               "invalid input: the port cannot be 0" },
             { R"({"name": "Small", "mcVersion": "1.20.4", "software": "vanilla", "port": 1, "memoryMb": 1023})",
               "invalid_input", "invalid input: a server needs at least 1024 MB" },
             { R"({"name": "   ", "mcVersion": "1.20.4", "software": "vanilla", "port": 2})", "invalid_input", "" },
             { R"({"name": "Escape", "mcVersion": "../../x", "software": "vanilla", "port": 3})", "invalid_input",
               "invalid input: invalid Minecraft version" },
         }) {
        SCOPED_TRACE(c.arguments);
        auto const error = rejected("server_create", c.arguments);
        EXPECT_EQ(error.code, c.code);
        if (!c.message.empty()) {
            EXPECT_EQ(error.message, c.message);
        }
    }
    // A name without a letter or digit still has to give a usable folder name, so the id starts
    // with "server-".
    auto const symbols = create("!!!", R"(, "port": 4)");
    EXPECT_TRUE(symbols.id.starts_with("server-")) << symbols.id;
    // Friends, Exact and "!!!" make three: none of the six rejected requests left a record.
    EXPECT_EQ(resolved<std::vector<Server>>("servers_list", "{}").size(), 3U);
}

TEST_F(ServerCommands, DeletionMovesTheFolderAndForgetsARecordWhoseFolderIsGone)
{
    auto const kept = create("Kept");
    fs::create_directories(dir_of(kept.id) / "world");
    ASSERT_TRUE(core::write_file_bytes(dir_of(kept.id) / "world" / "level.dat", "precious"));
    auto const destination = resolved<std::string>("server_delete", id_arguments(kept.id));
    EXPECT_TRUE(fs::path(destination).parent_path() == layout().backups_dir() / "servers") << destination;
    // The backup's folder name ends with a dash and the server's id, so a backup can be matched to
    // its server.
    EXPECT_TRUE(fs::path(destination).filename().string().ends_with("-" + kept.id));
    EXPECT_EQ(file_text(fs::path(destination) / "world" / "level.dat"), "precious");
    EXPECT_FALSE(fs::exists(dir_of(kept.id)));

    // The folder is removed behind the launcher's back. The delete must still drop the record, and
    // it answers with a path at which nothing exists.
    auto const gone = create("Gone", R"(, "port": 25570)");
    fs::remove_all(dir_of(gone.id));
    auto const path = resolved<std::string>("server_delete", id_arguments(gone.id));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(resolved<std::vector<Server>>("servers_list", "{}").empty());
    EXPECT_TRUE(has_activity("info removed Gone (moved to backups)"));
    EXPECT_EQ(rejected("server_delete", id_arguments(gone.id)).code, "not_found");

    // Another operation of the server refuses the delete.
    auto const busy = create("Busy");
    // The operation is held by this variable until the end of the test, so the delete below finds
    // the server taken. Busy can use the default port because the record of Kept is already gone.
    auto const held = begin_server_operation(*state, busy.id);
    ASSERT_TRUE(held);
    EXPECT_EQ(rejected("server_delete", id_arguments(busy.id)).code, "server_busy");
    EXPECT_TRUE(fs::exists(dir_of(busy.id)));
}

// backups/ linked by the player to another disk: a plain rename cannot cross there, and the delete used to fail
// with "Invalid cross-device link", keeping a server the player could not remove.
TEST_F(ServerCommands, DeleteMovesTheServerIntoBackupsOnAnotherDisk)
{
    auto const server = create("Far");
    fs::create_directories(dir_of(server.id) / "world");
    ASSERT_TRUE(core::write_file_bytes(dir_of(server.id) / "world" / "level.dat", "precious"));
    // Only this thread sees the disk, so the command body runs here rather than on the dispatcher's workers.
    auto const disk = orvane::testing::OtherDisk::mount(layout().root.parent_path() / "other-disk", 1 << 20);
    if (!disk)
        GTEST_SKIP() << "no mount namespace of the test's own here";
    // The real folder has to go first, since a link cannot be created where something already
    // exists.
    fs::remove_all(layout().backups_dir());
    fs::create_directory_symlink(disk->path(), layout().backups_dir());

    auto const destination = server_delete(*state, args::ServerDelete { server.id });
    ASSERT_TRUE(destination) << destination.error().message;
    // The answer spells the path through backups/, not through the disk that the link leads to.
    EXPECT_EQ(fs::path(*destination).parent_path(), layout().backups_dir() / "servers");
    EXPECT_EQ(file_text(fs::path(*destination) / "world" / "level.dat"), "precious");
    // Reading the same file through the disk's own path proves that the data crossed over, and
    // that backups/ was not replaced by an ordinary folder.
    EXPECT_EQ(file_text(disk->path() / "servers" / fs::path(*destination).filename() / "world" / "level.dat"),
              "precious");
    EXPECT_FALSE(fs::exists(dir_of(server.id)));
    // The fallback holds one empty row, so a failed database read fails this check instead of
    // passing as an empty list.
    EXPECT_TRUE(state->db.list_servers().value_or(std::vector<db::ServerRow> { {} }).empty());
}

// A server folder the player moved to another disk, a link left in its place: its deletion used to fail with "Is a
// directory" (a link cannot be renamed onto a folder). Wherever backups/ lies, the backup leads to the player's
// files and not one of them is removed.
TEST_F(ServerCommands, DeleteOfALinkedServerFolderKeepsWhatItLeadsTo)
{
    // Only this thread sees the disk, so the command body runs here rather than on the dispatcher's workers.
    auto const disk = orvane::testing::OtherDisk::mount(layout().root.parent_path() / "other-disk", 1 << 20);
    std::uint16_t port = 25580;
    // The same-disk pass comes first because it needs no mount: where the disk is unavailable,
    // only the second pass is skipped.
    for (bool const other_disk : { false, true }) {
        SCOPED_TRACE(other_disk ? "backups on another disk" : "backups on the same disk");
        if (other_disk && !disk)
            GTEST_SKIP() << "no mount namespace of the test's own here";
        if (other_disk) {
            fs::remove_all(layout().backups_dir());
            fs::create_directory_symlink(disk->path(), layout().backups_dir());
        }
        auto const server = create(other_disk ? "Far" : "Near", fmt::format(R"(, "port": {})", port++));
        auto const elsewhere = layout().root.parent_path() / "big-disk" / server.id;
        fs::create_directories(elsewhere.parent_path());
        // The server is created normally, then its folder is moved away and a link takes its old
        // place, as a player would do it by hand. The record still names the old path.
        fs::rename(dir_of(server.id), elsewhere);
        fs::create_directories(elsewhere / "world");
        ASSERT_TRUE(core::write_file_bytes(elsewhere / "world" / "level.dat", "precious"));
        fs::create_directory_symlink(elsewhere, dir_of(server.id));
        // Taken before the delete and compared afterwards, to show that the player's files were
        // neither changed nor removed.
        auto const before = orvane::testing::tree_of(elsewhere);

        auto const destination = server_delete(*state, args::ServerDelete { server.id });
        ASSERT_TRUE(destination) << destination.error().message;
        EXPECT_EQ(fs::path(*destination).parent_path(), layout().backups_dir() / "servers");
        // The backup is itself a link; the files stay where the player put them.
        EXPECT_TRUE(fs::is_symlink(*destination));
        // With an error code, canonical returns an empty path for a broken link instead of
        // throwing, so a dangling backup shows up as a failed comparison.
        std::error_code dangling;
        EXPECT_EQ(fs::canonical(*destination, dangling), fs::canonical(elsewhere));
        // A plain exists follows links and would miss a dangling one left behind; symlink_status
        // looks at the entry itself.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir_of(server.id))));
        EXPECT_EQ(orvane::testing::tree_of(elsewhere), before);
        EXPECT_FALSE(state->db.get_server(server.id));
    }
}

// A second delete while the first still moves the folder used to answer "another operation is in progress for this
// server", or "not found" once the record was gone: it is refused as the delete under way that it is.
TEST_F(ServerCommands, ASecondDeleteWhileTheFirstRunsIsRefusedAsUnderWay)
{
    auto const server = create("Twice");
    // Optional, so that the test can tell a hook that never ran from a second delete that returned
    // a result.
    std::optional<CommandResult<std::string>> second;
    core::BackupMoveSeams seams;
    // The hook runs on the same thread inside the first delete, once the record is gone but before
    // the folder reaches backups. The second delete therefore meets a fixed point of the first
    // without any timing between threads.
    seams.committed = [&] { second = server_delete(*state, args::ServerDelete { server.id }); };

    auto const first = server_delete(*state, args::ServerDelete { server.id }, seams);
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_TRUE(second);
    ASSERT_FALSE(*second);
    EXPECT_EQ(second->error().code, "delete_under_way");
    // Once the first delete has finished, the same request is an ordinary unknown id.
    EXPECT_EQ(server_delete(*state, args::ServerDelete { server.id }).error().code, "not_found");
}

// A rename into backups that fails after the server was unlisted answered "could not be moved" (the page adds
// "Nothing was removed") with the server gone from the list. The answer says it is no longer listed, where its
// files wait, and that the next start moves them, which it does.
TEST_F(ServerCommands, AFailureAfterTheUnlistingSaysWhereTheFilesWait)
{
    auto const server = create("Halfway");
    ASSERT_TRUE(core::write_file_bytes(dir_of(server.id) / "level.dat", "precious"));
    core::BackupMoveSeams seams;
    // The backups folder goes between the unlisting and the rename into it.
    seams.committed = [&] { fs::remove(layout().backups_dir() / "servers"); };

    auto const failed = server_delete(*state, args::ServerDelete { server.id }, seams);
    ASSERT_FALSE(failed);
    auto const& error = failed.error();
    EXPECT_EQ(error.code, "delete_unfinished") << error.message;
    ASSERT_TRUE(error.values);
    // The folder is also given as a separate value, so a caller need not cut it out of the
    // message.
    fs::path const waiting = error.values->at("waitingFolder");
    EXPECT_EQ(waiting.parent_path(), layout().servers_dir());
    // The files wait beside the other servers under a name such as ".<id>.deleting-" plus a
    // suffix. The leading dot and the marker keep it apart from the server's own folder name.
    EXPECT_TRUE(waiting.filename().string().starts_with("." + server.id + ".deleting-")) << waiting;
    EXPECT_EQ(file_text(waiting / "level.dat"), "precious");
    EXPECT_EQ(error.values->at("backupFolder"), (layout().backups_dir() / "servers").string());
    EXPECT_EQ(error.message, "Halfway is no longer listed; its files wait in " + waiting.string()
                                 + " and the next start moves them into " + (layout().backups_dir() / "servers").string());
    EXPECT_FALSE(state->db.get_server(server.id));

    // Called directly in place of a restart. It has to bring back backups/servers, which the hook
    // removed, before it can move the waiting folder there.
    reconcile_deletions(layout(), state->db);
    EXPECT_FALSE(fs::exists(waiting));
    auto const backups = orvane::testing::names_of_moves_under_way(layout().backups_dir() / "servers");
    EXPECT_EQ(backups, std::vector<std::string> {});
    std::vector<fs::path> kept;
    for (auto const& entry : fs::directory_iterator(layout().backups_dir() / "servers"))
        kept.push_back(entry.path());
    // Exactly one entry: the interrupted move was finished once, with no second copy beside it.
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_EQ(file_text(kept[0] / "level.dat"), "precious");
}

TEST_F(ServerCommands, PropertiesCommands)
{
    auto const server = create("Props");
    // Without the file the command still answers with eight entries that fit this server, its name
    // in the motd and its port, and the check below shows that reading does not create the file.
    fs::remove(dir_of(server.id) / "server.properties");
    auto const view = resolved<PropertiesView>("server_properties", id_arguments(server.id));
    ASSERT_EQ(view.entries.size(), 8U);
    EXPECT_EQ(view.entries[0], (PropertyEntry { "motd", "A Orvane Launcher server \u2014 Props" }));
    EXPECT_EQ(view.entries[1], (PropertyEntry { "server-port", "25565" }));
    EXPECT_TRUE(view.issues.empty());
    EXPECT_FALSE(fs::exists(dir_of(server.id) / "server.properties"));

    // A hand-written file with a comment and a single key, to see what a save keeps.
    ASSERT_TRUE(core::write_file_bytes(dir_of(server.id) / "server.properties", "# mine\nserver-port=25565\n"));
    auto const before = file_text(dir_of(server.id) / "server.properties");
    // Blocking issues stop the whole save: the three values come back in order and as typed,
    // "TRUE" included, two issues are reported, and the file keeps its old text.
    auto const blocked = resolved<PropertiesSaveResult>(
        "server_properties_save",
        id_arguments(server.id, R"(, "values": [{"key": " ", "value": "x"}, {"key": "view-distance", "value": "1"},
                                                 {"key": "pvp", "value": "TRUE"}])"));
    EXPECT_FALSE(blocked.saved);
    EXPECT_EQ(blocked.entries, (std::vector<PropertyEntry> { { " ", "x" }, { "view-distance", "1" }, { "pvp", "TRUE" } }));
    ASSERT_EQ(blocked.issues.size(), 2U);
    EXPECT_EQ(file_text(dir_of(server.id) / "server.properties"), before);

    // Exists to occupy port 25570. Taking another server's port is an error of the command, not an
    // entry in the issue list.
    auto const other = create("Other", R"(, "port": 25570)");
    auto const taken = rejected("server_properties_save",
                                id_arguments(server.id, R"(, "values": [{"key": "server-port", "value": "25570"}])"));
    EXPECT_EQ(taken.code, "port_in_use");
    EXPECT_EQ(taken.message, "another server already uses port 25570");

    // An issue does not by itself stop a save: one is reported here and the values are still
    // written.
    auto const saved = resolved<PropertiesSaveResult>(
        "server_properties_save",
        id_arguments(server.id, R"(, "values": [{"key": "server-port", "value": "25571"}, {"key": "motd", "value": ""}])"));
    EXPECT_TRUE(saved.saved);
    ASSERT_EQ(saved.issues.size(), 1U);
    // The comment survives, the port is replaced in its place, and the key that was missing is
    // appended with its empty value.
    EXPECT_EQ(file_text(dir_of(server.id) / "server.properties"), "# mine\nserver-port=25571\nmotd=\n");
    // The port lives in the record as well as in the file, and a save must update both, or later
    // port checks would use the old number.
    EXPECT_EQ(state->db.get_server(server.id)->port, 25571);
    EXPECT_TRUE(has_activity("info updated server.properties for Props"));
    (void)other;
}

TEST_F(ServerCommands, EulaCommands)
{
    auto const server = create("Legal");
    auto const status = resolved<EulaStatus>("server_eula", id_arguments(server.id));
    EXPECT_EQ(status, (EulaStatus { false, "https://aka.ms/MinecraftEULA" }));
    // Asking for the status must not write the file; only an answer does.
    EXPECT_FALSE(fs::exists(dir_of(server.id) / "eula.txt"));

    EXPECT_FALSE(resolved<EulaStatus>("server_eula_accept", id_arguments(server.id, R"(, "accepted": false)")).accepted);
    // Declining is recorded as well, as an explicit eula=false and not by leaving the file out.
    EXPECT_TRUE(file_text(dir_of(server.id) / "eula.txt").ends_with("\neula=false\n"));
    EXPECT_TRUE(has_activity("info declined the Minecraft EULA for Legal"));
    EXPECT_TRUE(resolved<EulaStatus>("server_eula_accept", id_arguments(server.id, R"(, "accepted": true)")).accepted);
    EXPECT_TRUE(resolved<EulaStatus>("server_eula", id_arguments(server.id)).accepted);
    EXPECT_TRUE(resolved<std::vector<Server>>("servers_list", "{}").front().eula_accepted);
    EXPECT_EQ(rejected("server_eula", id_arguments("no-such-server")).code, "not_found");
}

TEST_F(ServerCommands, PlayerListsOfAStoppedServer)
{
    // The service returns the id as 32 digits without dashes and the name in its own capitals. The
    // lists must hold the dashed form and that spelling, whatever the player typed.
    fake->script("/users/profiles/minecraft/playerone",
                 { fakes::Reply::ok(R"({"id": "069a79f444e94726a5befca90e38aaf5", "name": "PlayerOne"})") });
    fake->script("/users/profiles/minecraft/ghost", { fakes::Reply::with_status(404) });
    auto const server = create("Lists");
    auto const dir = dir_of(server.id);

    auto const added = resolved<Players>("server_whitelist_add", id_arguments(server.id, R"(, "name": " playerone ")"));
    // The spaces around the name are dropped. A whitelist entry has no level, while the operator
    // entry below gets level 4.
    EXPECT_EQ(added.whitelist,
              (std::vector<PlayerEntry> { { "069a79f4-44e9-4726-a5be-fca90e38aaf5", "PlayerOne", std::nullopt } }));
    EXPECT_TRUE(added.online_mode);
    EXPECT_FALSE(added.running);
    auto const op = resolved<Players>("server_op_add", id_arguments(server.id, R"(, "name": "playerone")"));
    EXPECT_EQ(op.ops, (std::vector<PlayerEntry> { { "069a79f4-44e9-4726-a5be-fca90e38aaf5", "PlayerOne", 4 } }));
    EXPECT_NE(file_text(dir / "ops.json").find("\"bypassesPlayerLimit\": false"), std::string::npos);

    auto const ghost = rejected("server_whitelist_add", id_arguments(server.id, R"(, "name": "ghost")"));
    EXPECT_EQ(ghost.code, "player_not_found");
    EXPECT_EQ(ghost.message, "no Mojang account is named ghost");
    EXPECT_EQ(rejected("server_op_add", id_arguments(server.id, R"(, "name": "a-b")")).message,
              "invalid input: player name may only contain letters, digits and underscore: a-b");

    // Listed twice in mixed case: one removal takes both; the list that is left is written as [].
    ASSERT_TRUE(core::write_file_bytes(dir / "whitelist.json",
        R"([{"uuid": "069a79f4-44e9-4726-a5be-fca90e38aaf5", "name": "PlayerOne"},
            {"uuid": "00000000-0000-0000-0000-000000000002", "name": "PLAYERONE"}])"));
    EXPECT_TRUE(resolved<Players>("server_whitelist_remove", id_arguments(server.id, R"(, "name": "playerOne")"))
                    .whitelist.empty());
    // An emptied list must stay a valid JSON array, not become an empty file.
    EXPECT_EQ(file_text(dir / "whitelist.json"), "[]");
    auto const missing = rejected("server_whitelist_remove", id_arguments(server.id, R"(, "name": "PlayerOne")"));
    EXPECT_EQ(missing.code, "player_not_found");
    EXPECT_EQ(missing.message, "PlayerOne is not whitelisted");
    EXPECT_EQ(rejected("server_op_remove", id_arguments(server.id, R"(, "name": "Nobody")")).message,
              "Nobody is not an operator");

    // Replaces the whole properties file, which turns online mode off. The name used next is one
    // the service knows, so the refusal comes from the mode and not from a failed lookup.
    ASSERT_TRUE(core::write_file_bytes(dir / "server.properties", "online-mode=false\n"));
    auto const offline = rejected("server_whitelist_add", id_arguments(server.id, R"(, "name": "PlayerOne")"));
    EXPECT_EQ(offline.code, "offline_mode");
    EXPECT_EQ(offline.message, "this server runs in offline mode, where the UUID comes from the name; start it and "
                               "add the player from the console (`whitelist add <name>`)");
    // Offline mode blocks the add, but the lists can still be read and report the mode.
    EXPECT_FALSE(resolved<Players>("server_players", id_arguments(server.id)).online_mode);
}
