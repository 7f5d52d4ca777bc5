/*
 * Settles where the launcher keeps its data and turns text from elsewhere into paths and folder
 * names. The root comes from environment variables, read through a lookup the caller can replace,
 * and the DataLayout getters only append fixed names to it without touching the disk. Two
 * functions make folders: one the standard set, the other a single path below the root, level by
 * level. The joining and containment checks work on the path's text alone and resolve no links.
 */
#include <orvane/core/paths.hpp>
#include <orvane/core/ascii_case.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view data_folder_name = "OrvaneLauncher";
constexpr std::size_t max_identifier_bytes = 64;
// Both limits are needed: 80 characters of four bytes each would take 320 bytes, more than the 255
// allowed below.
constexpr std::size_t max_folder_name_chars = 80;
constexpr std::size_t max_folder_name_bytes = 255; // NAME_MAX: a longer name cannot be created on Linux.

fs::path database_dir(DataLayout const& layout)
{
    return layout.root / "db";
}

fs::path minecraft_dir(DataLayout const& layout)
{
    return layout.root / "minecraft";
}

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

// Windows reads "C:x" as relative to drive C's current folder and "C:\x" as absolute: both leave the base.
bool starts_with_drive(std::string_view text)
{
    return text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':';
}

bool is_utf8_continuation(char c)
{
    // Continuation bytes look like 10xxxxxx. In "é" (C3 A9), A9 & C0 is 80 and matches, while C3 &
    // C0 is C0 and starts a character.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Whatever is not kept here, both path separators included, becomes '_' in sanitize_folder_name.
bool is_kept_folder_char(char32_t cp)
{
    switch (cp) {
    case U' ':
    case U'(':
    case U')':
    case U'-':
    case U'.':
    case U'_':
        return true;
    default:
        return is_unicode_alphanumeric(cp);
    }
}

std::string_view trim_dots(std::string_view text)
{
    auto const begin = text.find_first_not_of('.');
    if (begin == std::string_view::npos)
        return {};
    // For "..a.b." the first other character is at 2 and the last at 4, so three characters are
    // kept: "a.b". Inner dots stay.
    return text.substr(begin, text.find_last_not_of('.') - begin + 1);
}

// Component iteration for lexical comparison: empty names (a trailing separator) and `.` say nothing.
fs::path::const_iterator skip_neutral(fs::path::const_iterator it, fs::path::const_iterator end)
{
    while (it != end && (it->empty() || *it == "."))
        ++it;
    return it;
}

// An unset, empty or relative value counts as absent, and the caller goes on to its next variable.
// A relative base would make the data's place depend on the current folder.
std::optional<fs::path> usable_base(EnvironmentLookup const& environment, std::string const& name)
{
    auto value = environment(name);
    if (!value || value->empty())
        return std::nullopt;
    fs::path base(*value);
    if (!base.is_absolute())
        return std::nullopt;
    return base;
}

} // namespace

std::optional<std::string> process_environment(std::string const& name)
{
    // Copied at once, because a later change of the environment may invalidate what getenv points
    // to.
    if (char const* value = std::getenv(name.c_str()))
        return std::string(value);
    return std::nullopt;
}

fs::path DataLayout::database_path() const
{
    return database_dir(*this) / "orvane.db";
}

fs::path DataLayout::libraries_dir() const
{
    return minecraft_dir(*this) / "libraries";
}

fs::path DataLayout::assets_dir() const
{
    return minecraft_dir(*this) / "assets";
}

fs::path DataLayout::asset_objects_dir() const
{
    return assets_dir() / "objects";
}

fs::path DataLayout::asset_indexes_dir() const
{
    return assets_dir() / "indexes";
}

fs::path DataLayout::versions_dir() const
{
    return minecraft_dir(*this) / "versions";
}

fs::path DataLayout::instances_dir() const
{
    return root / "instances";
}

fs::path DataLayout::servers_dir() const
{
    return root / "servers";
}

fs::path DataLayout::java_dir() const
{
    return root / "java";
}

fs::path DataLayout::logs_dir() const
{
    return root / "logs";
}

fs::path DataLayout::backups_dir() const
{
    return root / "backups";
}

fs::path DataLayout::cache_dir() const
{
    return root / "cache";
}

fs::path DataLayout::move_records_dir() const
{
    return database_dir(*this) / "moves";
}

