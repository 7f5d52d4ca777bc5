#include "backup_move_kill.hpp"
#include "child_processes.hpp"
#include "db_fixture.hpp"
#include "deep_tree.hpp"
#include "other_disk.hpp"
#include "sync_log_vfs.hpp"
#include "temp_dir.hpp"
#include "temporary_files.hpp"

#include <orvane/core/paths.hpp>
#include <orvane/core/unique_fd.hpp>
#include <orvane/core/walk_errors.hpp>
#include <orvane/db/database.hpp>
#include <orvane/minecraft/instance_rows.hpp>
#include <orvane/minecraft/instances.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using namespace orvane::minecraft;
using orvane::core::ErrorKind;
namespace fs = std::filesystem;

namespace {

void write_file(fs::path const& path, std::string const& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::set<std::string> entries(fs::path const& dir)
{
    std::set<std::string> names;
    for (auto const& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

template <class T>
std::string failure_of(Outcome<T> const& outcome)
{
    if (outcome)
        return "ok";
    if (auto const* refusal = std::get_if<Refusal>(&outcome.error()))
        return refusal->code + ": " + refusal->message;
    return std::get<orvane::core::CoreError>(outcome.error()).message();
}

// A data folder with its database, the claims and a table of running games, as the launcher holds them.
class InstancesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_layout.root = m_temp.path() / "OrvaneLauncher";
        auto database = orvane::db::Database::open(m_layout.database_path());
        ASSERT_TRUE(database) << database.error().message();
        m_database.emplace(std::move(*database));
    }

    [[nodiscard]] InstanceContext context() { return { m_layout, *m_database, m_claims }; }
    [[nodiscard]] RunningTest running() const
    {
        return [this](std::string_view id) { return m_running.contains(std::string(id)); };
    }
    orvane::db::Database& database() { return *m_database; }
    orvane::core::DataLayout const& layout() const { return m_layout; }

    Instance add(std::string name, std::uint32_t memory_mb = 4096)
    {
        auto created = add_instance(context(), NewInstance { .name = std::move(name), .mc_version = "1.20.4",
                                                             .memory_mb = memory_mb });
        EXPECT_TRUE(created) << created.error().message();
        return created ? created->instance : Instance {};
    }

    void install_version(std::string const& id) { write_file(m_layout.versions_dir() / id / (id + ".json"), "{}"); }

    // Deletes the instance in a process of its own, with a connection of its own as a second launcher would have,
    // ended at `point` of its move.
    orvane::testing::ChildEnd delete_killed_at(std::string const& id, orvane::testing::KillPoint const& point)
    {
        return orvane::testing::run_in_child([&] {
            auto own = orvane::db::Database::open(layout().database_path());
            if (!own)
                return false;
            InstanceContext const context { layout(), *own, m_claims };
            return remove_instance(context, id, DeleteFiles::Yes, running(), std::chrono::system_clock::now(),
                                   orvane::testing::seams_killing_at(point))
                .has_value();
        });
    }

    std::set<std::string> m_running;
    InstanceClaims m_claims;

private:
    orvane::testing::TempDir m_temp;
    orvane::core::DataLayout m_layout;
    std::optional<orvane::db::Database> m_database;
};

} // namespace

TEST_F(InstancesTest, CreateThenListShowsTheRowWithItsFlags)
{
    auto const created = add_instance(context(), NewInstance { .name = " Survival ", .mc_version = "1.20.4",
                                                               .memory_mb = 4096 });
    ASSERT_TRUE(created) << created.error().message();
    EXPECT_TRUE(created->needs_install);
    EXPECT_FALSE(created->instance.ready);
    EXPECT_EQ(created->instance.name, "Survival");
    EXPECT_EQ(created->instance.loader, "vanilla");
    EXPECT_EQ(created->instance.notes, "");
    EXPECT_EQ(created->instance.dir, (layout().instances_dir() / created->instance.id).string());
    EXPECT_EQ(entries(created->instance.dir), (std::set<std::string> { "instance.json", "mods", "resourcepacks",
                                                                       "shaderpacks", "saves", "logs", "config",
                                                                       "datapacks" }));
    EXPECT_FALSE(database().get_instance(created->instance.id)->notes);
    auto const activity = database().recent_activity(1);
    ASSERT_TRUE(activity && activity->size() == 1);
    EXPECT_EQ(activity->front().message, "created instance Survival (1.20.4)");

    // A row whose loader text no loader reads as is listed as vanilla would be.
    auto odd = *database().get_instance(created->instance.id);
    odd.id = "odd-00000000";
    odd.loader = "Paper";
    ASSERT_TRUE(database().upsert_instance(odd));

    install_version("1.20.4");
    m_running.insert(created->instance.id);
    auto const listed = list_instance_summaries(context(), running());
    ASSERT_TRUE(listed) << listed.error().message();
    ASSERT_EQ(listed->size(), 2u);
    for (auto const& instance : *listed) {
        SCOPED_TRACE(instance.id);
        EXPECT_TRUE(instance.ready);
        EXPECT_EQ(instance.running, instance.id == created->instance.id);
    }

    auto const config = instance_configuration(context(), created->instance.id);
    ASSERT_TRUE(config) << config.error().message();
    EXPECT_EQ(config->name, "Survival");
    EXPECT_EQ(instance_configuration(context(), "nope").error().message(), "not found: instance nope");
}

TEST_F(InstancesTest, CreateRefusesLowMemoryWithoutMakingAnything)
{
    auto const created = add_instance(context(), NewInstance { .name = "Low", .mc_version = "1.20.4", .memory_mb = 511 });
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().message(), "invalid input: instance memory must be at least 512 MB");
    auto const huge
        = add_instance(context(), NewInstance { .name = "Huge", .mc_version = "1.20.4", .memory_mb = 65'537 });
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().message(), "invalid input: instance memory must be at most 65536 MB");
    EXPECT_FALSE(fs::exists(layout().instances_dir()) && !fs::is_empty(layout().instances_dir()));
    EXPECT_TRUE(database().list_instances()->empty());
}

TEST_F(InstancesTest, UpdateWritesTheFileThenTheRowAndRefusesBeforeWriting)
{
    auto const instance = add("Survival");
    InstanceChanges changes { .name = " Name ", .memory_mb = 6144, .java_path = "/usr/bin/java",
                              .jvm_args = { "-XX:+UseG1GC" }, .notes = "hello" };
    auto const updated = update_instance(context(), instance.id, changes, running());
    ASSERT_TRUE(updated) << failure_of(updated);
    EXPECT_EQ(updated->name, " Name ");
    EXPECT_EQ(updated->notes, "hello");
    auto const config = read_instance_config(instance.dir);
    EXPECT_EQ(config->name, " Name ");
    EXPECT_EQ(config->memory_mb, 6144u);
    EXPECT_EQ(config->jvm_args, changes.jvm_args);
    EXPECT_EQ(config->notes, "hello");

    struct Case {
        InstanceChanges changes;
        std::string_view failure;
    };
    Case const refused[] = {
        { { .name = "Fine", .memory_mb = 511 }, "invalid input: memory must be at least 512 MB" },
        { { .name = "Fine", .memory_mb = 4096, .jvm_args = { "-javaagent:x.jar" } },
          R"(invalid input: JVM argument "-javaagent:x.jar" is not allowed (-javaagent can execute code inside the game process))" },
        { { .name = "a|b", .memory_mb = 4096 }, R"(invalid input: instance name may not contain / \ : * ? " < > |)" },
        { { .name = "Fine", .memory_mb = 65'537 }, "invalid input: memory must be at most 65536 MB" },
        { { .name = "Fine", .memory_mb = 4096, .notes = std::string(16 * 1024 + 1, 'n') },
          "invalid input: notes must be at most 16384 bytes" },
    };
    for (auto const& [bad, failure] : refused) {
        SCOPED_TRACE(failure);
        EXPECT_EQ(failure_of(update_instance(context(), instance.id, bad, running())), failure);
        EXPECT_EQ(read_instance_config(instance.dir)->memory_mb, 6144u);
        EXPECT_EQ(database().get_instance(instance.id)->memory_mb, 6144u);
    }

    // Without its file the row alone changes.
    fs::remove(fs::path(instance.dir) / "instance.json");
    changes.memory_mb = 2048;
    ASSERT_TRUE(update_instance(context(), instance.id, changes, running()));
    EXPECT_EQ(database().get_instance(instance.id)->memory_mb, 2048u);
    EXPECT_FALSE(fs::exists(fs::path(instance.dir) / "instance.json"));
}

// Separate programs updating one instance at once (the window and orvane-cmd, say): every update succeeds, and
// whatever order they come in, instance.json ends up saying what the row says.
TEST_F(InstancesTest, UpdatesFromSeveralProgramsAtOnceLeaveTheFileAndTheRowAgreeing)
{
    auto const instance = add("Shared");
    constexpr int programs = 4;
    for (int round = 0; round < 15; ++round) {
        SCOPED_TRACE(round);
        auto const succeeded = orvane::testing::run_in_processes(programs, [&](int index) -> orvane::testing::ChildWork {
            auto database = orvane::db::Database::open(layout().database_path());
            return [&, index, database = std::make_shared<decltype(database)>(std::move(database))]() {
                if (!*database)
                    return false;
                InstanceClaims claims;
                InstanceContext const own { layout(), **database, claims };
                auto const memory = static_cast<std::uint32_t>(1024 + 64 * (round * programs + index));
                return update_instance(own, instance.id, { .name = "Shared", .memory_mb = memory }, running())
                    .has_value();
            };
        });
        ASSERT_EQ(succeeded, programs);
        auto const row = database().get_instance(instance.id);
        auto const file = read_instance_config(instance.dir);
        ASSERT_TRUE(row && file);
        ASSERT_EQ(file->memory_mb, row->memory_mb);
    }
    EXPECT_TRUE(orvane::testing::temporary_files_in(instance.dir).empty());
}

// Another program held the database past the busy timeout: the creation failed, and used to leave the new folder
// with its instance.json where no list shows it and nothing removes it.
TEST_F(InstancesTest, CreateWhileAnotherProgramHoldsTheDatabaseLeavesNoFolder)
{
    auto const holder = add("Holder");
    auto waiting = orvane::db::Database::open(layout().database_path(), std::chrono::milliseconds(20));
    ASSERT_TRUE(waiting) << waiting.error().message();
    InstanceContext const other_program { layout(), *waiting, m_claims };

    std::optional<orvane::Result<CreatedInstance>> created;
    // A change holds the file's write lock while its body runs.
    auto const held = database().change_instance(holder.id, [&](orvane::db::InstanceRow row) {
        created = add_instance(other_program, NewInstance { .name = "Blocked", .mc_version = "1.20.4", .memory_mb = 4096 });
        return orvane::Result<orvane::db::InstanceRow>(std::move(row));
    });
    ASSERT_TRUE(held) << held.error().message();
    ASSERT_TRUE(created);
    ASSERT_FALSE(*created);
    EXPECT_EQ(created->error().message(), "database error: database is locked");
    EXPECT_EQ(entries(layout().instances_dir()), std::set<std::string> { holder.id });
}

// The file is written inside the database write. When the row was then not stored, the file used to keep the new
// settings while the row kept the old ones.
TEST_F(InstancesTest, AnUpdateWhoseRowIsNotStoredPutsTheFileBack)
{
    auto const instance = add("Before", 4096);
    orvane::db::testing::execute_raw(layout().database_path(),
                                     "CREATE TRIGGER refuse_changes BEFORE UPDATE ON instances "
                                     "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;");

    auto const updated = update_instance(context(), instance.id, { .name = "After", .memory_mb = 2048 }, running());
    EXPECT_NE(failure_of(updated).find("refused by the test"), std::string::npos) << failure_of(updated);
    auto const file = read_instance_config(instance.dir);
    ASSERT_TRUE(file) << file.error().message();
    EXPECT_EQ(file->name, "Before");
    EXPECT_EQ(file->memory_mb, 4096U);
    EXPECT_EQ(database().get_instance(instance.id)->name, "Before");
    EXPECT_TRUE(orvane::testing::temporary_files_in(instance.dir).empty());
}

// A mods folder shared between instances by a bind mount: a duplicate copied another disk's files as the instance's
// own. It refuses naming the mount point, and no half-made copy stays.
TEST_F(InstancesTest, DuplicateRefusesAContentFolderMountedIntoTheInstance)
{
    auto const source = add("Shared");
    fs::path const dir(source.dir);
    auto const shared = layout().root.parent_path() / "shared mods";
    write_file(shared / "sodium.jar", "jar");
    auto const mounted = orvane::testing::OtherDisk::bind(shared, dir / "mods");
    if (!mounted)
        GTEST_SKIP() << "no mount namespace of the test's own here";

    auto const copy = duplicate_instance(context(), source.id);
    ASSERT_FALSE(copy);
    auto const* error = std::get_if<orvane::core::CoreError>(&copy.error());
    ASSERT_NE(error, nullptr) << failure_of(copy);
    EXPECT_EQ(error->os_error(), orvane::core::WalkErrc::OtherFileSystem) << error->message();
    EXPECT_EQ(error->path(), dir / "mods");
    EXPECT_EQ(entries(dir.parent_path()), std::set<std::string> { dir.filename().string() });
}

TEST_F(InstancesTest, DuplicateCopiesTheContentFoldersOnly)
{
    auto const source = add("Survival");
    fs::path const dir(source.dir);
    write_file(dir / "mods/sodium.jar", "jar");
    write_file(dir / "saves/world/level.dat", "level");
    write_file(dir / "logs/latest.log", "log");
    write_file(dir / "datapacks/pack.zip", "pack");
    write_file(dir / "options.txt", "loose");
    fs::remove_all(dir / "config");

    auto const copy = duplicate_instance(context(), source.id);
    ASSERT_TRUE(copy) << failure_of(copy);
    EXPECT_EQ(copy->name, "Survival (copy)");
    EXPECT_EQ(copy->notes, "Copy of Survival");
    EXPECT_NE(copy->id, source.id);
    fs::path const copied(copy->dir);
    EXPECT_TRUE(fs::exists(copied / "mods/sodium.jar"));
    EXPECT_TRUE(fs::exists(copied / "saves/world/level.dat"));
    EXPECT_TRUE(fs::is_empty(copied / "logs"));
    EXPECT_TRUE(fs::is_empty(copied / "datapacks"));
    EXPECT_TRUE(fs::is_empty(copied / "config")); // Made by the creation, though the source has none.
    EXPECT_FALSE(fs::exists(copied / "options.txt"));
    EXPECT_EQ(read_instance_config(copied)->name, "Survival (copy)");

    // 53 characters, the blank at the cut removed, then " (copy)": within the 60 a name may have.
    auto const long_name = std::string(52, 'x') + " " + std::string(7, 'y');
    auto const long_source = add(long_name);
    auto const long_copy = duplicate_instance(context(), long_source.id);
    ASSERT_TRUE(long_copy) << failure_of(long_copy);
    EXPECT_EQ(long_copy->name, std::string(52, 'x') + " (copy)");
}

// A save holding a tree deeper than a path may name (PATH_MAX, 4,096 bytes) stopped the copy with an i/o error at the
// first path too long for a system call: the duplicate could not be made at all.
TEST_F(InstancesTest, DuplicateCopiesATreeDeeperThanAPathMayNameWhole)
{
    constexpr int levels = 2'100; // "d/" a level: 4,200 bytes.
    auto const source = add("Deep");
    auto const world = fs::path(source.dir) / "saves/world";
    fs::create_directories(world.parent_path());
    orvane::testing::DeepTreeRemoval const source_removal(world);
    ASSERT_TRUE(orvane::testing::make_deep_tree(world, levels));

    auto const copy = duplicate_instance(context(), source.id);
    ASSERT_TRUE(copy) << failure_of(copy);
    auto const copied_world = fs::path(copy->dir) / "saves/world";
    orvane::testing::DeepTreeRemoval const copy_removal(copied_world);
    auto const deepest = orvane::testing::open_deepest(copied_world, levels);
    ASSERT_TRUE(deepest.valid());
    orvane::core::UniqueFd const file(::openat(deepest.get(), "level.dat", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(file.valid());
    std::string text(orvane::testing::deep_file_text.size() + 1, '\0');
    text.resize(static_cast<std::size_t>(std::max<ssize_t>(::read(file.get(), text.data(), text.size()), 0)));
    EXPECT_EQ(text, orvane::testing::deep_file_text);
}

TEST_F(InstancesTest, DeleteMovesFilesToAFreshBackupEachTime)
{
    auto const stamp = std::chrono::sys_days(std::chrono::year(2025) / 1 / 5) + std::chrono::hours(9)
        + std::chrono::minutes(30) + std::chrono::seconds(12);
    auto const first = add("My World");
    auto const second = add("My World");
    write_file(fs::path(first.dir) / "saves/level.dat", "first");

    auto const removed = remove_instance(context(), first.id, DeleteFiles::Yes, running(), stamp);
    ASSERT_TRUE(removed) << failure_of(removed);
    auto const backups = layout().backups_dir() / "instances";
    EXPECT_EQ(removed->backup_path, (backups / "My World-20250105T093012").string());
    EXPECT_TRUE(fs::exists(backups / "My World-20250105T093012/saves/level.dat"));
    EXPECT_FALSE(fs::exists(first.dir));
    EXPECT_EQ(database().get_instance(first.id).error().kind(), ErrorKind::NotFound);
    auto const activity = database().recent_activity(1);
    EXPECT_EQ(activity->front().message, "deleted instance My World");
    EXPECT_EQ(activity->front().details, removed->backup_path);

    // The same name in the same second must not merge into the first backup.
    auto const again = remove_instance(context(), second.id, DeleteFiles::Yes, running(), stamp);
    ASSERT_TRUE(again) << failure_of(again);
    EXPECT_EQ(again->backup_path, (backups / "My World-20250105T093012-2").string());
    EXPECT_EQ(entries(backups), (std::set<std::string> { "My World-20250105T093012", "My World-20250105T093012-2" }));
    EXPECT_FALSE(fs::exists(backups / "My World-20250105T093012-2/saves/level.dat"));
}

// backups/ on another disk that is full: each try used to keep what it had copied before the disk filled, and
// named only an "Input/output error" at one file.
TEST_F(InstancesTest, DeleteOntoAFullBackupsDiskKeepsTheInstanceAndLeavesNothingThere)
{
    auto const disk = orvane::testing::OtherDisk::mount(layout().root.parent_path() / "full-disk", 64 << 10);
    if (!disk)
        GTEST_SKIP() << "no mount namespace of the test's own here";
    fs::create_directories(layout().root);
    fs::create_directory_symlink(disk->path(), layout().backups_dir());
    auto const instance = add("Big");
    std::string const block(24 << 10, 'x');
    for (auto const* name : { "a.dat", "b.dat", "c.dat", "d.dat" })
        write_file(fs::path(instance.dir) / "saves" / name, block);

    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        auto const removed = remove_instance(context(), instance.id, DeleteFiles::Yes, running());
        EXPECT_NE(failure_of(removed).find("No space left on device"), std::string::npos) << failure_of(removed);
        EXPECT_EQ(entries(disk->path() / "instances"), std::set<std::string> {});
    }
    EXPECT_EQ(entries(fs::path(instance.dir) / "saves"), (std::set<std::string> { "a.dat", "b.dat", "c.dat", "d.dat" }));
    EXPECT_TRUE(database().get_instance(instance.id));
}

// A player moved a big instance to another disk and left a link in its place. Its deletion used to fail with "Is a
// directory" (a link cannot be renamed onto the reserved backup folder). Now it succeeds wherever backups/ lies,
// the backup leads to the player's files, and not one of them is removed.
TEST_F(InstancesTest, DeleteOfALinkedInstanceFolderKeepsWhatItLeadsTo)
{
    auto const disk = orvane::testing::OtherDisk::mount(layout().root.parent_path() / "backups-disk", 1 << 20);
    for (bool const other_disk : { false, true }) {
        SCOPED_TRACE(other_disk ? "backups on another disk" : "backups on the same disk");
        if (other_disk && !disk)
            GTEST_SKIP() << "no mount namespace of the test's own here";
        fs::remove_all(layout().backups_dir());
        if (other_disk)
            fs::create_directory_symlink(disk->path(), layout().backups_dir());
        auto const instance = add(other_disk ? "Far Linked" : "Near Linked");
        auto const elsewhere = layout().root.parent_path() / "big-disk" / instance.id;
        fs::create_directories(elsewhere.parent_path());
        fs::rename(instance.dir, elsewhere);
        write_file(elsewhere / "saves/world/level.dat", "precious");
        // Relative, as `ln -s` makes it from inside the folder: from backups/ it would lead elsewhere.
        fs::create_directory_symlink(fs::path("../..") / "big-disk" / instance.id, instance.dir);
        auto const before = orvane::testing::tree_of(elsewhere);

        auto const removed = remove_instance(context(), instance.id, DeleteFiles::Yes, running());
        ASSERT_TRUE(removed) << failure_of(removed);
        ASSERT_TRUE(removed->backup_path);
        fs::path const backup(*removed->backup_path);
        EXPECT_EQ(backup.parent_path(), layout().backups_dir() / "instances");
        EXPECT_TRUE(fs::is_symlink(backup));
        std::error_code dangling;
        EXPECT_EQ(fs::canonical(backup, dangling), fs::canonical(elsewhere));
        EXPECT_FALSE(fs::exists(fs::symlink_status(instance.dir)));
        EXPECT_EQ(orvane::testing::tree_of(elsewhere), before);
        EXPECT_EQ(database().get_instance(instance.id).error().kind(), ErrorKind::NotFound);
    }
}

// A kill (SIGKILL, a power cut) at any step of a deletion, with backups/ on the instances' disk or on another one,
// of a folder or of the player's link to a folder elsewhere. A kill while the copy was under way used to keep a
// partial copy under a real backup's name for good, and one while the source was removed left the instance listed
// with part of its files. After the next start's step the instance is listed with every file, or unlisted with
// exactly one whole backup, and nothing under way is left; what a link leads to keeps every file throughout.
TEST_F(InstancesTest, AKilledDeleteLeavesTheInstanceWholeOrOneWholeBackup)
{
    using orvane::testing::KillPoint;
    using orvane::testing::MoveStep;
    auto const disk = orvane::testing::OtherDisk::mount(layout().root.parent_path() / "backups-disk", 4 << 20);
    struct Case {
        bool other_disk;
        bool linked;
        KillPoint point;
        bool listed_after;
    };
    for (auto const& [other_disk, linked, point, listed_after] : {
             Case { false, false, { MoveStep::RecordOpened }, true },
             Case { false, false, { MoveStep::Recorded }, true },
             Case { false, false, { MoveStep::Parked }, true },
             Case { false, false, { MoveStep::Committed }, false },
             Case { false, false, { MoveStep::Named }, false },
             Case { true, false, { MoveStep::RecordOpened }, true },
             Case { true, false, { MoveStep::Recorded }, true },
             Case { true, false, { MoveStep::Parked }, true },
             Case { true, false, { MoveStep::FileCopied, 1 }, true },
             Case { true, false, { MoveStep::FileCopied, 3 }, true },
             Case { true, false, { MoveStep::Named }, true },
             Case { true, false, { MoveStep::Marked }, true },
             Case { true, false, { MoveStep::Committed }, false },
             Case { true, false, { MoveStep::EntryRemoved, 1 }, false },
             Case { true, false, { MoveStep::EntryRemoved, 6 }, false },
             Case { false, true, { MoveStep::Parked }, true },
             Case { false, true, { MoveStep::Named }, true },
             Case { false, true, { MoveStep::Marked }, true },
             Case { false, true, { MoveStep::Committed }, false },
             Case { false, true, { MoveStep::EntryRemoved, 1 }, false },
             Case { true, true, { MoveStep::Parked }, true },
             Case { true, true, { MoveStep::Named }, true },
             Case { true, true, { MoveStep::Marked }, true },
             Case { true, true, { MoveStep::Committed }, false },
             Case { true, true, { MoveStep::EntryRemoved, 1 }, false },
         }) {
        SCOPED_TRACE(std::string(other_disk ? "other disk, " : "same disk, ") + (linked ? "linked, " : "")
                     + orvane::testing::describe(point));
        if (other_disk && !disk)
            GTEST_SKIP() << "no mount namespace of the test's own here";
        // Each case counts the backups of its own instance only.
        fs::remove_all(layout().backups_dir());
        if (disk)
            fs::remove_all(disk->path() / "instances");
        if (other_disk)
            fs::create_directory_symlink(disk->path(), layout().backups_dir());
        auto const instance = add("Doomed");
        write_file(fs::path(instance.dir) / "saves/world/level.dat", "level");
        write_file(fs::path(instance.dir) / "saves/world/region/r.0.0.mca", std::string(40 << 10, 'r'));
        write_file(fs::path(instance.dir) / "mods/sodium.jar", "jar");
        write_file(fs::path(instance.dir) / "options.txt", "fov:90");
        auto const before = orvane::testing::tree_of(instance.dir);
        auto const elsewhere = layout().root.parent_path() / "elsewhere" / instance.id;
        if (linked) {
            fs::create_directories(elsewhere.parent_path());
            fs::rename(instance.dir, elsewhere);
            fs::create_directory_symlink(elsewhere, instance.dir);
        }

        ASSERT_EQ(delete_killed_at(instance.id, point), orvane::testing::ChildEnd::Killed);

        finish_instance_deletions(layout(), database());
        bool const listed = database().get_instance(instance.id).has_value();
        EXPECT_EQ(listed, listed_after);
        orvane::testing::expect_whole_or_gone(listed, instance.dir, layout().backups_dir() / "instances", before);
        orvane::testing::expect_no_move_records(layout());
        if (linked) {
            EXPECT_EQ(orvane::testing::tree_of(elsewhere), before) << "what the player's link leads to changed";
            if (listed) {
                EXPECT_EQ(fs::read_symlink(instance.dir), elsewhere);
            }
        }
    }
}

// A start through another spelling of the data folder (a link to it, as `--data` through the link gives it) after a
// delete was killed: the rows spell their folders the first way, so a listed instance was taken for an unlisted one
// and moved into backups, its row left without a folder. Rows and folders are now matched by what the folders are,
// and a delete through that spelling finds its instance's folder too.
TEST_F(InstancesTest, AStartThroughALinkToTheDataFolderFindsTheFoldersItsRowsList)
{
    using orvane::testing::KillPoint;
    using orvane::testing::MoveStep;
    orvane::core::DataLayout const linked { layout().root.parent_path() / "linked-data" };
    fs::create_directory_symlink(layout().root, linked.root);
    struct Case {
        KillPoint point;
        bool listed_after;
    };
    for (auto const& [point, listed_after] : {
             Case { { MoveStep::Parked }, true },
             Case { { MoveStep::Committed }, false },
         }) {
        SCOPED_TRACE(orvane::testing::describe(point));
        fs::remove_all(layout().backups_dir());
        auto const instance = add("Linked");
        write_file(fs::path(instance.dir) / "saves/world/level.dat", "level");
        auto const before = orvane::testing::tree_of(instance.dir);

        ASSERT_EQ(delete_killed_at(instance.id, point), orvane::testing::ChildEnd::Killed);

        finish_instance_deletions(linked, database());
        bool const listed = database().get_instance(instance.id).has_value();
        EXPECT_EQ(listed, listed_after);
        orvane::testing::expect_whole_or_gone(listed, instance.dir, layout().backups_dir() / "instances", before);
        orvane::testing::expect_no_move_records(layout());
    }

    auto const instance = add("Through the link");
    auto const removed
        = remove_instance({ linked, database(), m_claims }, instance.id, DeleteFiles::Yes, running());
    ASSERT_TRUE(removed) << failure_of(removed);
    EXPECT_FALSE(fs::exists(instance.dir));
    ASSERT_TRUE(removed->backup_path);
    EXPECT_TRUE(fs::exists(fs::path(*removed->backup_path) / "instance.json"));
}

// The database ran at synchronous NORMAL, where a commit reaches the disk only at a later checkpoint: after a power
// cut during the source's removal the row came back over a half-removed folder, which the next start then gave its
// name back. The unlisting is synced to the disk before the first entry of the source goes.
TEST_F(InstancesTest, TheUnlistingIsOnTheDiskBeforeTheFirstEntryGoes)
{
    auto const instance = add("Synced");
    // Linked elsewhere: the move copies the link and removes the old one, as it removes a folder across disks.
    auto const elsewhere = layout().root.parent_path() / "elsewhere" / instance.id;
    fs::create_directories(elsewhere.parent_path());
    fs::rename(instance.dir, elsewhere);
    fs::create_directory_symlink(elsewhere, instance.dir);

    std::vector<std::string> steps;
    auto const database_file = layout().database_path().string();
    orvane::testing::SyncLogVfs const vfs([&](std::string const& file) {
        if (file.starts_with(database_file))
            steps.push_back("synced");
    });
    ASSERT_TRUE(vfs.registered());
    auto own = orvane::db::Database::open(layout().database_path());
    ASSERT_TRUE(own) << own.error().message();
    orvane::core::BackupMoveSeams seams;
    seams.marked = [&] { steps.push_back("marked"); };
    seams.committed = [&] { steps.push_back("committed"); };
    seams.entry_removed = [&] { steps.push_back("removed"); };

    InstanceContext const context { layout(), *own, m_claims };
    auto const removed
        = remove_instance(context, instance.id, DeleteFiles::Yes, running(), std::chrono::system_clock::now(), seams);
    ASSERT_TRUE(removed) << failure_of(removed);
    auto const marked = std::find(steps.begin(), steps.end(), "marked");
    auto const committed = std::find(marked, steps.end(), "committed");
    ASSERT_NE(std::find(committed, steps.end(), "removed"), steps.end());
    EXPECT_NE(std::find(marked, committed, "synced"), committed) << ::testing::PrintToString(steps);
}

TEST_F(InstancesTest, DeleteWithoutFilesKeepsTheFolder)
{
    auto const instance = add("Keep");
    auto const removed = remove_instance(context(), instance.id, DeleteFiles::No, running());
    ASSERT_TRUE(removed) << failure_of(removed);
    EXPECT_FALSE(removed->backup_path);
    EXPECT_TRUE(fs::exists(fs::path(instance.dir) / "instance.json"));
    EXPECT_TRUE(database().list_instances()->empty());
    EXPECT_EQ(failure_of(remove_instance(context(), instance.id, DeleteFiles::No, running())),
              "not found: instance " + instance.id);
}

TEST_F(InstancesTest, DeleteRefusesARunningOrClaimedInstanceAndChangesNothing)
{
    auto const instance = add("Busy");
    m_running.insert(instance.id);
    EXPECT_EQ(failure_of(remove_instance(context(), instance.id, DeleteFiles::Yes, running())),
              "instance_running: close the game before deleting this instance");
    m_running.clear();

    {
        // A launch holds the claim until its game is in the running table.
        auto const launch = m_claims.try_claim(instance.id);
        ASSERT_TRUE(launch);
        EXPECT_EQ(failure_of(remove_instance(context(), instance.id, DeleteFiles::Yes, running())),
                  "instance_busy: another change to this instance is under way; try again in a moment");
        EXPECT_EQ(failure_of(update_instance(context(), instance.id, { .name = "X", .memory_mb = 4096 }, running())),
                  "instance_busy: another change to this instance is under way; try again in a moment");
    }
    EXPECT_TRUE(fs::exists(instance.dir));
    EXPECT_TRUE(database().get_instance(instance.id));
    EXPECT_TRUE(m_claims.try_claim(instance.id)); // Released with the holder.
}

TEST_F(InstancesTest, DeleteNeverMovesAFolderOutsideTheInstances)
{
    auto const instance = add("Elsewhere");
    auto row = *database().get_instance(instance.id);
    auto const outside = layout().root / "minecraft";
    fs::create_directories(outside / "versions");
    row.dir = outside.string();
    ASSERT_TRUE(database().upsert_instance(row));

    auto const removed = remove_instance(context(), instance.id, DeleteFiles::Yes, running());
    EXPECT_EQ(failure_of(removed), "path escapes its managed directory: " + outside.string());
    EXPECT_TRUE(fs::exists(outside / "versions"));
    EXPECT_TRUE(database().get_instance(instance.id));
}

TEST(InstanceRecords, CarryEveryKeyInOrderWithAbsentValuesAsNull)
{
    orvane::db::InstanceRow row;
    row.id = "a-0000000f";
    row.name = "A";
    row.mc_version = "1.20.4";
    row.loader = "Paper"; // Shown as stored.
    row.dir = "/d/a";
    row.memory_mb = 512;
    row.jvm_args = { "-Xss2M" };
    row.icon = "icon.png";
    row.created_at = "2025-01-01T00:00:00Z";
    row.updated_at = "2025-01-02T00:00:00Z";
    auto const instance = instance_summary(row, { .ready = true, .running = false });
    EXPECT_EQ(orvane::json::to_json(CreatedInstance { instance, false }),
              R"({"instance":{"id":"a-0000000f","name":"A","mcVersion":"1.20.4","loader":"Paper",)"
              R"("loaderVersion":null,"memoryMb":512,"javaPath":null,"jvmArgs":["-Xss2M"],"playtimeSeconds":0,)"
              R"("lastPlayedAt":null,"createdAt":"2025-01-01T00:00:00Z","dir":"/d/a","notes":"","ready":true,)"
              R"("running":false,"runsElsewhere":false,"deleting":false},"needsInstall":false})");
    EXPECT_EQ(orvane::json::to_json(RemovedInstance {}), R"({"backupPath":null})");
}

TEST(InstanceRecords, ANewRowIsCreatedWhenItsFileSays)
{
    orvane::core::DataLayout layout;
    layout.root = "/data";
    InstanceConfig config;
    config.id = "a-0000000f";
    config.name = "A";
    config.mc_version = "1.20.4";
    config.created_at = "2024-01-02T03:04:05Z";
    auto const dated = new_instance_row(layout, config, std::nullopt);
    ASSERT_TRUE(dated) << dated.error().message();
    EXPECT_EQ(dated->created_at, "2024-01-02T03:04:05Z"); // Not the second the row happens to be written in.
    EXPECT_NE(dated->updated_at, config.created_at);

    config.created_at.clear();
    auto const undated = new_instance_row(layout, config, std::nullopt);
    ASSERT_TRUE(undated) << undated.error().message();
    EXPECT_EQ(undated->created_at, undated->updated_at);
    EXPECT_FALSE(undated->created_at.empty());
}
