/*
 * Loads, checks, edits and stores a server's whitelist.json and ops.json. Both lists share the
 * same templates, with operator levels checked at compile-time branches for OpsEntry. A caller
 * reads a list, changes the vector in memory with the upsert and remove functions, then writes it
 * back; the edits themselves check nothing and touch no file. Entries must carry hyphenated UUIDs,
 * which parse_uuid produces from the plain form.
 */
#include <orvane/core/ascii_case.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/servers/player_lists.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <type_traits>

namespace orvane::servers {

namespace fs = std::filesystem;

namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

Status check_level(OpsEntry const& entry)
{
    if (entry.level < 1 || entry.level > 4)
        return fail(core::CoreError::invalid_input(
            fmt::format("operator level for {} must be between 1 and 4", entry.name)));
    return {};
}

// An absent or blank file gives an empty list, but one bad UUID or operator level fails the whole
// read. Names are not checked here, only on writing.
template <class Entry>
Result<std::vector<Entry>> read_list(fs::path const& file, std::string_view what)
{
    std::error_code error;
    // The overload taking `error` reports a failed check as false instead of throwing.
    if (!fs::is_regular_file(file, error))
        return std::vector<Entry>();
    auto const text = ORVANE_TRY(core::read_document_file(file));
    if (core::is_blank(text))
        return std::vector<Entry>();
    auto list = json::from_json<std::vector<Entry>>(text);
    if (!list)
        return fail(core::CoreError::invalid_input(
            fmt::format("{} is not a valid {}: {}", file.string(), what, list.error().text())));
    for (auto const& entry : *list) {
        ORVANE_TRY(check_hyphenated_uuid(entry.uuid));
        // Must stay `if constexpr`: check_level takes an OpsEntry, so the call would not compile
        // for the whitelist's entries.
        if constexpr (std::is_same_v<Entry, OpsEntry>)
            ORVANE_TRY(check_level(entry));
    }
    return std::move(*list);
}

// Checks the complete list before touching the file, so a refused entry leaves the stored list as
// it was.
template <class Entry>
Status write_list(fs::path const& file, std::vector<Entry> const& list)
{
    for (auto const& entry : list) {
        ORVANE_TRY(check_hyphenated_uuid(entry.uuid));
        ORVANE_TRY(validate_player_name(entry.name));
        if constexpr (std::is_same_v<Entry, OpsEntry>)
            ORVANE_TRY(check_level(entry));
    }
    return core::replace_file(file, json::to_json(list, json::Layout::Pretty));
}

// The first entry sharing either the UUID or the name is replaced whole and keeps its position;
// without a match the entry goes to the end. Matching on both means a renamed player, with the
// same UUID and a new name, updates the old entry.
template <class Entry>
void upsert(std::vector<Entry>& list, Entry entry)
{
    auto const match = std::find_if(list.begin(), list.end(), [&](Entry const& listed) {
        return core::equals_ignoring_ascii_case(listed.uuid, entry.uuid)
            || core::equals_ignoring_ascii_case(listed.name, entry.name);
    });
    if (match == list.end())
        list.push_back(std::move(entry));
    else
        *match = std::move(entry);
}

template <class Entry>
void remove_named(std::vector<Entry>& list, std::string_view name)
{
    // Just the wanted name is trimmed, not the listed ones; each entry that matches is erased, and
    // no match leaves the list unchanged.
    auto const wanted = core::trim_unicode_whitespace(name);
    std::erase_if(list, [&](Entry const& entry) { return core::equals_ignoring_ascii_case(entry.name, wanted); });
}

} // namespace

// Judges the trimmed text but returns no copy of it, so a caller needing the trimmed name must
// trim again, as resolve_player does.
Status validate_player_name(std::string_view name)
{
    auto const text = core::trim_unicode_whitespace(name);
    auto const count = core::utf8_character_count(text);
    if (count < 3 || count > 16)
        return fail(core::CoreError::invalid_input(fmt::format("player name must be 3 to 16 characters: {}", name)));
    // Length counts characters while this test looks at bytes: "Zoé" passes as 3 characters, then
    // fails here because the bytes of "é" lie outside the ASCII ranges.
    bool const allowed = std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (!allowed)
        return fail(core::CoreError::invalid_input(
            fmt::format("player name may only contain letters, digits and underscore: {}", name)));
    return {};
}

// Drops hyphens wherever they stand, requires 32 hex digits, and cuts them 8-4-4-4-12, giving the
// 36-character form check_hyphenated_uuid accepts. Letter case is kept, which is why upsert
// compares UUIDs ignoring case.
Result<std::string> parse_uuid(std::string_view text)
{
    std::string digits;
    for (char const c : text)
        if (c != '-')
            digits += c;
    if (digits.size() != 32 || !std::all_of(digits.begin(), digits.end(), is_hex_digit))
        return fail(core::CoreError::invalid_input(fmt::format("not a UUID: {}", text)));
    return fmt::format("{}-{}-{}-{}-{}", digits.substr(0, 8), digits.substr(8, 4), digits.substr(12, 4),
                       digits.substr(16, 4), digits.substr(20));
}

Status check_hyphenated_uuid(std::string_view text)
{
    bool ok = text.size() == 36;
    // `ok` starts as the length test and also guards the loop, so text of another length is never
    // indexed and the first wrong character ends the scan.
    for (std::size_t i = 0; ok && i < text.size(); ++i) {
        bool const hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
        ok = hyphen_place ? text[i] == '-' : is_hex_digit(text[i]);
    }
    if (!ok)
        return fail(core::CoreError::invalid_input(fmt::format("not a hyphenated UUID: {}", text)));
    return {};
}

Result<std::vector<WhitelistEntry>> read_whitelist(fs::path const& server_dir)
{
    return read_list<WhitelistEntry>(server_dir / "whitelist.json", "whitelist");
}

Result<std::vector<OpsEntry>> read_ops(fs::path const& server_dir)
{
    return read_list<OpsEntry>(server_dir / "ops.json", "ops list");
}

Status write_whitelist(fs::path const& server_dir, std::vector<WhitelistEntry> const& list)
{
    return write_list(server_dir / "whitelist.json", list);
}

Status write_ops(fs::path const& server_dir, std::vector<OpsEntry> const& list)
{
    return write_list(server_dir / "ops.json", list);
}

void upsert_whitelist_entry(std::vector<WhitelistEntry>& list, WhitelistEntry entry) { upsert(list, std::move(entry)); }

void upsert_ops_entry(std::vector<OpsEntry>& list, OpsEntry entry) { upsert(list, std::move(entry)); }

void remove_whitelisted_by_name(std::vector<WhitelistEntry>& list, std::string_view name) { remove_named(list, name); }

void remove_op_by_name(std::vector<OpsEntry>& list, std::string_view name) { remove_named(list, name); }

} // namespace orvane::servers