fs::path DataLayout::claims_dir() const
{
    return database_dir(*this) / "claims";
}

fs::path DataLayout::runs_dir() const
{
    return database_dir(*this) / "runs";
}

Result<fs::path> DataLayout::instance_dir(std::string_view id) const
{
    // Checked before joining: an absolute id would replace the base in operator/, and ".." would
    // climb out of it. What passes is a single name directly below the instances folder.
    ORVANE_TRY(validate_identifier(id, "instance id"));
    return instances_dir() / id;
}

Result<DataLayout> resolve_data_root()
{
    return resolve_data_root(process_environment);
}

// The first usable variable wins. With only HOME=/home/player set, the base is
// /home/player/.local/share.
std::optional<fs::path> find_local_data_base(EnvironmentLookup const& environment)
{
    if (auto base = usable_base(environment, "LOCALAPPDATA"))
        return base;
    if (auto base = usable_base(environment, "XDG_DATA_HOME"))
        return base;
    if (auto home = usable_base(environment, "HOME"))
        return *home / ".local" / "share";
    return std::nullopt;
}

Result<DataLayout> resolve_data_root(EnvironmentLookup const& environment)
{
    if (auto base = find_local_data_base(environment))
        return DataLayout { *base / data_folder_name };
    return fail(CoreError::other("neither LOCALAPPDATA nor HOME is set"));
}

// The root and the database folder are required, and failing to make either ends the call. The
// other folders are tried one by one and their errors collected, so a successful result can still
// hold failures that the caller must look at. The moves, claims and runs folders are not made
// here.
Result<std::vector<CoreError>> ensure_data_dirs(DataLayout const& layout)
{
    ORVANE_TRY(create_folders(layout.root));
    ORVANE_TRY(create_folders(database_dir(layout)));
    std::array const folders {
        minecraft_dir(layout),
        layout.libraries_dir(),
        layout.assets_dir(),
        layout.asset_objects_dir(),
        layout.asset_indexes_dir(),
        layout.versions_dir(),
        layout.instances_dir(),
        layout.servers_dir(),
        layout.java_dir(),
        layout.logs_dir(),
        layout.backups_dir(),
        layout.cache_dir(),
    };
    std::vector<CoreError> not_made;
    for (auto const& folder : folders) {
        if (auto made = create_folders(folder); !made)
            not_made.push_back(std::move(made).error());
    }
    return not_made;
}

Status create_own_folders(DataLayout const& layout, fs::path const& folder, FolderMade const& made_hook)
{
    // With root /d, "/d/a/../b" becomes "b" and is accepted, while "/e" becomes "../e" and is
    // refused. The result is empty when no relative path exists, as between an absolute and a
    // relative one. The root itself gives ".", which the loop skips.
    auto const relative = folder.lexically_normal().lexically_relative(layout.root.lexically_normal());
    if (relative.empty() || *relative.begin() == "..")
        return fail(CoreError::path_traversal(folder.string()));
    ORVANE_TRY(create_folders(layout.root));
    auto made = layout.root;
    for (auto const& part : relative) {
        if (part == ".")
            continue;
        made /= part;
        std::error_code error;
        std::error_code kind;
        // Both follow a link: one the player placed is where the folder lives.
        bool const created = fs::create_directory(made, error);
        // What stands there decides, not whether this call made it: create_directory also returns
        // false for a folder that already exists.
        if (fs::is_directory(made, kind)) {
            // Runs from the top down, only for folders this call made below the root. If the hook
            // fails, the walk stops and the folder just made stays.
            if (created && made_hook)
                ORVANE_TRY(made_hook(made));
            continue;
        }
        // Something other than a folder has the name. Other errors, such as a refused permission,
        // are passed on as they came.
        if (!error || error == std::errc::file_exists)
            error = std::make_error_code(std::errc::not_a_directory);
        return fail(CoreError::io(made, error));
    }
    return {};
}

