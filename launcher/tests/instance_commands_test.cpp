// The instance command bodies through the dispatcher on a state a test can reach into: a planted running game,
// and the loader services on a loopback fake behind their real addresses.
#include "commands/instances/instance_commands.hpp"
#include "backup_move_kill.hpp"
#include "command_calls.hpp"
#include "recording_sink.hpp"
#include "other_disk.hpp"
#include "state_fixture.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/minecraft/instances.hpp>
#include <orvane/fakes/fake_server.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace orvane;
using namespace orvane::launcher;
using orvane::fakes::FakeServer;
using minecraft::Loader;
namespace fs = std::filesystem;

namespace {

class InstanceCommands : public launcher::testing::StateFixture, public launcher::testing::CommandCalls {
    CommandDispatcher& command_dispatcher() override { return dispatcher; }

protected:
    // Builds the state with `options` (loader services on a fake when a test asks for them) and registers the bodies.
    void start(StateOptions options)
    {
        state = build(std::move(options));
        ASSERT_TRUE(state);
        register_instance_commands(dispatcher, state);
    }

    void start_with_loader_services()
    {
        auto server = FakeServer::start({ .transport = fakes::Transport::Tls,
                                          .hosts = { "meta.fabricmc.net", "meta.quiltmc.org", "maven.minecraftforge.net",
                                                     "maven.neoforged.net" } });
        ASSERT_TRUE(server) << server.error().message();
        fake = std::move(*server);
        auto options = this->options();
        options.http.connect_to = fake->connect_to();
        options.http.extra_ca_file = fake->ca_file();
        start(std::move(options));
    }

    struct InstanceOnAFullDisk {
        minecraft::CreatedInstance created;
        std::map<std::string, std::string> before; // Its folder's tree before the delete.
        std::unique_ptr<orvane::testing::OtherDisk> disk; // None where the test cannot mount one.
    };

    // A new instance `name` holding 16 files, its instances and backups folders on one small disk with no entry
    // left, the folder `backups_made` (below the disk) made first.
    InstanceOnAFullDisk instance_on_a_disk_with_no_entry_left(std::string const& name, fs::path const& backups_made)
    {
        start(options());
        InstanceOnAFullDisk full;
        full.created = resolved<minecraft::CreatedInstance>(
            "instance_create", fmt::format(R"({{"name":"{}","mcVersion":"1.21.4"}})", name));
        fs::path const dir = full.created.instance.dir;
        fs::create_directories(dir / "config");
        for (int i = 0; i < 16; ++i)
            EXPECT_TRUE(core::write_file_bytes(dir / "config" / fmt::format("{}.txt", i), "c"));
        full.before = orvane::testing::tree_of(dir);
        full.disk = orvane::testing::OtherDisk::mount(layout().root.parent_path() / (name + "-disk"), 8 << 20, 200);
        if (!full.disk)
            return full;
        auto const& disk = full.disk->path();
        fs::copy(layout().instances_dir(), disk / "instances", fs::copy_options::recursive);
        fs::remove_all(layout().instances_dir());
        fs::create_directory_symlink(disk / "instances", layout().instances_dir());
        fs::remove_all(layout().backups_dir());
        fs::create_directories(disk / backups_made);
        fs::create_directory_symlink(disk / "backups", layout().backups_dir());
        for (int i = 0; core::write_file_bytes(disk / fmt::format("filler-{}", i), ""); ++i) { }
        return full;
    }

    // Puts the backups folder on a small disk of its own, `bytes` and `entries` large (0: the disk's own count of
    // entries); none where the test cannot mount one.
    std::unique_ptr<orvane::testing::OtherDisk> backups_on_small_disk(std::string_view name, std::size_t bytes,
                                                                      std::size_t entries = 0)
    {
        auto disk = orvane::testing::OtherDisk::mount(layout().root.parent_path() / name, bytes, entries);
        if (disk) {
            fs::remove_all(layout().backups_dir());
            fs::create_directory_symlink(disk->path(), layout().backups_dir());
        }
        return disk;
    }

