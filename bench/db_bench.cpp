// The database work a user waits for: opening at start-up (integrity check included) with a well-used store,
// the start-up trim of the activity log, and a conversation search that has to read every message.
// The store holds 20,000 activity rows, 200 download tasks, 100 instances and 50,000 assistant messages.
#include <orvane/db/database.hpp>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using orvane::db::Database;

constexpr int activity_rows = 20'000;
constexpr int download_tasks = 200;
constexpr int instances = 100;
constexpr int conversations = 500;
constexpr int messages_per_conversation = 100;

void must(bool ok, char const* what)
{
    if (!ok) {
        fmt::print(stderr, "bench set-up failed: {}\n", what);
        std::abort();
    }
}

void fill(Database& db)
{
    for (int i = 0; i < activity_rows; ++i)
        db.insert_activity("2025-03-01T10:00:00Z", "info", "install", fmt::format("installed 1.21.{} (812 files)", i),
                           "42 bytes");
    for (int i = 0; i < download_tasks; ++i) {
        orvane::db::DownloadTask task;
        task.id = fmt::format("task-{}", i);
        task.kind = "version";
        task.label = fmt::format("Minecraft 1.21.{}", i);
        task.url = "https://piston-data.mojang.com/v1/objects/abc/client.jar";
        task.dest = fmt::format("/data/minecraft/versions/1.21.{0}/1.21.{0}.jar", i);
        task.status = orvane::db::DownloadStatus::Done;
        task.created_at = task.updated_at = "2025-03-01T10:00:00Z";
        must(db.upsert_download_task(task).has_value(), "download task");
    }
    for (int i = 0; i < instances; ++i) {
        orvane::db::InstanceRow row;
        row.id = fmt::format("instance-{:08x}", i);
        row.name = fmt::format("Instance {}", i);
        row.mc_version = "1.21.1";
        row.loader = "fabric";
        row.dir = "/data/instances/" + row.id;
        row.memory_mb = 4096;
        row.jvm_args = { "-XX:+UseG1GC" };
        row.created_at = row.updated_at = "2025-03-01T10:00:00Z";
        must(db.upsert_instance(row).has_value(), "instance");
    }
    for (int c = 0; c < conversations; ++c) {
        auto const id = fmt::format("conversation-{}", c);
        must(db.create_ai_conversation(id, "New conversation", "llama3", "2025-03-01T10:00:00Z").has_value(),
             "conversation");
        for (int m = 0; m < messages_per_conversation; ++m) {
            auto const role = m % 2 == 0 ? "user" : "assistant";
            auto const content = fmt::format("Message {} about memory settings, Java versions and crash reports "
                                             "for the instance the player asked about in this conversation.",
                                             m);
            must(db.append_ai_message(id, role, content, "2025-03-01T10:00:00Z").has_value(), "message");
        }
    }
}

// One populated store per run, removed when the program ends.
class Store {
public:
    Store() : m_folder(fs::temp_directory_path() / fmt::format("orvane-db-bench-{}", ::getpid()))
    {
        auto db = Database::open(file());
        must(db.has_value(), "open");
        fill(*db);
    }
    ~Store()
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    [[nodiscard]] fs::path file() const { return m_folder / "orvane.db"; }

private:
    fs::path m_folder;
};

Store const& store()
{
    static Store const instance;
    return instance;
}

void BM_OpenWithIntegrityCheck(benchmark::State& state)
{
    auto const& populated = store();
    for (auto _ : state) {
        auto db = Database::open(populated.file());
        must(db.has_value(), "open");
        benchmark::DoNotOptimize(db);
    }
}
BENCHMARK(BM_OpenWithIntegrityCheck)->Unit(benchmark::kMillisecond);

// At start-up the log is trimmed to the newest 20,000 rows; a run adds a handful, so most trims delete few.
void BM_PruneActivityAtStart(benchmark::State& state)
{
    auto db = Database::open(store().file());
    must(db.has_value(), "open");
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 5; ++i)
            db->log_activity("info", "launch", "game exited (60s, code 0)", std::nullopt);
        state.ResumeTiming();
        auto const deleted = db->prune_activity_log(20'000);
        must(deleted.has_value() && *deleted == 5, "prune");
    }
}
BENCHMARK(BM_PruneActivityAtStart)->Unit(benchmark::kMillisecond);

// A query found in no title and no message: every message is read.
void BM_ConversationSearch(benchmark::State& state)
{
    auto db = Database::open(store().file());
    must(db.has_value(), "open");
    for (auto _ : state) {
        auto found = db->search_ai_conversations("install fabric 100%", 50);
        must(found.has_value() && found->empty(), "search");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_ConversationSearch)->Unit(benchmark::kMillisecond);

} // namespace
