#include "backup_move_kill.hpp"
#include "log_capture.hpp"
#include "state/app_state.hpp"
#include "state/data_folder_lock.hpp"
#include "state/install_task_reconcile.hpp"
#include "state/server_download_reconcile.hpp"
#include "state_fixture.hpp"
#include "state/system_cache.hpp"

#include <orvane/core/process_lookup.hpp>
#include <orvane/core/unique_fd.hpp>
#include <orvane/minecraft/instance_store.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvane;
using namespace orvane::launcher;
using orvane::launcher::testing::StateFixture;
namespace fs = std::filesystem;

namespace {

using NewAppState = StateFixture;

db::DownloadTask task(std::string id, std::string kind, db::DownloadStatus status, std::string created_at = "2026-01-01T00:00:00Z")
{
    db::DownloadTask row;
    row.id = std::move(id);
    row.kind = std::move(kind);
    row.label = "label";
    row.url = "https://example.invalid/file";
    row.dest = "/tmp/file";
    row.status = status;
    row.created_at = created_at;
    row.updated_at = std::move(created_at);
    return row;
}

std::map<std::string, db::DownloadTask> tasks_by_id(db::Database& database)
{
    std::map<std::string, db::DownloadTask> tasks;
    auto rows = database.recent_download_tasks(10'000);
    EXPECT_TRUE(rows);
    for (auto& row : rows.value_or(std::vector<db::DownloadTask> {}))
        tasks.emplace(row.id, std::move(row));
    return tasks;
}

} // namespace

TEST_F(NewAppState, SanitisesSettingsInMemoryOnlyAndStartsWithoutCache)
{
    {
        auto database = open_database();
        ASSERT_TRUE(database.store_setting_rows(json::parse(R"({"defaultMemoryMb":100})").value()));
    }
    auto const state = build();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->settings.copy().default_memory_mb, 512U);
    auto const rows = state->db.load_setting_rows().value();
    auto const memory = std::find_if(rows.begin(), rows.end(), [](auto const& row) { return row.key == "defaultMemoryMb"; });
    ASSERT_NE(memory, rows.end());
    EXPECT_EQ(memory->value, "100");

    EXPECT_EQ(state->hardware.copy(), std::nullopt);
    EXPECT_EQ(state->java.copy(), std::nullopt);
    EXPECT_TRUE(state->token_store->is_persistent());
    EXPECT_TRUE(fs::is_directory(layout().root / "secrets/accounts"));
}

TEST_F(NewAppState, SeedsHardwareAndJavaFromTheSystemCache)
{
    ASSERT_TRUE(core::ensure_data_dirs(layout()));
    system_cache_store(layout(), m_detector->hardware, m_detector->java);
    auto const state = build();
    EXPECT_EQ(state->hardware.copy(), m_detector->hardware);
    EXPECT_EQ(state->java.copy(), m_detector->java);
    EXPECT_EQ(m_detector->java_calls, 0);

    std::ofstream(system_cache_path(layout())) << "null";
    auto const without = build();
    EXPECT_EQ(without->hardware.copy(), std::nullopt);
    EXPECT_EQ(without->java.copy(), std::nullopt);
}

// Only server downloads of a launcher that is gone are settled; a live launcher's transfer and other kinds stay.
TEST_F(NewAppState, CancelsServerDownloadsOfDeadLaunchersOnly)
{
    auto const own_pid = static_cast<std::uint32_t>(::getpid());
    ASSERT_TRUE(core::current_executable_path());
    std::vector<std::string> const orphaned {
        "server:s1:4294967295:u",
        "server:s1:1:u", // A process that runs another program.
        "server:s1",
        "server:s1::u",
        "server:s1:-1:u",
        "server:s1:+:u",
        "server:s1:4294967296:u",
    };
    std::vector<std::string> const kept { fmt::format("server:s2:{}:u", own_pid), fmt::format("server:s2:+{}:v", own_pid) };
    {
        auto database = open_database();
        for (auto const& id : orphaned)
            ASSERT_TRUE(database.upsert_download_task(task(id, "server", db::DownloadStatus::Running)));
        for (auto const& id : kept)
            ASSERT_TRUE(database.upsert_download_task(task(id, "server", db::DownloadStatus::Queued)));
    }

    auto const state = build();
    auto tasks = tasks_by_id(state->db);
    for (auto const& id : orphaned) {
        SCOPED_TRACE(id);
        EXPECT_EQ(tasks[id].status, db::DownloadStatus::Cancelled);
        EXPECT_EQ(tasks[id].error, "The launcher closed before the transfer finished. Install again to resume.");
        EXPECT_NE(tasks[id].updated_at, "2026-01-01T00:00:00Z");
    }
    for (auto const& id : kept) {
        SCOPED_TRACE(id);
        EXPECT_EQ(tasks[id].status, db::DownloadStatus::Queued);
        EXPECT_EQ(tasks[id].error, std::nullopt);
    }
}