    std::unique_ptr<FakeServer> fake;
    launcher::testing::NullSink sink;
    EventEmitter events { sink };
    CommandDispatcher dispatcher { m_runtime, events };
    std::shared_ptr<AppState> state;
};

std::string metadata(std::vector<std::string> const& builds)
{
    std::string document = "<metadata><versioning><versions>";
    for (auto const& build : builds)
        document += "<version>" + build + "</version>";
    return document + "</versions></versioning></metadata>";
}

} // namespace

TEST_F(InstanceCommands, ARunningInstanceIsListedAsRunningAndCannotBeDeleted)
{
    start(options());
    auto const created = resolved<minecraft::CreatedInstance>("instance_create",
                                                              R"({"name":"Survival","mcVersion":"1.21.4"})");
    auto const id = created.instance.id;
    state->running_games.with([&](auto& games) { games[id] = RunningGame { 4242, {} }; });

    auto const listed = resolved<std::vector<minecraft::Instance>>("instances_list", "{}");
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_TRUE(listed[0].running);

    auto const delete_files = fmt::format(R"({{"id":"{}","deleteFiles":true}})", id);
    EXPECT_EQ(rejected("instance_delete", delete_files),
              command_error("instance_running", "close the game before deleting this instance"));
    EXPECT_TRUE(fs::is_regular_file(fs::path(created.instance.dir) / "instance.json"));
    // An update is allowed while the game runs; the game keeps what it started with.
    EXPECT_EQ(resolved<minecraft::Instance>(
                  "instance_update", fmt::format(R"({{"id":"{}","name":"Survival","memoryMb":1024,"jvmArgs":[]}})", id))
                  .memory_mb,
              1024U);

    state->running_games.with([&](auto& games) { games.erase(id); });
    EXPECT_TRUE(resolved<DeletedInstance>("instance_delete", delete_files).backup_path);
    EXPECT_EQ(resolved<std::vector<minecraft::Instance>>("instances_list", "{}").size(), 0U);
}

