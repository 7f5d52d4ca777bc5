#pragma once

namespace orvane::db {

// Schema version 1: fourteen tables and five indexes, every statement "IF NOT EXISTS" so a batch that stopped
// part way completes on the next run.
extern char const initial_schema_sql[];

} // namespace orvane::db