// After a kill, an install's row said "running" for ever, across restarts. The rows name no process: they are
// settled when no other process used this data folder at the start, as its lock tells. A launcher of another user
// or another data folder does not count.
TEST_F(NewAppState, FailsInstallsLeftRunningOnlyWhenNoOtherLauncherUsesTheFolder)
{
    {
        auto database = open_database();
        ASSERT_TRUE(database.upsert_download_task(task("1.20.4:version", "version", db::DownloadStatus::Running)));
        ASSERT_TRUE(database.upsert_download_task(task("1.20.4:assets", "version", db::DownloadStatus::Queued)));
        ASSERT_TRUE(database.upsert_download_task(task("1.20.3:version", "version", db::DownloadStatus::Done)));
        ASSERT_TRUE(database.upsert_download_task(task("server:s:1:u", "server", db::DownloadStatus::Running)));
    }
    {
        // Another launcher on this folder, which may be installing right now.
        auto const other = DataFolderLock::take(layout().root);
        ASSERT_TRUE(other) << other.error().message();
        EXPECT_EQ(other->use_at_start(), FolderUse::Alone);
        auto const state = build();
        ASSERT_TRUE(state);
        EXPECT_EQ(tasks_by_id(state->db)["1.20.4:version"].status, db::DownloadStatus::Running);
    }
    auto const state = build();
    ASSERT_TRUE(state);
    auto tasks = tasks_by_id(state->db);
    for (auto const* id : { "1.20.4:version", "1.20.4:assets" }) {
        SCOPED_TRACE(id);
        EXPECT_EQ(tasks[id].status, db::DownloadStatus::Failed);
        EXPECT_EQ(tasks[id].error, "The launcher closed before the install finished. Install the version again to resume.");
    }
    EXPECT_EQ(tasks["1.20.3:version"].status, db::DownloadStatus::Done);
    // Settled by its own rule.
    EXPECT_EQ(tasks["server:s:1:u"].status, db::DownloadStatus::Cancelled);
}

// A program holding "launcher.lock" exclusively (flock -x) once hung every command at its start, which waited for
// its shared lock without end. The start now waits a bounded time, names the lock in the log, and goes on as if
// another launcher used the folder: the rows another process may own stay as they are.
TEST_F(NewAppState, GoesOnWithoutTheFolderLockAForeignProgramKeeps)
{
    {
        auto database = open_database();
        ASSERT_TRUE(database.upsert_download_task(task("1.20.4:version", "version", db::DownloadStatus::Running)));
    }
    auto const lock_file = layout().root / "launcher.lock";
    core::UniqueFd foreign(::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(foreign.valid());
    ASSERT_EQ(::flock(foreign.get(), LOCK_EX), 0);

    db::testing::LogCapture log;
    auto options = this->options();
    options.folder_lock_wait = std::chrono::milliseconds(50);
    auto const state = build(std::move(options));
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->data_folder_lock);
    EXPECT_EQ(tasks_by_id(state->db)["1.20.4:version"].status, db::DownloadStatus::Running);
    EXPECT_NE(log.text().find(fmt::format("{} is held by another program", lock_file.string())), std::string::npos)
        << log.text();
}

TEST(DataFolderLock, TellsWhetherAnotherProcessHoldsTheFolderAndRefusesALink)
{
    orvane::testing::TempDir dir;
    {
        auto const first = DataFolderLock::take(dir.path());
        ASSERT_TRUE(first);
        EXPECT_EQ(first->use_at_start(), FolderUse::Alone);
        // Locks of two open files conflict like those of two processes.
        auto const second = DataFolderLock::take(dir.path());
        ASSERT_TRUE(second);
        EXPECT_EQ(second->use_at_start(), FolderUse::Shared);
    }
    auto const again = DataFolderLock::take(dir.path());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->use_at_start(), FolderUse::Alone);

    orvane::testing::TempDir linked;
    std::ofstream(linked.path() / "elsewhere") << "";
    fs::create_symlink(linked.path() / "elsewhere", linked.path() / "launcher.lock");
    auto const refused = DataFolderLock::take(linked.path());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), core::ErrorKind::InvalidInput);
}

