// The launcher's store: one SQLite file, one connection behind one lock, and every query the launcher runs.
//
// Every method is synchronous and may be called from any thread; it waits for the lock on the caller's thread
// and holds it for its whole run, so no two operations interleave on the connection. Failures are `Database`
// (the engine's message, or "database mutex was poisoned") unless a method names another kind.
#pragma once

#include <orvane/core/json.hpp>
#include <orvane/core/result.hpp>
#include <orvane/db/activity.hpp>
#include <orvane/db/assistant.hpp>
#include <orvane/db/download_tasks.hpp>
#include <orvane/db/instances.hpp>
#include <orvane/db/mods.hpp>
#include <orvane/db/servers.hpp>
#include <orvane/db/update_history.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::db {

// The newest schema this launcher knows; a file at a higher version is refused.
inline constexpr std::uint32_t newest_schema_version = 1;
// The most rows one listing of conversations, or of applied assistant actions, gives whatever the limit asked.
inline constexpr std::uint32_t max_listed_conversations = 500;
inline constexpr std::uint32_t max_listed_actions = 200;

struct SettingRow {
    std::string key;
    std::string value; // The compact JSON text of the setting's value.

    friend bool operator==(SettingRow const&, SettingRow const&) = default;
};

// How long every connection to the file waits for another process's hold on it (a start checking or migrating it,
// a command writing) before it answers "database is locked".
inline constexpr std::chrono::milliseconds default_busy_wait { 5000 };

class Database {
public:
    // Creates the parent folder, checks an existing file, configures the connection (WAL, synchronous NORMAL,
    // foreign keys, `busy_wait` as the busy timeout) and migrates it to the newest schema. A file the engine reports as
    // corrupt or not a database is moved aside (with its -wal, -shm and -journal files) and a fresh one started;
    // the move is logged and kept in moved_aside(). Io for the parent folder or a failed move; Database for a file that is busy,
    // locked or unreadable (left in place), a newer schema, or a failed migration; a path longer than the engine
    // takes reads "cannot open {file}: its path is {n} bytes long, more than the {max} the database engine can
    // open". Blocks on the file system.
    [[nodiscard]] static Result<Database> open(std::filesystem::path const& file,
                                               std::chrono::milliseconds busy_wait = default_busy_wait);

    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;
    ~Database();

    // Where open() moved a damaged file before starting this fresh one; nullopt when it moved nothing.
    [[nodiscard]] std::optional<std::filesystem::path> const& moved_aside() const { return m_moved_aside; }
    // open() found no schema in the file: it was missing, empty (a zero-length file is an empty database to the
    // engine) or moved aside, and this database started with no rows.
    [[nodiscard]] bool started_empty() const { return m_started_empty; }

    // The schema version stored in the file.
    [[nodiscard]] Result<std::uint32_t> schema_version();

    // --- settings: one row per key of the settings record's JSON form ---
    [[nodiscard]] Result<std::vector<SettingRow>> load_setting_rows();
    // Upserts one row per member of `object`, in ascending byte order of the key; no enclosing transaction, so
    // the rows before a failure stay written. Rows for other keys are left alone.
    [[nodiscard]] Status store_setting_rows(json::Value const& object);

    // --- launcher update history ---
    // Records a request about to start an installer; returns the new row's id.
    [[nodiscard]] Result<std::int64_t> insert_update_request(std::string_view at, std::string_view from_version,
                                                             std::string_view to_version, std::string_view channel);
    // An id that names no row is not an error.
    [[nodiscard]] Status mark_update_installer_failed(std::int64_t id);
    // Decides every open request: "installed" when it aimed at `running_version`, else "not_observed".
    [[nodiscard]] Status reconcile_update_history(std::string_view running_version);
    // Newest first.
    [[nodiscard]] Result<std::vector<UpdateHistoryEntry>> recent_update_history(std::uint32_t limit);

    // --- instances and installed versions ---
    // Played instances most recently played first, then the others most recently created first; within one second,
    // the row written later first.
    [[nodiscard]] Result<std::vector<InstanceRow>> list_instances();
    // NotFound "instance {id}".
    [[nodiscard]] Result<InstanceRow> get_instance(std::string_view id);
    // Inserts or replaces every field but `created_at`, which the first insert fixes.
    [[nodiscard]] Status upsert_instance(InstanceRow const& row);
    // Reads the row, lets `change` make the new one and stores it, in one write transaction that also holds off
    // every other program's writes (they wait up to the busy timeout): what `change` writes beside the row (the
    // instance's file) is written in the same order as the rows, so the last to store the row is also the last to
    // write the file. A failure of `change` stores nothing and is returned. NotFound "instance {id}". The
    // connection's lock is held meanwhile: `change` must not use this database.
    [[nodiscard]] Result<InstanceRow> change_instance(std::string_view id,
                                                      std::function<Result<InstanceRow>(InstanceRow)> const& change);
    // Also deletes the instance's mods and detaches its modpacks. Durably: the deletion's commit is synced to the
    // disk before this returns, as a step that removes the instance's files after it needs. NotFound "instance {id}".
    [[nodiscard]] Status delete_instance_durably(std::string_view id);
    // Sets last_played_at and updated_at to `at` and adds `session_seconds` to the play time; an unknown id is
    // not an error.
    [[nodiscard]] Status mark_instance_played(std::string_view id, std::string_view at, std::int64_t session_seconds);
    // The instance and all its mods in one transaction: all are stored or none.
    [[nodiscard]] Status save_instance_with_mods(InstanceRow const& row, std::vector<ModRow> const& mods);
    [[nodiscard]] Status upsert_version(VersionRow const& row);

