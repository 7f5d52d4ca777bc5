/*
 * Writes desktop entries that start an installed program. The desktop and applications variants
 * both ask known_folder for the folder, which it works out anew from the environment on each call,
 * and then hand a full path to create_shortcut. That function makes the folder if needed, builds
 * the text and writes the file as a runnable one. A failure comes back as a message, and nothing
 * is kept between calls.
 */
#include "engine/desktop_entries.hpp"

#include "engine/setup_files.hpp"
#include "engine/setup_paths.hpp"

#include <fmt/format.h>
#include <orvane/core/file_io.hpp>
#include <orvane/core/text_lines.hpp>

#include <cstdlib>
#include <optional>
#include <string_view>

namespace orvane::setup {

namespace fs = std::filesystem;

namespace {

// An Exec argument goes in double quotes when it holds any character the desktop-entry format reserves; inside
// them `"`, `` ` ``, `$` and `\` take a backslash. A `%` would start a field code, so it is doubled.
std::string quoted_exec_argument(std::string_view argument)
{
    constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string out;
    bool const needs_quotes = argument.find_first_of(reserved) != std::string_view::npos;
    if (needs_quotes)
        out += '"';
    // A `%` is doubled but does not by itself call for quotes, as it is not in `reserved`:
    // `/opt/50%/app` becomes `/opt/50%%/app`, while `/opt/50%/my app` becomes `"/opt/50%%/my
    // app"`.
    for (char const c : argument) {
        if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\'))
            out += '\\';
        out += c;
        if (c == '%')
            out += '%';
    }
    if (needs_quotes)
        out += '"';
    return out;
}

// The escapes of a string value: a backslash, a line break, a tab and a leading blank would otherwise change
// what the value reads as.
std::string escaped_value(std::string_view value)
{
    std::string out;
    // Only a blank at index 0 needs `\s`, since blanks further in are kept by a reader: " a b"
    // becomes "\sa b".
    for (std::size_t i = 0; i < value.size(); ++i) {
        char const c = value[i];
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c == ' ' && i == 0)
            out += "\\s";
        else
            out += c;
    }
    return out;
}

std::optional<fs::path> environment_folder(char const* name)
{
    char const* value = std::getenv(name);
    // An unset, empty or relative value all count as not set; the empty one fails because its
    // first character is the terminating null.
    if (value == nullptr || *value != '/')
        return std::nullopt;
    return fs::path(value);
}

// XDG_DESKTOP_DIR of user-dirs.dirs: a quoted absolute path or one starting with "$HOME/".
std::optional<fs::path> configured_desktop(fs::path const& home)
{
    fs::path const config = environment_folder("XDG_CONFIG_HOME").value_or(home / ".config");
    auto const text = core::read_document_file(config / "user-dirs.dirs", 64 << 10);
    if (!text)
        return std::nullopt;
    constexpr std::string_view key = "XDG_DESKTOP_DIR=\"";
    for (std::string_view line : core::split_lines(*text)) {
        // A line holding only the key passes both tests with its single quote. The length below
        // then wraps round to the largest size_t, substr clamps it, and the empty value matches
        // neither form.
        if (!line.starts_with(key) || !line.ends_with('"'))
            continue;
        std::string_view value = line.substr(key.size(), line.size() - key.size() - 1);
        // The 6 characters of "$HOME/" go, slash included, because joining a path that starts with
        // '/' would discard `home`. "$HOME/Bureau" with home /home/you gives /home/you/Bureau.
        if (value.starts_with("$HOME/"))
            return home / value.substr(6);
        if (value.starts_with('/'))
            return fs::path(value);
    }
    return std::nullopt;
}

} // namespace

SetupResult<fs::path> known_folder(UserFolder folder)
{
    auto const home = environment_folder("HOME");
    // XDG_DATA_HOME is tried before HOME is asked for, so a missing HOME is an error here only
    // when there is no other way to name the folder.
    if (folder == UserFolder::Applications) {
        if (auto const data_home = environment_folder("XDG_DATA_HOME"))
            return *data_home / "applications";
        if (!home)
            return tl::unexpected(std::string("Could not find the applications folder: HOME is not set"));
        return *home / ".local" / "share" / "applications";
    }
    if (!home)
        return tl::unexpected(std::string("Could not find the desktop folder: HOME is not set"));
    return configured_desktop(*home).value_or(*home / "Desktop");
}

std::string desktop_entry_text(fs::path const& target, fs::path const& working_folder)
{
    // The two escapes nest, argument quoting first and value escaping second, because a reader
    // undoes them in the opposite order. A `$` in the target path becomes `\$` inside the quotes
    // and then `\\$` in the file. Path takes only the value escape, as it is not a command line.
    return fmt::format("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Version=1.4\n"
                       "Name={}\n"
                       "Exec={}\n"
                       "Path={}\n"
                       "Terminal=false\n"
                       "Categories=Game;\n",
                       product_name, escaped_value(quoted_exec_argument(display_path(target))),
                       escaped_value(display_path(working_folder)));
}

SetupStatus create_shortcut(fs::path const& link, fs::path const& target, fs::path const& working_folder)
{
    fs::path const parent = link.parent_path();
    // A bare file name has no parent, and then there is no folder to make. A folder that already
    // exists is no error for create_directories.
    if (!parent.empty()) {
        std::error_code error;
        fs::create_directories(parent, error);
        if (error)
            return tl::unexpected(fmt::format("Could not create {}: {}", display_path(parent),
                                              os_error_text(error.value())));
    }
    // Desktops start only entries marked runnable from the desktop folder.
    auto written = write_file_replacing(link, desktop_entry_text(target, working_folder), FileKind::Program);
    if (!written)
        return tl::unexpected(fmt::format("Could not create the shortcut {}: {}", display_path(link), written.error()));
    return {};
}

namespace {

SetupStatus create_shortcut_in(UserFolder folder, fs::path const& target, fs::path const& working_folder)
{
    auto location = known_folder(folder);
    if (!location)
        return tl::unexpected(location.error());
    return create_shortcut(*location / shortcut_file_name, target, working_folder);
}

} // namespace

SetupStatus create_desktop_shortcut(fs::path const& target, fs::path const& working_folder)
{
    return create_shortcut_in(UserFolder::Desktop, target, working_folder);
}

SetupStatus create_start_menu_shortcut(fs::path const& target, fs::path const& working_folder)
{
    return create_shortcut_in(UserFolder::Applications, target, working_folder);
}

} // namespace orvane::setup