TEST_F(NewAppState, TrimsTheActivityLogAndFinishedDownloads)
{
    {
        auto database = open_database();
        for (int i = 0; i < 20'001; ++i)
            database.insert_activity("2026-01-01T00:00:00Z", "info", "instance", fmt::format("row {}", i), std::nullopt);
        for (int i = 0; i < 250; ++i) {
            auto const status = std::array { db::DownloadStatus::Done, db::DownloadStatus::Failed, db::DownloadStatus::Cancelled }[i % 3];
            ASSERT_TRUE(database.upsert_download_task(task(fmt::format("finished:{}", i), "version", status,
                fmt::format("2026-01-01T00:{:02}:{:02}Z", i / 60, i % 60))));
        }
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(database.upsert_download_task(task(fmt::format("queued:{}", i), "version", db::DownloadStatus::Queued)));
    }
    auto const state = build();
    auto const activity = state->db.recent_activity(30'000).value();
    ASSERT_EQ(activity.size(), 20'000U);
    EXPECT_EQ(activity.front().message, "row 20000");
    EXPECT_EQ(activity.back().message, "row 1");

    auto tasks = tasks_by_id(state->db);
    EXPECT_EQ(tasks.size(), 203U);
    EXPECT_TRUE(tasks.contains("finished:249"));
    EXPECT_TRUE(tasks.contains("finished:50"));
    EXPECT_FALSE(tasks.contains("finished:49"));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(tasks.contains(fmt::format("queued:{}", i)));
}

TEST_F(NewAppState, KeepsTokensInMemoryWhenTheSecretsFolderIsBlocked)
{
    ASSERT_TRUE(core::ensure_data_dirs(layout()));
    std::ofstream(layout().root / "secrets") << "a file where the folder belongs";
    db::testing::LogCapture log;
    auto const state = build();
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->token_store->is_persistent());
    EXPECT_NE(log.text().find(fmt::format("WARN orvane::state: saved accounts unavailable, tokens stay in memory: "
                                          "i/o error at {}",
                  (layout().root / "secrets/accounts").string())),
        std::string::npos)
        << log.text();
    EXPECT_TRUE(state->token_store->save_tokens({ "abc", "r", "a", "u", "n" }));
    EXPECT_EQ(state->token_store->list_accounts().value(), std::vector<std::string> { "abc" });
}

// A damaged database is moved aside and a fresh one started; the player used to find an empty library while the
// instance folders were still on disk. They are listed again, and the activity page says where the old file went.
TEST_F(NewAppState, ListsInstanceFoldersAgainAfterTheDatabaseWasMovedAside)
{
    ASSERT_TRUE(core::ensure_data_dirs(layout()));
    auto const instances = layout().instances_dir();
    auto const kept = minecraft::create_instance(
        instances, { .name = "Kept World", .mc_version = "1.20.4", .memory_mb = 4096 });
    ASSERT_TRUE(kept) << kept.error().message();
    fs::create_directories(instances / "no-file");
    fs::create_directories(instances / "broken");
    std::ofstream(instances / "broken" / "instance.json") << "{ not json";
    fs::create_directory_symlink(instances / kept->id, instances / "linked");
    std::ofstream(layout().database_path(), std::ios::binary) << std::string(8192, 'x'); // Not a database.

    auto const state = build();
    ASSERT_TRUE(state);
    auto const rows = state->db.list_instances();
    ASSERT_TRUE(rows) << rows.error().message();
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().id, kept->id);
    EXPECT_EQ(rows->front().name, "Kept World");
    EXPECT_EQ(rows->front().created_at, kept->created_at);

    auto const moved = state->db.moved_aside();
    ASSERT_TRUE(moved);
    EXPECT_TRUE(fs::exists(*moved));
    auto const activity = state->db.recent_activity(10);
    ASSERT_TRUE(activity);
    ASSERT_FALSE(activity->empty());
    auto const& warning = activity->front();
    EXPECT_EQ(warning.level, "warn");
    EXPECT_NE(warning.message.find(moved->string()), std::string::npos) << warning.message;
    EXPECT_EQ(warning.details, "instance folders listed again: 1");
}

// Names shaped like a deletion's leftovers, planted by hand or made by another data folder sharing these folders:
// a start used to remove them with all they held, or move them into backups, for their names alone. A start now
// settles only the deletions its own data folder recorded, so each stays as it is.
TEST_F(NewAppState, LeavesNamesOfDeletionsItDidNotRecordAlone)
{
    ASSERT_TRUE(core::ensure_data_dirs(layout()));
    std::vector<fs::path> const planted {
        layout().instances_dir() / ".bar.removing-abc123",
        layout().instances_dir() / ".zzz.deleting-abc123",
        layout().servers_dir() / ".srv.removing-abc123",
        layout().backups_dir() / "instances" / ".old.copying-abc123",
        layout().backups_dir() / "servers" / ".s.copying-abc123",
    };
    for (auto const& folder : planted) {
        ASSERT_TRUE(core::create_folders(folder / "saves"));
        ASSERT_TRUE(core::write_file_bytes(folder / "saves" / "level.dat", "level"));
    }
    ASSERT_TRUE(core::write_file_bytes(layout().instances_dir() / ".note.removing-abc123", "note"));
    auto const before = orvane::testing::tree_of(layout().root);

    auto const state = build();
    ASSERT_TRUE(state);
    auto const after = orvane::testing::tree_of(layout().root);
    for (auto const& [path, content] : before) {
        SCOPED_TRACE(path);
        auto const kept = after.find(path);
        ASSERT_NE(kept, after.end());
        EXPECT_EQ(kept->second, content);
    }
}

// Move records a start cannot read: a link, a FIFO, a folder were passed over without a word, and a text that is no
// record was logged without naming its file, so nothing told the player what was left or where. Each is named in
// the log now and left as it is, and a link is never read through.
TEST_F(NewAppState, NamesEachMoveRecordItCannotReadInTheLog)
{
    ASSERT_TRUE(core::ensure_data_dirs(layout()));
    auto const records = layout().move_records_dir();
    ASSERT_TRUE(core::create_folders(records));
    auto const outside = m_dir.path() / "outside.move";
    ASSERT_TRUE(core::write_file_bytes(outside, R"({"token":"abc123","parent":"instances","name":"x",)"
                                                R"("backups":"backups/instances","wanted":"x-1"})"));
    fs::create_symlink(outside, records / "aaaaaa.move");
    ASSERT_EQ(::mkfifo((records / "bbbbbb.move").c_str(), 0600), 0);
    fs::create_directory(records / "cccccc.move");
    ASSERT_TRUE(core::write_file_bytes(records / "dddddd.move", "not a record"));

    db::testing::LogCapture const log;
    auto const state = build();
    ASSERT_TRUE(state);
    auto const text = log.text();
    for (auto const* name : { "aaaaaa.move", "bbbbbb.move", "cccccc.move", "dddddd.move" }) {
        SCOPED_TRACE(name);
        EXPECT_NE(text.find((records / name).string()), std::string::npos) << text;
        EXPECT_TRUE(fs::exists(fs::symlink_status(records / name)));
    }
    EXPECT_TRUE(fs::exists(outside));
}

// A database file cut to zero bytes (or deleted) opened as a new, empty library while the instances were on disk.
TEST_F(NewAppState, ListsInstanceFoldersAgainBesideAnEmptiedDatabase)
{
    ASSERT_TRUE(core::ensure_data_dirs(layout()));
    auto const kept = minecraft::create_instance(
        layout().instances_dir(), { .name = "Kept World", .mc_version = "1.20.4", .memory_mb = 4096 });
    ASSERT_TRUE(kept) << kept.error().message();
    {
        auto database = open_database();
    }
    for (char const* suffix : { "", "-wal", "-shm" })
        fs::remove(layout().database_path().string() + suffix);
    std::ofstream(layout().database_path(), std::ios::binary).flush(); // Zero bytes.

    auto const state = build();
    ASSERT_TRUE(state);
    auto const rows = state->db.list_instances();
    ASSERT_TRUE(rows) << rows.error().message();
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().id, kept->id);
    EXPECT_FALSE(state->db.moved_aside());
    auto const activity = state->db.recent_activity(10);
    ASSERT_TRUE(activity);
    ASSERT_FALSE(activity->empty());
    EXPECT_EQ(activity->front().level, "warn");
    EXPECT_EQ(activity->front().message, "The launcher's database was empty or missing; a new one was started");
    EXPECT_EQ(activity->front().details, "instance folders listed again: 1");

    // A first start has nothing to list and nothing to say.
    orvane::testing::TempDir other;
    auto options = this->options();
    options.layout = core::DataLayout { other.path() / "data" };
    auto const fresh = build(std::move(options));
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->db.recent_activity(10).value().empty());
}

TEST_F(NewAppState, FailsWhenTheDataFolderCannotBeMade)
{
    fs::create_directories(m_dir.path());
    std::ofstream(layout().root) << "a file where the data folder belongs";
    auto const state = new_app_state(options());
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error().kind(), core::ErrorKind::Io);
}