TEST_F(InstanceCommands, LoaderVersionsListWhatTheServicesPublish)
{
    start_with_loader_services();
    fake->script("/net/minecraftforge/forge/maven-metadata.xml",
                 { fakes::Reply::ok(metadata({ "1.20.1-47.2.0", "1.20.1-47.10.0", "1.19.2-43.3.0" })) });
    fake->script("/v2/versions/loader/1.20.4", { fakes::Reply::ok(R"([{"loader":{"version":"0.16.0","stable":false}},
                                                               {"loader":{"version":"0.15.11","stable":true}}])") });

    EXPECT_EQ(resolved<std::vector<minecraft::LoaderVersionView>>("loader_versions",
                                                                  R"({"loader":"Forge","mcVersion":"1.20.1"})"),
              (std::vector<minecraft::LoaderVersionView> { { Loader::Forge, "47.10.0", true },
                                                           { Loader::Forge, "47.2.0", true } }));
    EXPECT_EQ(call("loader_versions", R"({"loader":"fabric","mcVersion":"1.20.4"})").json,
              R"([{"loader":"fabric","version":"0.16.0","stable":false},)"
              R"({"loader":"fabric","version":"0.15.11","stable":true}])");
    EXPECT_EQ(call("loader_versions", R"({"loader":"vanilla","mcVersion":"1.20.4"})").json, "[]");

    EXPECT_EQ(rejected("loader_versions", R"({"loader":"forge ","mcVersion":"1.20.1"})"),
              command_error("invalid_loader", "unknown loader forge "));
    EXPECT_EQ(rejected("loader_versions", R"({"loader":"neoforge","mcVersion":"1.20.4"})").code, "http_status");
}

TEST_F(InstanceCommands, CreateAsksForTheDefaultLoaderVersionOnlyWhenNoneIsGiven)
{
    start_with_loader_services();
    fake->script("/v2/versions/loader/1.20.4", { fakes::Reply::ok(R"([{"loader":{"version":"0.16.0","stable":false}},
                                                               {"loader":{"version":"0.15.11","stable":true}}])") });
    fake->script("/v3/versions/loader/1.21", { fakes::Reply::ok(R"([{"loader":{"version":"0.26.0-beta.3","stable":true}}])") });

    auto const defaulted = resolved<minecraft::CreatedInstance>(
        "instance_create", R"({"name":"Fabric","mcVersion":"1.20.4","loader":"fabric","loaderVersion":"   "})");
    EXPECT_EQ(defaulted.instance.loader, "fabric");
    EXPECT_EQ(defaulted.instance.loader_version, "0.15.11");
    EXPECT_EQ(fake->request_count("/v2/versions/loader/1.20.4"), 1U);

    auto const given = resolved<minecraft::CreatedInstance>(
        "instance_create", R"({"name":"Given","mcVersion":"1.20.4","loader":"Fabric","loaderVersion":"0.14.0"})");
    EXPECT_EQ(given.instance.loader_version, "0.14.0");
    EXPECT_EQ(fake->request_count("/v2/versions/loader/1.20.4"), 1U);

    EXPECT_EQ(rejected("instance_create", R"({"name":"Quilt","mcVersion":"1.21","loader":"quilt"})"),
              command_error("loader_unavailable", "no Quilt build exists for Minecraft 1.21"));
    EXPECT_EQ(resolved<std::vector<minecraft::Instance>>("instances_list", "{}").size(), 2U);
}

// A delete across disks takes the instance off its list seconds before it ends. A second Remove meanwhile used to
// answer "not found: instance …" while the page still showed the instance.
TEST_F(InstanceCommands, ASecondDeleteWhileTheFirstRunsIsRefusedAsUnderWay)
{
    start(options());
    auto const created = resolved<minecraft::CreatedInstance>("instance_create",
                                                              R"({"name":"Foxtrot","mcVersion":"1.21.4"})");
    args::InstanceDelete const remove { .id = created.instance.id, .delete_files = true };
    std::optional<CommandResult<DeletedInstance>> second;
    core::BackupMoveSeams seams;
    seams.committed = [&] { second = instance_delete(*state, remove); };

    auto const first = instance_delete(*state, remove, seams);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_TRUE(first->backup_path);
    ASSERT_TRUE(second);
    ASSERT_FALSE(*second);
    EXPECT_EQ(second->error().code, "delete_under_way");
    EXPECT_EQ(second->error().values,
              (std::map<std::string, std::string, std::less<>> { { "id", created.instance.id } }));
    // Once the first has answered, the instance is simply gone.
    EXPECT_EQ(instance_delete(*state, remove).error().code, "not_found");
}

// A rename into backups that fails after the instance was unlisted answered "could not be moved" (the page adds
// "Nothing was removed") with the instance gone from the list. The answer says it is no longer listed and where its
// files wait, and the next start moves them.
TEST_F(InstanceCommands, AFailureAfterTheUnlistingSaysWhereTheFilesWait)
{
    start(options());
    auto const created = resolved<minecraft::CreatedInstance>("instance_create",
                                                              R"({"name":"Halfway","mcVersion":"1.21.4"})");
    fs::path const dir = created.instance.dir;
    core::BackupMoveSeams seams;
    // The backups folder goes between the unlisting and the rename into it.
    seams.committed = [&] { fs::remove(layout().backups_dir() / "instances"); };

    auto const failed = instance_delete(*state, { .id = created.instance.id, .delete_files = true }, seams);
    ASSERT_FALSE(failed);
    auto const& error = failed.error();
    EXPECT_EQ(error.code, "delete_unfinished") << error.message;
    ASSERT_TRUE(error.values);
    fs::path const waiting = error.values->at("waitingFolder");
    EXPECT_EQ(waiting.parent_path(), dir.parent_path());
    EXPECT_TRUE(waiting.filename().string().starts_with("." + dir.filename().string() + ".deleting-")) << waiting;
    EXPECT_TRUE(fs::is_regular_file(waiting / "instance.json"));
    EXPECT_EQ(error.values->at("name"), "Halfway");
    EXPECT_TRUE(resolved<std::vector<minecraft::Instance>>("instances_list", "{}").empty());

    minecraft::finish_instance_deletions(layout(), state->db);
    EXPECT_FALSE(fs::exists(waiting));
    std::vector<fs::path> kept;
    for (auto const& entry : fs::directory_iterator(layout().backups_dir() / "instances"))
        kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_TRUE(fs::is_regular_file(kept[0] / "instance.json"));
}

// An instance folder the player moved to another disk, a link left in its place: the delete moves only the link.
// The list and the answer say where the files stay, so the page does not claim they were moved.
TEST_F(InstanceCommands, ALinkedInstanceSaysWhereItsFilesStay)
{
    start(options());
    auto const created = resolved<minecraft::CreatedInstance>("instance_create",
                                                              R"({"name":"Far","mcVersion":"1.21.4"})");
    fs::path const dir = created.instance.dir;
    auto const elsewhere = layout().root.parent_path() / "big-disk" / "far";
    fs::create_directories(elsewhere.parent_path());
    fs::rename(dir, elsewhere);
    fs::create_directory_symlink(fs::relative(elsewhere, dir.parent_path()), dir);

    auto const listed = resolved<std::vector<minecraft::Instance>>("instances_list", "{}");
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_EQ(listed[0].linked_to, elsewhere.string());

    auto const deleted = resolved<DeletedInstance>(
        "instance_delete", fmt::format(R"({{"id":"{}","deleteFiles":true}})", created.instance.id));
    ASSERT_TRUE(deleted.backup_path);
    EXPECT_TRUE(fs::is_symlink(*deleted.backup_path));
    EXPECT_EQ(deleted.linked_to, elsewhere.string());
    EXPECT_TRUE(fs::is_regular_file(elsewhere / "instance.json"));

    // A plain folder says nothing of the kind.
    auto const plain = resolved<minecraft::CreatedInstance>("instance_create",
                                                            R"({"name":"Near","mcVersion":"1.21.4"})");
    EXPECT_EQ(resolved<std::vector<minecraft::Instance>>("instances_list", "{}").at(0).linked_to, std::nullopt);
    auto const moved = resolved<DeletedInstance>(
        "instance_delete", fmt::format(R"({{"id":"{}","deleteFiles":true}})", plain.instance.id));
    EXPECT_TRUE(moved.backup_path);
    EXPECT_EQ(moved.linked_to, std::nullopt);
}

// backups/ on a disk too small for the instance: the answer used to be "i/o error at
// …/backups/instances/.Big-….copying-XXXXXX/…: No space left on device".
TEST_F(InstanceCommands, AFullBackupDiskNamesTheInstanceAndBothSizes)
{
    start(options());
    auto const created = resolved<minecraft::CreatedInstance>("instance_create",
                                                              R"({"name":"Big","mcVersion":"1.21.4"})");
    fs::path const dir = created.instance.dir;
    fs::create_directories(dir / "saves" / "World 2" / "region");
    ASSERT_TRUE(core::write_file_bytes(dir / "saves" / "World 2" / "region" / "r.0.0.mca", std::string(3 << 20, 'r')));
    // Only this thread sees the disk, so the command body runs here rather than on the dispatcher's workers.
    auto const disk = backups_on_small_disk("small-disk", 1 << 20);
    if (!disk)
        GTEST_SKIP() << "no mount namespace of the test's own here";

    auto const failed = instance_delete(*state, { .id = created.instance.id, .delete_files = true });
    ASSERT_FALSE(failed);
    auto const& error = failed.error();
    EXPECT_EQ(error.code, "backup_disk_full");
    ASSERT_TRUE(error.values);
    EXPECT_EQ(error.values->at("name"), "Big");
    EXPECT_EQ(error.values->at("backupFolder"), (layout().backups_dir() / "instances").string());
    EXPECT_GE(std::stoull(error.values->at("neededBytes")), 3U << 20);
    EXPECT_LE(std::stoull(error.values->at("freeBytes")), 1U << 20);
    for (auto const& text : { error.message, error.detail.value_or("") }) {
        SCOPED_TRACE(text);
        for (auto const* internal : { ".copying-", ".deleting-", ".removing-", ".tmp" })
            EXPECT_EQ(text.find(internal), std::string::npos);
    }
    EXPECT_NE(error.detail.value_or("").find("No space left on device"), std::string::npos);
    EXPECT_EQ(resolved<std::vector<minecraft::Instance>>("instances_list", "{}").size(), 1U);
    EXPECT_EQ(fs::file_size(dir / "saves" / "World 2" / "region" / "r.0.0.mca"), 3U << 20);
}

// A disk fills by blocks and by entries, not by the sum of file sizes: many small files on a small disk used to
// read "it needs 1 MB, and 8 MB is free", and a disk out of entries "needs 1 MB, 64 MB free".
TEST_F(InstanceCommands, AFullBackupDiskCountsWhatTheFilesTakeThere)
{
    start(options());
    struct Case {
        std::string_view name;
        std::size_t disk_bytes;
        std::size_t disk_entries;
        int files;
        std::string needed;
        std::string free;
    };
    // 400 files of 10 bytes: 4 KB as sizes, 1.6 MB as the blocks of a tmpfs; 200 empty files: no bytes at all.
    Case const cases[] = {
        { "Blocks", 1 << 20, 0, 400, "neededBytes", "freeBytes" },
        { "Entries", 8 << 20, 100, 200, "neededFiles", "freeFiles" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const created = resolved<minecraft::CreatedInstance>(
            "instance_create", fmt::format(R"({{"name":"{}","mcVersion":"1.21.4"}})", c.name));
        fs::path const dir = created.instance.dir;
        fs::create_directories(dir / "config");
        for (int i = 0; i < c.files; ++i)
            ASSERT_TRUE(core::write_file_bytes(dir / "config" / fmt::format("{}.txt", i),
                                               std::string(c.disk_entries == 0 ? 10 : 0, 'c')));
        auto const disk = backups_on_small_disk(c.name, c.disk_bytes, c.disk_entries);
        if (!disk)
            GTEST_SKIP() << "no mount namespace of the test's own here";

        auto const failed = instance_delete(*state, { .id = created.instance.id, .delete_files = true });
        ASSERT_FALSE(failed);
        auto const& error = failed.error();
        EXPECT_EQ(error.code, "backup_disk_full");
        ASSERT_TRUE(error.values);
        ASSERT_TRUE(error.values->contains(c.needed)) << error.message;
        EXPECT_GT(std::stoull(error.values->at(c.needed)), std::stoull(error.values->at(c.free))) << error.message;
        EXPECT_TRUE(fs::is_regular_file(dir / "config" / "0.txt"));
        fs::remove(layout().backups_dir());
    }
}

// The instances and their backups folder on one disk with no entry left: the delete was refused as a generic
// backup_failed ("No space left on device" at instances/) for the folder it tried a rename in, which a rename itself
// never needs. It renames; no entry is made on that disk, so none is left behind.
TEST_F(InstanceCommands, ADeleteOnADiskWithNoEntryLeftRenamesTheFolder)
{
    auto const full = instance_on_a_disk_with_no_entry_left("Crowded", "backups/instances");
    if (!full.disk)
        GTEST_SKIP() << "no mount namespace of the test's own here";
    auto const& created = full.created;
    auto const& disk = full.disk;
    fs::path const dir = created.instance.dir;

    auto const deleted = instance_delete(*state, { .id = created.instance.id, .delete_files = true });
    ASSERT_TRUE(deleted) << deleted.error().code << ": " << deleted.error().message << " ("
                         << deleted.error().detail.value_or("") << ")";
    ASSERT_TRUE(deleted->backup_path);
    fs::path const backup(*deleted->backup_path);
    EXPECT_EQ(backup.parent_path(), layout().backups_dir() / "instances");
    EXPECT_EQ(orvane::testing::tree_of(backup), full.before);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir)));
    EXPECT_TRUE(resolved<std::vector<minecraft::Instance>>("instances_list", "{}").empty());
    std::vector<std::string> left;
    for (auto const& entry : fs::directory_iterator(disk->path() / "instances"))
        left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << fmt::format("{}", fmt::join(left, ", "));
}

