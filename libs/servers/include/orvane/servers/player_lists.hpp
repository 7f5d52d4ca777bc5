// A server folder's whitelist.json and ops.json: reading them strictly, checking every entry before a write, and
// the edits the launcher makes while the server is stopped.
#pragma once

#include <orvane/core/json_codec.hpp>
#include <orvane/core/result.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::servers {

struct WhitelistEntry {
    std::string uuid; // Hyphenated.
    std::string name;
    friend bool operator==(WhitelistEntry const&, WhitelistEntry const&) = default;
};

struct OpsEntry {
    std::string uuid; // Hyphenated.
    std::string name;
    std::uint8_t level = 4; // 1 to 4.
    bool bypasses_player_limit = false;
    friend bool operator==(OpsEntry const&, OpsEntry const&) = default;
};

// InvalidInput "player name must be 3 to 16 characters: {name}" or "player name may only contain letters, digits
// and underscore: {name}" (the name as given) unless the trimmed name is 3 to 16 ASCII letters, digits or '_'.
[[nodiscard]] Status validate_player_name(std::string_view name);

// The 32 hexadecimal digits left after removing every '-', regrouped 8-4-4-4-12 in their own case. InvalidInput
// "not a UUID: {text}" otherwise. Pure.
[[nodiscard]] Result<std::string> parse_uuid(std::string_view text);

// InvalidInput "not a hyphenated UUID: {text}" unless it is 8-4-4-4-12 hexadecimal digits. Pure.
[[nodiscard]] Status check_hyphenated_uuid(std::string_view text);

// The folder's list; empty when the file is missing or blank. InvalidInput "{path} is not a valid whitelist: {why}"
// ("... ops list: ...") for a document that does not read, or an entry's own refusal (a UUID that is not
// hyphenated, an operator level outside 1 to 4); Io. Blocks on the file system.
[[nodiscard]] Result<std::vector<WhitelistEntry>> read_whitelist(std::filesystem::path const& server_dir);
[[nodiscard]] Result<std::vector<OpsEntry>> read_ops(std::filesystem::path const& server_dir);

// Checks every entry (UUID, name rule, operator level), writing nothing at the first refusal, then replaces the
// file through `<file>.tmp` with the list written pretty ("[]" when empty). Io with the path that failed.
[[nodiscard]] Status write_whitelist(std::filesystem::path const& server_dir, std::vector<WhitelistEntry> const& list);
[[nodiscard]] Status write_ops(std::filesystem::path const& server_dir, std::vector<OpsEntry> const& list);

// Replaces, in place, the first entry with the same UUID or the same name (ASCII case ignored for both), else
// appends. Pure.
void upsert_whitelist_entry(std::vector<WhitelistEntry>& list, WhitelistEntry entry);
void upsert_ops_entry(std::vector<OpsEntry>& list, OpsEntry entry);

// Removes every entry named `name` (trimmed; ASCII case ignored); the rest keep their order. Pure.
void remove_whitelisted_by_name(std::vector<WhitelistEntry>& list, std::string_view name);
void remove_op_by_name(std::vector<OpsEntry>& list, std::string_view name);

} // namespace orvane::servers

namespace orvane::json {

template <>
struct Codec<servers::WhitelistEntry> : RecordCodec<servers::WhitelistEntry> {
    static constexpr std::string_view name = "WhitelistEntry";
    static constexpr auto fields = std::tuple {
        required("uuid", &servers::WhitelistEntry::uuid),
        required("name", &servers::WhitelistEntry::name),
    };
};

template <>
struct Codec<servers::OpsEntry> : RecordCodec<servers::OpsEntry> {
    static constexpr std::string_view name = "OpsEntry";
    static constexpr auto fields = std::tuple {
        required("uuid", &servers::OpsEntry::uuid),
        required("name", &servers::OpsEntry::name),
        defaulted("level", &servers::OpsEntry::level),
        defaulted("bypassesPlayerLimit", &servers::OpsEntry::bypasses_player_limit),
    };
};

} // namespace orvane::json
