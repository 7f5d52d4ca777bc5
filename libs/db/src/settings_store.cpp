/*
 * Turns settings into JSON members for storage and back again. Loading starts from the defaults,
 * lays the stored rows over them, converts the result and sanitizes it, so a key that was not
 * stored gets its default.
 */
#include <orvane/core/log.hpp>
#include <orvane/core/settings_json.hpp>
#include <orvane/db/database.hpp>
#include <orvane/db/settings_store.hpp>

namespace orvane::db {

namespace {

// Replaces the value where the key stands, or appends a new member, so overlaying does not add a
// second member for a key.
void put_member(json::Value& object, std::string const& key, json::Value value)
{
    for (auto& member : object.members()) {
        if (member.key == key) {
            member.value = std::move(value);
            return;
        }
    }
    object.members().push_back(json::Member { key, {}, std::move(value) });
}

// The defaults overlaid with every stored value that still parses as JSON.
Result<json::Value> merge_with_defaults(std::vector<SettingRow> const& rows)
{
    // The defaults take a round trip through JSON text to become an object whose members can be
    // replaced one by one.
    auto object = ORVANE_TRY(
        json::parse(json::to_json(core::default_settings())).map_error(&json::to_core_error));
    for (auto const& row : rows) {
        auto value = json::parse(row.value);
        // The object already holds the defaults, so skipping a row leaves the default in force for
        // that key.
        if (!value) {
            ORVANE_LOG_WARN("orvane::db", "ignoring a setting that is no longer valid JSON", { { "key", row.key } });
            continue;
        }
        put_member(object, row.key, std::move(*value));
    }
    return object;
}

} // namespace

Result<core::Settings> load_settings(Database& database)
{
    auto const rows = ORVANE_TRY(database.load_setting_rows());
    auto const object = ORVANE_TRY(merge_with_defaults(rows));
    // A stored value unfit for its field sets the whole stored record aside, not only that key.
    auto settings = json::from_value<core::Settings>(object).value_or(core::default_settings());
    (void)core::sanitize_settings(settings);
    return settings;
}

Status save_settings(Database& database, core::Settings const& settings)
{
    auto const object
        = ORVANE_TRY(json::parse(json::to_json(settings)).map_error(&json::to_core_error));
    // This inserts or updates rows but removes none, so a stored key that the settings no longer
    // have stays in the table.
    return database.store_setting_rows(object);
}

} // namespace orvane::db
