/*
 * Reads and writes settings as key and value rows, where each value is the JSON text of one
 * top-level member.
 */
#include "connection.hpp"

#include <algorithm>

namespace orvane::db {

Result<std::vector<SettingRow>> Database::load_setting_rows()
{
    auto session = ORVANE_TRY(m_connection->lock());
    auto statement = ORVANE_TRY(session.query("SELECT key, value FROM settings"));
    return statement.read_all([](Row const& row) -> Result<SettingRow> {
        return SettingRow { ORVANE_TRY(row.text(0)), ORVANE_TRY(row.text(1)) };
    });
}

Status Database::store_setting_rows(json::Value const& object)
{
    if (!object.is_object())
        return fail(core::CoreError::invalid_input("settings are stored from a JSON object"));
    std::vector<json::Member const*> members;
    for (auto const& member : object.members())
        members.push_back(&member);
    // Sorting pointers leaves the caller's object untouched. The stable sort keeps equal keys in
    // their order, so the last one wins: "a" as 1 and then 2 ends up stored as 2.
    std::stable_sort(members.begin(), members.end(), [](auto const* a, auto const* b) { return a->key < b->key; });

    auto session = ORVANE_TRY(m_connection->lock());
    auto statement = ORVANE_TRY(session.prepare("INSERT INTO settings (key, value) VALUES (?1, ?2)\n"
                                                "ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
    for (auto const* member : members) {
        // SQLite refuses to bind to a statement that has run and was not reset. On the first pass
        // this changes nothing.
        statement.reset();
        ORVANE_TRY(statement.bind(member->key, json::write(member->value)));
        ORVANE_TRY(statement.run());
    }
    return {};
}

} // namespace orvane::db