    // --- download tasks ---
    // Keeps `kind`, `label` and `created_at` of the first insert.
    [[nodiscard]] Status upsert_download_task(DownloadTask const& task);
    // Newest created first; same-second tasks latest inserted first.
    [[nodiscard]] Result<std::vector<DownloadTask>> recent_download_tasks(std::uint32_t limit);
    // Tasks whose stored status is "queued" or "running".
    [[nodiscard]] Result<std::vector<DownloadTask>> active_download_tasks();
    // Deletes the finished tasks beyond the `keep` most recently updated ones; returns how many went.
    [[nodiscard]] Result<std::uint64_t> prune_download_tasks(std::uint32_t keep);

    // --- servers ---
    // By name, ASCII letters compared without case.
    [[nodiscard]] Result<std::vector<ServerRow>> list_servers();
    // NotFound "server {id}".
    [[nodiscard]] Result<ServerRow> get_server(std::string_view id);
    // Inserts or replaces every field but `created_at`.
    [[nodiscard]] Status save_server(ServerRow const& row);
    // Durably, as delete_instance_durably. NotFound "server {id}".
    [[nodiscard]] Status delete_server_durably(std::string_view id);

    // --- mods ---
    // By kind, then file name, both byte by byte.
    [[nodiscard]] Result<std::vector<ModRow>> list_mods(std::string_view instance_id);
    // Keeps `instance_id` and `installed_at` of the first insert. An unknown instance fails on the foreign key.
    [[nodiscard]] Status upsert_mod(ModRow const& row);
    // NotFound "mod {id}".
    [[nodiscard]] Status delete_mod(std::string_view id);
    // NotFound "mod {id}"; setting the value a row already has succeeds.
    [[nodiscard]] Status set_mod_enabled(std::string_view id, bool enabled);

    // --- activity log ---
    // The log records work; it never fails it. A row that cannot be written is logged as a warning and the
    // caller goes on.
    void insert_activity(std::string_view at, std::string_view level, std::string_view source,
                         std::string_view message, std::optional<std::string_view> details);
    // insert_activity stamped with the current time.
    void log_activity(std::string_view level, std::string_view source, std::string_view message,
                      std::optional<std::string_view> details);
    // Highest id (latest written) first.
    [[nodiscard]] Result<std::vector<ActivityEntry>> recent_activity(std::uint32_t limit);
    // Keeps the `keep` latest rows; returns how many went.
    [[nodiscard]] Result<std::uint64_t> prune_activity_log(std::uint32_t keep);

    // --- assistant conversations ---
    // A duplicate id fails.
    [[nodiscard]] Status create_ai_conversation(std::string_view id, std::string_view title,
                                                std::optional<std::string_view> model, std::string_view at);
    // Most recently updated first, at most min(limit, max_listed_conversations).
    [[nodiscard]] Result<std::vector<ConversationSummary>> list_ai_conversations(std::uint32_t limit);
    // Conversations whose title or any message contains `query` (trimmed; ASCII letters without case, `%`, `_`
    // and `\` literally). A blank query lists them all. At most min(limit, max_listed_conversations).
    [[nodiscard]] Result<std::vector<ConversationSummary>> search_ai_conversations(std::string_view query,
                                                                                   std::uint32_t limit);
    // NotFound "conversation {id}".
    [[nodiscard]] Result<ConversationSummary> get_ai_conversation(std::string_view id);
    // An unknown id is not an error.
    [[nodiscard]] Status set_ai_conversation_model(std::string_view id, std::string_view model, std::string_view at);
    // Deletes its messages too. NotFound "conversation {id}".
    [[nodiscard]] Status delete_ai_conversation(std::string_view id);

    // --- assistant messages ---
    // Stores the message and touches the conversation; the first "user" message names it after its first line.
    // Returns the message id. The message stays stored when touching the conversation fails.
    [[nodiscard]] Result<std::int64_t> append_ai_message(std::string_view conversation_id, std::string_view role,
                                                         std::string_view content, std::string_view at);
    // The `limit` newest messages, oldest first.
    [[nodiscard]] Result<std::vector<AiMessageRow>> recent_ai_messages(std::string_view conversation_id,
                                                                       std::uint32_t limit);

    // --- assistant actions ---
    [[nodiscard]] Result<std::int64_t> insert_ai_action(std::string_view at, std::string_view tool,
                                                        std::string_view payload, std::string_view outcome,
                                                        std::optional<std::string_view> detail);
    // NotFound "action {id}".
    [[nodiscard]] Result<AiActionRow> get_ai_action(std::int64_t id);
    // Newest first, at most min(limit, max_listed_actions).
    [[nodiscard]] Result<std::vector<AiActionRow>> recent_ai_actions(std::uint32_t limit);
    // NotFound "action {id}"; undoing twice succeeds.
    [[nodiscard]] Status mark_ai_action_undone(std::int64_t id);

private:
    struct Connection; // sqlite3 and the lock live in src/.
    explicit Database(std::unique_ptr<Connection> connection);

    [[nodiscard]] Status apply_pragmas(std::chrono::milliseconds busy_wait);
    [[nodiscard]] Status run_migrations();

    std::unique_ptr<Connection> m_connection;
    std::optional<std::filesystem::path> m_moved_aside;
    bool m_started_empty = false;
};

} // namespace orvane::db