// The instances and backups/ on one disk out of entries, with no backups folder made yet: the delete, which renames,
// answered "it holds 17 files and folders, the disk has room for 0", counting files a rename takes no room for. It
// is refused for the folder the move must make, and says only that the disk is full.
TEST_F(InstanceCommands, AFullDiskWhereTheDeleteRenamesCountsNoneOfItsFiles)
{
    auto const full = instance_on_a_disk_with_no_entry_left("Packed", "backups");
    if (!full.disk)
        GTEST_SKIP() << "no mount namespace of the test's own here";
    auto const& created = full.created;
    fs::path const dir = created.instance.dir;

    auto const failed = instance_delete(*state, { .id = created.instance.id, .delete_files = true });
    ASSERT_FALSE(failed);
    auto const& error = failed.error();
    EXPECT_EQ(error.code, "backup_disk_full");
    ASSERT_TRUE(error.values);
    EXPECT_FALSE(error.values->contains("neededFiles")) << error.message;
    EXPECT_FALSE(error.values->contains("neededBytes")) << error.message;
    EXPECT_EQ(error.message, "Packed does not fit in " + (layout().backups_dir() / "instances").string()
                                 + ": the disk is full");
    EXPECT_EQ(resolved<std::vector<minecraft::Instance>>("instances_list", "{}").size(), 1U);
    EXPECT_EQ(orvane::testing::tree_of(dir), full.before);
}