Result<fs::path> safe_join(fs::path const& base, std::string_view relative)
{
    if (relative.empty())
        return fail(CoreError::invalid_input("empty relative path"));
    // The OS would cut the name at a NUL and open something other than what was checked.
    if (relative.find('\0') != std::string_view::npos)
        return fail(CoreError::invalid_input("relative path contains a NUL byte"));
    // A leading separator covers the root as well as the UNC ("\\server\share"), device ("\\.\") and verbatim
    // ("\\?\") prefixes.
    if (is_separator(relative.front()) || starts_with_drive(relative))
        return fail(CoreError::path_traversal(std::string(relative)));

    auto joined = base;
    std::size_t start = 0;
    // The bound includes size() so that a trailing separator ends in one empty component: "a/"
    // yields "a", then "" at start 2, and start 3 ends the loop.
    while (start <= relative.size()) {
        auto end = start;
        while (end < relative.size() && !is_separator(relative[end]))
            ++end;
        auto const component = relative.substr(start, end - start);
        // Refused wherever it stands, even in "a/../b", which would stay inside. Empty and "."
        // parts are dropped, so "a//./b" joins as "a/b" and "." alone returns the base.
        if (component == "..")
            return fail(CoreError::path_traversal(std::string(relative)));
        if (!component.empty() && component != ".")
            joined /= component;
        start = end + 1;
    }
    return joined;
}

// Compares whole components, so "/a/bc" is not inside "/a/b", and a folder counts as inside
// itself. A path holding ".." is refused outright, since text alone cannot tell where it leads
// through a link.
bool is_inside_dir(fs::path const& dir, fs::path const& path)
{
    for (auto const& component : path) {
        if (component == "..")
            return false;
    }
    auto position = skip_neutral(path.begin(), path.end());
    for (auto it = skip_neutral(dir.begin(), dir.end()); it != dir.end(); it = skip_neutral(std::next(it), dir.end())) {
        if (position == path.end() || *position != *it)
            return false;
        position = skip_neutral(std::next(position), path.end());
    }
    return true;
}

bool is_below_dir(fs::path const& dir, fs::path const& path)
{
    // Each inside the other: the same folder.
    return is_inside_dir(dir, path) && !is_inside_dir(path, dir);
}

Status validate_identifier(std::string_view value, std::string_view label)
{
    // Also guards the front() below, which needs a non-empty value. Bytes equal characters here,
    // as only ASCII passes.
    if (value.empty() || value.size() > max_identifier_bytes)
        return fail(CoreError::invalid_input(fmt::format("{} must be 1..={} characters", label, max_identifier_bytes)));
    auto const allowed = [](char c) {
        return is_ascii_letter(c) || is_ascii_digit(c) || c == '-' || c == '_' || c == '.';
    };
    bool const all_allowed = std::all_of(value.begin(), value.end(), allowed);
    // Refusing a leading dot rules out "." and ".." as well as hidden names.
    if (!all_allowed || value.front() == '.')
        return fail(CoreError::invalid_input(fmt::format(
            "{} may only contain letters, digits, '-', '_' and '.' and may not start with '.'", label)));
    return {};
}

// Different names can give the same result ("a/b" and "a:b" both become "a_b"), so it does not
// identify what it was made from.
std::string sanitize_folder_name(std::string_view display_name)
{
    std::string mapped;
    mapped.reserve(display_name.size());
    for (std::size_t offset = 0; offset < display_name.size();) {
        std::size_t length = 0;
        bool valid = false;
        auto const cp = decode_utf8(display_name, offset, length, valid);
        if (valid && is_kept_folder_char(cp))
            mapped.append(display_name.substr(offset, length));
        else
            mapped.push_back('_');
        offset += length;
    }

    // Whitespace is trimmed again because removing dots can uncover it: " .. My World . " becomes
    // ".. My World .", then " My World ", then "My World".
    auto const trimmed = trim_unicode_whitespace(trim_dots(trim_unicode_whitespace(mapped)));
    if (trimmed.empty())
        return "unnamed";

    // `trimmed` is valid UTF-8 by now, so a character starts at every byte that is not a continuation byte.
    std::size_t chars = 0;
    // The end of the last whole character that fits, so the cut never splits one.
    std::size_t cut = 0;
    while (cut < trimmed.size()) {
        auto next = cut + 1;
        while (next < trimmed.size() && is_utf8_continuation(trimmed[next]))
            ++next;
        // Three-byte characters stop at 80 of them (240 bytes). Four-byte ones stop at 63 (252
        // bytes), as the next would end at 256.
        if (chars == max_folder_name_chars || next > max_folder_name_bytes)
            break;
        ++chars;
        cut = next;
    }
    return std::string(trimmed.substr(0, cut));
}

} // namespace orvane::core
