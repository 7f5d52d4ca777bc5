#include "engine/uninstall_engine.hpp"

#include "engine/desktop_entries.hpp"
#include "engine/key_store.hpp"
#include "engine/manifest.hpp"
#include "engine/setup_files.hpp"
#include "engine/setup_paths.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::setup {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> remove_shortcuts()
{
    std::vector<std::string> notes;
    for (auto const folder : { UserFolder::Desktop, UserFolder::Applications }) {
        auto const location = known_folder(folder);
        if (!location)
            continue;
        fs::path const shortcut = *location / shortcut_file_name;
        std::error_code error;
        if (!fs::exists(fs::symlink_status(shortcut, error)))
            continue;
        if (::unlink(shortcut.c_str()) != 0)
            notes.push_back(fmt::format("Could not remove {}: {}", display_path(shortcut), os_error_text(errno)));
    }
    if (notes.empty())
        return std::nullopt;
    return fmt::format("{}", fmt::join(notes, " \u00b7 "));
}

std::optional<std::string> remove_uninstall_entry()
{
    auto const entry = uninstall_entry_path();
    if (!entry || ::unlink(entry->c_str()) == 0 || errno == ENOENT)
        return std::nullopt;
    return fmt::format("The uninstall entry could not be removed: {}", os_error_text(errno));
}

// A kept folder names a few of the entries that keep it, then how many more there are.
constexpr std::size_t named_leftovers = 3;

// Not through a link: a link to a folder is an entry like a file.
bool is_folder(fs::directory_entry const& entry)
{
    std::error_code error;
    return entry.symlink_status(error).type() == fs::file_type::directory;
}

// Why a folder stays after the installed files went: the entries left in it that the install did not write, or,
// when only installed files are left, that they could not all be removed.
std::string why_kept(fs::path const& folder, std::vector<std::string> const& installed)
{
    std::vector<std::string> foreign;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        auto name = it->path().filename().string();
        // The install writes no folder, so one under an installed name is the user's too.
        if (std::find(installed.begin(), installed.end(), name) == installed.end() || is_folder(*it))
            foreign.push_back(std::move(name));
    }
    if (foreign.empty())
        return "not every installed file could be removed";
    std::sort(foreign.begin(), foreign.end());
    auto const more = foreign.size() > named_leftovers ? foreign.size() - named_leftovers : 0;
    foreign.resize(foreign.size() - more);
    auto const names = fmt::format("{}", fmt::join(foreign, ", "));
    if (more == 0)
        return fmt::format("it holds files the setup did not install ({})", names);
    return fmt::format("it holds files the setup did not install ({} and {} more)", names, more);
}

// Removes exactly the files the install wrote, then the folder when nothing else is left in it; anything the user
// put there stays, and so does the folder holding it. Through a linked folder the files go from the link's target,
// and the link goes with the emptied target. One note per file that could not be removed and one for a kept folder.
std::vector<std::string> remove_installed_files(fs::path const& folder, std::vector<std::string> const& installed)
{
    std::vector<std::string> notes;
    std::error_code error;
    bool const linked = fs::is_symlink(folder, error);
    fs::path const target = linked ? fs::canonical(folder, error) : folder;
    if (error)
        return { fmt::format("{} was kept: {}", display_path(folder), os_error_text(error.value())) };
    for (auto const& name : installed) {
        fs::path const file = target / name;
        struct stat entry{};
        if (::lstat(file.c_str(), &entry) != 0)
            continue;
        // Never a folder: the install writes none, so one under an installed name is the user's.
        if (S_ISDIR(entry.st_mode)) {
            notes.push_back(fmt::format("Could not remove {}: it is a folder, not the file the setup installed",
                                        display_path(file)));
            continue;
        }
        if (::unlink(file.c_str()) != 0)
            notes.push_back(fmt::format("Could not remove {}: {}", display_path(file), os_error_text(errno)));
    }
    if (::rmdir(target.c_str()) != 0) {
        auto const reason = errno == ENOTEMPTY || errno == EEXIST ? why_kept(target, installed) : os_error_text(errno);
        notes.push_back(fmt::format("{} was kept: {}", display_path(folder), reason));
        return notes;
    }
    if (linked && ::unlink(folder.c_str()) != 0)
        notes.push_back(fmt::format("Could not remove {}: {}", display_path(folder), os_error_text(errno)));
    return notes;
}

} // namespace

SetupResult<UninstallReport> uninstall_from(Payload const& payload)
{
    auto const folder = find_installation();
    if (!folder)
        return tl::unexpected(
            std::string("Orvane Launcher is not installed for this user account (no install folder was found)."));
    if (auto status = validate_install_dir(folder->string()); !status)
        return tl::unexpected(status.error());
    if (auto status = ensure_programs_not_running(*folder, payload); !status)
        return tl::unexpected(status.error());
    UninstallReport report{ .dir = display_path(*folder), .warnings = {} };
    if (auto warning = remove_shortcuts())
        report.warnings.push_back(std::move(*warning));
    if (auto warning = remove_uninstall_entry())
        report.warnings.push_back(std::move(*warning));
    // The manifest lists what the install wrote; an installation from before it kept the list wrote what this
    // setup writes.
    auto const installed = installed_files(*folder).value_or(files_written_by(payload));
    for (auto& note : remove_installed_files(*folder, installed))
        report.warnings.push_back(std::move(note));
    return report;
}

} // namespace orvane::setup