// A shared mods folder bind-mounted into an instance: a delete with backups on another disk copied the shared mods
// into the backup and then emptied them where every other instance has them. The delete is refused before anything
// changes, naming the mount point, and the instance stays listed.
TEST_F(InstanceCommands, ADeleteRefusesAFolderMountedInsideAndLeavesItsFilesWhereTheyAre)
{
    start(options());
    auto const created = resolved<minecraft::CreatedInstance>("instance_create",
                                                              R"({"name":"Shared","mcVersion":"1.21.4"})");
    fs::path const dir = created.instance.dir;
    auto const shared = layout().root.parent_path() / "shared mods";
    fs::create_directories(shared);
    for (auto const* mod : { "a.jar", "b.jar", "c.jar", "d.jar", "e.jar" })
        ASSERT_TRUE(core::write_file_bytes(shared / mod, mod));
    auto const mods_before = orvane::testing::tree_of(shared);
    // Only this thread sees the mounts, so the command body runs here rather than on the dispatcher's workers.
    auto const disk = backups_on_small_disk("backups-disk", 8 << 20);
    auto const mounted = disk ? orvane::testing::OtherDisk::bind(shared, dir / "mods") : nullptr;
    if (!mounted)
        GTEST_SKIP() << "no mount namespace of the test's own here";
    auto const before = orvane::testing::tree_of(dir);

    auto const failed = instance_delete(*state, { .id = created.instance.id, .delete_files = true });
    ASSERT_FALSE(failed);
    auto const& error = failed.error();
    EXPECT_EQ(error.code, "backup_source_holds_mount") << error.message;
    ASSERT_TRUE(error.values);
    EXPECT_EQ(error.values->at("mountPoint"), "mods");
    EXPECT_EQ(resolved<std::vector<minecraft::Instance>>("instances_list", "{}").size(), 1U);
    EXPECT_EQ(orvane::testing::tree_of(dir), before);
    EXPECT_EQ(orvane::testing::tree_of(shared), mods_before);
}
