/*
 * Holds the SQL that creates the first set of tables and their indexes as one text of many
 * statements. It has to be run as a batch, since preparing it would compile the first statement
 * alone. Rows point to their owners by id: mods belong to instances and messages to conversations,
 * and both go when the owner is deleted, while a modpack stays and loses its instance_id. SQLite
 * acts on these references only on a connection where foreign keys are switched on.
 */
#include "schema_v1.hpp"

namespace orvane::db {

// IF NOT EXISTS leaves a table that is already there as it is, so a column edited here does not
// reach an existing database. Column types are only preferences to SQLite, which is why the Row
// readers check what each value really is. Defaults apply when an INSERT leaves the column out;
// save_server names port, so 25565 is not used there. AUTOINCREMENT keeps the ids of deleted rows
// from being given out again. The index on mods serves the instance filter of list_mods, and the
// one on ai_messages can give a conversation's messages in id order without a sort.
char const initial_schema_sql[] = R"sql(
CREATE TABLE IF NOT EXISTS meta (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS accounts (
    id TEXT PRIMARY KEY,
    kind TEXT NOT NULL,
    username TEXT NOT NULL,
    uuid TEXT,
    skin_model TEXT,
    created_at TEXT NOT NULL,
    last_used_at TEXT
);
CREATE TABLE IF NOT EXISTS instances (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    mc_version TEXT NOT NULL,
    loader TEXT NOT NULL,
    loader_version TEXT,
    dir TEXT NOT NULL,
    memory_mb INTEGER NOT NULL,
    java_path TEXT,
    jvm_args TEXT NOT NULL DEFAULT '[]',
    icon TEXT,
    notes TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    last_played_at TEXT,
    playtime_seconds INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_instances_recent ON instances (last_played_at DESC, created_at DESC);
CREATE TABLE IF NOT EXISTS versions (
    id TEXT PRIMARY KEY,
    mc_version TEXT NOT NULL,
    version_type TEXT NOT NULL,
    loader TEXT NOT NULL,
    loader_version TEXT,
    java_major INTEGER,
    installed_at TEXT NOT NULL,
    manifest_sha1 TEXT,
    verified_at TEXT
);
CREATE TABLE IF NOT EXISTS download_tasks (
    id TEXT PRIMARY KEY,
    kind TEXT NOT NULL,
    label TEXT NOT NULL,
    url TEXT NOT NULL,
    dest TEXT NOT NULL,
    expected_sha1 TEXT,
    bytes_total INTEGER,
    bytes_done INTEGER NOT NULL DEFAULT 0,
    status TEXT NOT NULL,
    error TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_download_tasks_status ON download_tasks (status);
CREATE TABLE IF NOT EXISTS servers (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    software TEXT NOT NULL,
    mc_version TEXT NOT NULL,
    build TEXT,
    dir TEXT NOT NULL,
    port INTEGER NOT NULL DEFAULT 25565,
    memory_mb INTEGER NOT NULL,
    java_path TEXT,
    jvm_args TEXT NOT NULL DEFAULT '[]',
    auto_restart INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS mods (
    id TEXT PRIMARY KEY,
    instance_id TEXT NOT NULL REFERENCES instances(id) ON DELETE CASCADE,
    filename TEXT NOT NULL,
    kind TEXT NOT NULL,
    source TEXT NOT NULL,
    project_id TEXT,
    version_id TEXT,
    version_number TEXT,
    sha1 TEXT,
    verified INTEGER NOT NULL DEFAULT 0,
    enabled INTEGER NOT NULL DEFAULT 1,
    installed_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_mods_instance ON mods (instance_id);
CREATE TABLE IF NOT EXISTS modpacks (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    source TEXT NOT NULL,
    project_id TEXT,
    version_id TEXT,
    instance_id TEXT REFERENCES instances(id) ON DELETE SET NULL,
    imported_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS activity_log (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    at TEXT NOT NULL,
    level TEXT NOT NULL,
    source TEXT NOT NULL,
    message TEXT NOT NULL,
    details TEXT
);
CREATE INDEX IF NOT EXISTS idx_activity_at ON activity_log (at DESC);
CREATE TABLE IF NOT EXISTS ai_conversations (
    id TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    model TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS ai_messages (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    conversation_id TEXT NOT NULL REFERENCES ai_conversations(id) ON DELETE CASCADE,
    role TEXT NOT NULL,
    content TEXT NOT NULL,
    created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_ai_messages_conversation ON ai_messages (conversation_id, id);
CREATE TABLE IF NOT EXISTS ai_actions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    at TEXT NOT NULL,
    tool TEXT NOT NULL,
    payload TEXT NOT NULL,
    outcome TEXT NOT NULL,
    detail TEXT
);
CREATE TABLE IF NOT EXISTS update_history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    at TEXT NOT NULL,
    from_version TEXT,
    to_version TEXT NOT NULL,
    channel TEXT NOT NULL,
    outcome TEXT NOT NULL
);
)sql";

} // namespace orvane::db
