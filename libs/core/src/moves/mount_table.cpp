#include <orvane/core/mount_table.hpp>

#include <orvane/core/file_io.hpp>
#include <orvane/core/walk_errors.hpp>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <system_error>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

// The next blank-separated field of `line`, taken off its front; empty when none is left.
std::string_view take_field(std::string_view& line)
{
    auto const start = std::min(line.find_first_not_of(' '), line.size());
    line.remove_prefix(start);
    auto const end = std::min(line.find(' '), line.size());
    auto const field = line.substr(0, end);
    line.remove_prefix(end);
    return field;
}

template <typename Number>
bool parse_number(std::string_view text, Number& number)
{
    auto const [end, failed] = std::from_chars(text.data(), text.data() + text.size(), number);
    return failed == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }

// The kernel writes a blank, a tab, a line feed and a backslash in a path as \ and three octal digits.
std::string decoded(std::string_view field)
{
    std::string text;
    text.reserve(field.size());
    for (std::size_t at = 0; at < field.size(); ++at) {
        if (field[at] == '\\' && at + 3 < field.size() && is_octal_digit(field[at + 1])
            && is_octal_digit(field[at + 2]) && is_octal_digit(field[at + 3])) {
            text.push_back(static_cast<char>(((field[at + 1] - '0') << 6) | ((field[at + 2] - '0') << 3)
                                             | (field[at + 3] - '0')));
            at += 3;
        } else {
            text.push_back(field[at]);
        }
    }
    return text;
}

std::optional<MountEntry> parse_line(std::string_view line)
{
    MountEntry entry;
    std::uint64_t parent = 0;
    if (!parse_number(take_field(line), entry.id) || !parse_number(take_field(line), parent))
        return std::nullopt;
    auto const device = take_field(line);
    auto const colon = device.find(':');
    if (colon == std::string_view::npos || !parse_number(device.substr(0, colon), entry.device_major)
        || !parse_number(device.substr(colon + 1), entry.device_minor))
        return std::nullopt;
    (void)take_field(line); // The root of the mount within its file system.
    auto const mount_point = take_field(line);
    if (!mount_point.starts_with('/'))
        return std::nullopt;
    entry.mount_point = decoded(mount_point);
    return entry;
}

// `below` lies strictly inside `folder`; both absolute and lexically normal.
bool lies_below(fs::path const& below, fs::path const& folder)
{
    auto const& outer = folder.native();
    auto const& inner = below.native();
    if (inner.size() <= outer.size() || !inner.starts_with(outer))
        return false;
    return outer.ends_with('/') || inner[outer.size()] == '/';
}

// `path` without the trailing separator lexically_normal keeps ("/a/b/" -> "/a/b"), so names compare.
fs::path without_trailing_separator(fs::path path)
{
    if (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();
    return path;
}

} // namespace

std::vector<MountEntry> parse_mount_table(std::string_view text)
{
    std::vector<MountEntry> mounts;
    while (!text.empty()) {
        auto const end = std::min(text.find('\n'), text.size());
        if (auto entry = parse_line(text.substr(0, end)))
            mounts.push_back(std::move(*entry));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return mounts;
}

Result<std::vector<MountEntry>> read_mount_table(fs::path const& table, std::size_t max_bytes)
{
    // One byte more than allowed tells a table that fills the limit exactly from one cut there.
    auto const text = ORVANE_TRY(read_file_bytes(table, max_bytes + 1));
    if (text.size() > max_bytes || (!text.empty() && !text.ends_with('\n')))
        return fail(CoreError::io(table, make_error_code(WalkErrc::MountTableUnreadable)));
    return parse_mount_table(text);
}

std::vector<fs::path> mount_points_below(std::vector<MountEntry> const& mounts, fs::path const& folder)
{
    std::vector<fs::path> below;
    for (auto const& mount : mounts)
        if (lies_below(without_trailing_separator(mount.mount_point.lexically_normal()), folder))
            below.push_back(mount.mount_point);
    return below;
}

bool is_mount_point(std::vector<MountEntry> const& mounts, fs::path const& folder)
{
    for (auto const& mount : mounts)
        if (without_trailing_separator(mount.mount_point.lexically_normal()) == folder)
            return true;
    return false;
}

Result<fs::path> path_by_its_parent(fs::path const& folder)
{
    std::error_code error;
    auto const absolute = without_trailing_separator(fs::absolute(folder, error).lexically_normal());
    if (error)
        return fail(CoreError::io(folder, error));
    if (!absolute.has_relative_path())
        return absolute; // The root folder has no parent to resolve.
    auto const parent = fs::canonical(absolute.parent_path(), error);
    if (error)
        return fail(CoreError::io(absolute.parent_path(), error));
    return parent / absolute.filename();
}

Status refuse_mounts_below(fs::path const& folder, MountedFolder itself)
{
    // The table first: a mount made after it was read is the walks' own mount test's to find.
    auto const mounts = ORVANE_TRY(read_mount_table());
    auto const resolved = ORVANE_TRY(path_by_its_parent(folder));
    if (itself == MountedFolder::Refused && is_mount_point(mounts, resolved))
        return fail(CoreError::io(folder, make_error_code(WalkErrc::FolderIsMountPoint)));
    auto const below = mount_points_below(mounts, resolved);
    if (below.empty())
        return {};
    // Named under the folder as the caller wrote it, as a walk names what it meets.
    return fail(CoreError::io(folder / below.front().lexically_relative(resolved),
                              make_error_code(WalkErrc::OtherFileSystem)));
}

} // namespace orvane::core
