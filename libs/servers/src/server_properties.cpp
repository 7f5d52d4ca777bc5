/*
 * Reads, checks, edits and writes a server's properties file. A save merges the edits into the
 * stored file, validates the merged whole and writes it only if no issue is an error; warnings are
 * returned but do not block. Validation runs table-driven checks for numbers, booleans and
 * choices, then the world folder name, then general warnings. Keys missing from the file are not
 * reported as errors, and default_server_properties can fill in the common ones.
 */
#include <orvane/core/file_io.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/servers/server_properties.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

namespace orvane::servers {

namespace fs = std::filesystem;
using core::IssueSeverity;
using core::PropertyIssue;

namespace {

// Both bounds are allowed values: a view-distance of 2 or 32 passes, 33 does not.
struct NumberRow {
    std::string_view key;
    std::int64_t low;
    std::int64_t high;
};

constexpr std::array number_rows {
    NumberRow { "server-port", 1, 65535 },
    NumberRow { "query.port", 1, 65535 },
    NumberRow { "max-players", 1, 10000 },
    NumberRow { "view-distance", 2, 32 },
    NumberRow { "simulation-distance", 2, 32 },
    NumberRow { "spawn-protection", 0, 1000 },
    NumberRow { "player-idle-timeout", 0, 1440 },
    NumberRow { "op-permission-level", 1, 4 },
    NumberRow { "function-permission-level", 1, 4 },
    NumberRow { "entity-broadcast-range-percentage", 10, 1000 },
};

constexpr std::array<std::string_view, 8> boolean_keys { "online-mode", "white-list", "enforce-whitelist", "pvp",
    "allow-flight", "enable-command-block", "hardcore", "enable-query" };

// Each row holds exactly four values. A shorter row would leave empty strings in the array, and an
// empty setting would then pass as a valid choice.
struct ChoiceRow {
    std::string_view key;
    std::array<std::string_view, 4> values;
};

constexpr std::array choice_rows {
    ChoiceRow { "difficulty", { "peaceful", "easy", "normal", "hard" } },
    ChoiceRow { "gamemode", { "survival", "creative", "adventure", "spectator" } },
};

constexpr std::size_t max_motd_characters = 200; // Clients cut a longer one.
constexpr std::size_t max_world_name_characters = 64;

std::string_view trimmed(std::string_view text) { return core::trim_unicode_whitespace(text); }

// An optional sign and at least one digit, nothing else, within the signed 64-bit range.
std::optional<std::int64_t> whole_number(std::string_view text)
{
    // "-5" is parsed with its sign and "+5" as "5". A lone "-" leaves no digits, and "+-5" fails
    // because the second sign is not a digit.
    auto const negative = text.starts_with('-');
    auto digits = text;
    if (negative || digits.starts_with('+'))
        digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // from_chars reads a minus sign but not a plus sign.
    auto const number = negative ? text : digits;
    std::int64_t value = 0;
    auto const [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // This catches numbers outside the 64-bit range, which the digit check above lets through.
    if (error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return value;
}

void add_number_issues(core::PropertiesFile const& file, std::vector<PropertyIssue>& issues)
{
    for (auto const& row : number_rows) {
        auto const value = core::property_value(file, row.key);
        // A missing key is no issue.
        if (!value)
            continue;
        // Spaces around the value are ignored for the check, but the message quotes the value as
        // it stands in the file.
        auto const number = whole_number(trimmed(*value));
        if (!number)
            issues.push_back({ std::string(row.key), fmt::format("`{}` is not a number", *value), IssueSeverity::Error });
        else if (*number < row.low || *number > row.high)
            issues.push_back({ std::string(row.key), fmt::format("must be between {} and {}", row.low, row.high),
                               IssueSeverity::Error });
    }
}

void add_boolean_issues(core::PropertiesFile const& file, std::vector<PropertyIssue>& issues)
{
    for (auto const key : boolean_keys) {
        auto const value = core::property_value(file, key);
        if (!value)
            continue;
        auto const text = trimmed(*value);
        if (text != "true" && text != "false")
            issues.push_back({ std::string(key), "must be `true` or `false`", IssueSeverity::Error });
    }
}

void add_choice_issues(core::PropertiesFile const& file, std::vector<PropertyIssue>& issues)
{
    for (auto const& row : choice_rows) {
        auto const value = core::property_value(file, row.key);
        if (!value)
            continue;
        // The comparison is case-sensitive: "hard" passes and "Hard" is reported.
        auto const text = trimmed(*value);
        if (std::find(row.values.begin(), row.values.end(), text) == row.values.end())
            issues.push_back({ std::string(row.key), fmt::format("must be one of {}", fmt::join(row.values, ", ")),
                               IssueSeverity::Error });
    }
}

void add_warnings(core::PropertiesFile const& file, std::vector<PropertyIssue>& issues)
{
    // A missing motd gives no warning; one that is present but blank does.
    if (auto const motd = core::property_value(file, "motd")) {
        if (core::utf8_character_count(*motd) > max_motd_characters)
            issues.push_back(
                { "motd", "the MOTD is longer than 200 characters; clients truncate it", IssueSeverity::Warning });
        if (core::is_blank(*motd))
            issues.push_back({ "motd", "the MOTD is empty", IssueSeverity::Warning });
    }
    if (core::property_value(file, "online-mode") == "false")
        issues.push_back({ "online-mode",
                           "authentication is off: anyone can join with any name, and nothing proves who they are",
                           IssueSeverity::Warning });
    // A missing key compares unequal to any text. An absent enforce-whitelist therefore still
    // triggers this warning, while an absent white-list does not.
    if (core::property_value(file, "white-list") == "true" && core::property_value(file, "enforce-whitelist") != "true")
        issues.push_back({ "enforce-whitelist",
                           "the whitelist is on but not enforced for players already connected; enabling it removes "
                           "them on reload",
                           IssueSeverity::Warning });
}

// The server's keys are a few dozen characters; its longest values (a resource-pack address, generator settings)
// a few KiB. An edit past these is refused, so the file stays one the server and the page can read.
constexpr std::size_t max_key_bytes = 256;
constexpr std::size_t max_value_bytes = 32 * 1024;
// An overlong key is cut to this many characters in the issue, so that the refusal does not carry
// the whole key back.
constexpr std::size_t shown_key_characters = 64;

std::vector<PropertyIssue> oversized_edits(std::vector<PropertyEntry> const& edits)
{
    std::vector<PropertyIssue> issues;
    // The limits count bytes after trimming, not characters. The key is tested first, so an edit
    // with both parts too long gives one issue, about the key.
    for (auto const& edit : edits) {
        auto const key = trimmed(edit.key);
        if (key.size() > max_key_bytes)
            issues.push_back({ core::utf8_first_characters(key, shown_key_characters) + "\u2026",
                               fmt::format("the key is longer than {} bytes", max_key_bytes), IssueSeverity::Error });
        else if (trimmed(edit.value).size() > max_value_bytes)
            issues.push_back({ std::string(key), fmt::format("the value is longer than {} bytes", max_value_bytes),
                               IssueSeverity::Error });
    }
    return issues;
}

// Tells apart two cases: no file gives a successful result holding an empty optional, while a file
// that cannot be read gives an error.
Result<std::optional<core::PropertiesFile>> read_stored(fs::path const& file)
{
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        return std::optional<core::PropertiesFile>();
    auto const text = ORVANE_TRY(core::read_document_file(file));
    return std::optional(core::parse_properties(text));
}

} // namespace

// Adds the defaults that the given file lacks and leaves its own values alone. With a file that
// sets just max-players to 5, the other seven keys are appended and the 5 stays. An empty file
// receives all eight, in the order of the table.
core::PropertiesFile default_server_properties(core::PropertiesFile file, std::string_view server_name,
                                               std::uint16_t port, std::uint32_t max_players)
{
    std::array<std::pair<std::string_view, std::string>, 8> const defaults {
        std::pair { std::string_view("motd"), fmt::format("A Orvane Launcher server \u2014 {}", server_name) },
        std::pair { std::string_view("server-port"), std::to_string(port) },
        std::pair { std::string_view("max-players"), std::to_string(max_players) },
        std::pair { std::string_view("view-distance"), std::string("10") },
        std::pair { std::string_view("simulation-distance"), std::string("8") },
        std::pair { std::string_view("online-mode"), std::string("true") },
        std::pair { std::string_view("enable-command-block"), std::string("false") },
        std::pair { std::string_view("spawn-protection"), std::string("16") },
    };
    for (auto const& [key, value] : defaults)
        if (!core::property_value(file, key))
            file.lines.push_back({ core::PropertyLine::Entry { std::string(key), value } });
    return file;
}

Result<core::PropertiesFile> read_server_properties(fs::path const& server_dir, std::string_view server_name,
                                                    std::uint16_t port)
{
    // The defaults are used only when there is no file. A stored file is returned as it is,
    // without filling in missing keys, and a read failure is passed on instead of being hidden
    // behind defaults.
    auto stored = ORVANE_TRY(read_stored(server_dir / properties_file_name));
    if (!stored)
        return default_server_properties({}, server_name, port, default_max_players);
    return std::move(*stored);
}

// Collects the issues of all the checks instead of stopping at the first, so that a page can show
// them together.
std::vector<PropertyIssue> validate_server_properties(core::PropertiesFile const& file)
{
    std::vector<PropertyIssue> issues;
    add_number_issues(file, issues);
    add_boolean_issues(file, issues);
    add_choice_issues(file, issues);
    // The returned text is the reason for refusing the name; an empty optional means it is
    // accepted. A missing level-name is not checked.
    if (auto const level = core::property_value(file, "level-name"))
        if (auto refusal = validate_world_folder_name(*level))
            issues.push_back({ "level-name", std::move(*refusal), IssueSeverity::Error });
    add_warnings(file, issues);
    return issues;
}

// Returns why the name is refused, or nothing if it is usable. The name is judged after trimming,
// so a caller that builds a path from it should trim it the same way.
std::optional<std::string> validate_world_folder_name(std::string_view name)
{
    auto const text = trimmed(name);
    if (text.empty())
        return "the world folder name is empty";
    if (core::utf8_character_count(text) > max_world_name_characters)
        return "the world folder name is longer than 64 characters";
    // These two names mean the folder itself and its parent, so a world path built from them would
    // not be a folder of its own.
    if (text == "." || text == "..")
        return "the world folder name cannot be '.' or '..'";
    if (text.find_first_of("/\\:") != std::string_view::npos || core::has_control_character(text))
        return "the world folder name must not contain a path separator";
    // Trailing spaces were trimmed above, so a dot is what is left to test. Windows drops a
    // trailing dot, and the folder would get a different name from the one set.
    if (text.ends_with('.'))
        return "the world folder name cannot end with a dot or a space";
    return std::nullopt;
}

// Changes the value in place, which keeps the entry's position and the other lines, comments
// included. A key not found is appended at the end.
void set_property(core::PropertiesFile& file, std::string_view key, std::string_view value)
{
    for (auto& line : file.lines) {
        auto* entry = std::get_if<core::PropertyLine::Entry>(&line.content);
        if (entry && entry->key == key) {
            entry->value = std::string(value);
            return;
        }
    }
    file.lines.push_back({ core::PropertyLine::Entry { std::string(key), std::string(value) } });
}

// A successful result does not by itself mean that the file was written: the caller must look for
// issues of error severity among those returned. If there is one, the stored file is unchanged.
Result<std::vector<PropertyIssue>> save_server_properties(fs::path const& server_dir,
                                                          std::vector<PropertyEntry> const& edits)
{
    // Checked before the stored file is read, so an oversized edit reaches neither the merge nor
    // the disk.
    if (auto oversized = oversized_edits(edits); !oversized.empty())
        return oversized;
    auto const target = server_dir / properties_file_name;
    // With no file yet, the merge starts from an empty one and the defaults are not added.
    auto merged = ORVANE_TRY(read_stored(target)).value_or(core::PropertiesFile {});
    for (auto const& edit : edits) {
        auto const key = trimmed(edit.key);
        // An edit whose key is blank after trimming is dropped without an issue.
        if (!key.empty())
            set_property(merged, key, trimmed(edit.value));
    }
    // The merged file is checked, not just the edits, so a bad value already stored also blocks
    // the save until an edit corrects it.
    auto issues = validate_server_properties(merged);
    bool const blocked = std::any_of(issues.begin(), issues.end(),
                                     [](auto const& issue) { return issue.severity == IssueSeverity::Error; });
    if (!blocked)
        ORVANE_TRY(write_properties_file(target, merged));
    return issues;
}

Status write_properties_file(fs::path const& file, core::PropertiesFile const& properties)
{
    return core::replace_file(file, core::render_properties(properties));
}

bool server_online_mode(fs::path const& server_dir)
{
    auto const stored = read_stored(server_dir / properties_file_name);
    // Two cases meet here: the file could not be read, or there is none. Both count as online
    // mode, as does a file without the key.
    if (!stored || !*stored)
        return true;
    auto const value = core::property_value(**stored, "online-mode");
    // Any stored value other than exactly "true" counts as off, an empty one included.
    return !value || *value == "true";
}

std::vector<PropertyEntry> listed_entries(core::PropertiesFile const& file)
{
    std::vector<PropertyEntry> entries;
    // Comment and blank lines are skipped. The value comes from property_value, so two entries
    // with the same key are listed with the same value.
    for (auto const& line : file.lines)
        if (auto const* entry = std::get_if<core::PropertyLine::Entry>(&line.content))
            entries.push_back({ entry->key, core::property_value(file, entry->key).value_or(std::string()) });
    return entries;
}

// Reads a key as a number from 0 to 65535 and gives nothing if it is missing, malformed or too
// large. "+25565" gives 25565, and "-1" is refused for its sign.
std::optional<std::uint16_t> property_u16(core::PropertiesFile const& file, std::string_view key)
{
    auto const value = core::property_value(file, key);
    if (!value)
        return std::nullopt;
    auto text = trimmed(*value);
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint32_t number = 0;
    for (char const c : text) {
        number = number * 10 + static_cast<std::uint32_t>(c - '0');
        // Checking after each digit also keeps the 32-bit number from overflowing: it is at most
        // 65535 before a step, so at most 655359 after it. For "65536" the last digit goes over
        // the limit.
        if (number > std::numeric_limits<std::uint16_t>::max())
            return std::nullopt;
    }
    return static_cast<std::uint16_t>(number);
}

} // namespace orvane::servers
