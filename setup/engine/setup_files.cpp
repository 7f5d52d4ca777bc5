/*
 * Holds the file checks and writes that an install rests on. validate_install_dir judges the
 * folder as text, without touching the disk. ensure_not_running then combines a trial open with a
 * scan of /proc to see whether a program is in use, and write_file_replacing swaps in new contents
 * and words a failure by the step that failed. files_written_by gives the matching list of names
 * for the manifest.
 */
#include "engine/setup_files.hpp"

#include "engine/setup_paths.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/unique_fd.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::setup {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t max_folder_bytes = 220;

bool is_root(std::string_view folder)
{
    // True for "/" and "//", and also for empty text, which validate_install_dir has already
    // turned away by then.
    return std::all_of(folder.begin(), folder.end(), [](char c) { return c == '/'; });
}

bool has_parent_step(std::string_view folder)
{
    std::size_t start = 0;
    // For "/a/.." the steps are "" at 0, "a" at 1 and ".." at 3, where the missing slash is
    // clamped to the size. Whole steps are compared, so "/a..b" passes. After the last step
    // `start` is size + 1, which ends the loop.
    while (start <= folder.size()) {
        std::size_t const end = std::min(folder.find('/', start), folder.size());
        if (folder.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

// What a process runs, as /proc shows it: the link text loses the " (deleted)" the kernel adds once the file
// was replaced, since a replaced program still runs.
bool process_runs(std::string_view pid, fs::path const& program, struct stat const& program_stat)
{
    std::string const exe = fmt::format("/proc/{}/exe", pid);
    struct stat running{};
    // Equal device and inode numbers mean the same file, whichever path or link the process was
    // started through.
    if (::stat(exe.c_str(), &running) == 0 && running.st_dev == program_stat.st_dev
        && running.st_ino == program_stat.st_ino)
        return true;
    std::error_code error;
    std::string target = fs::read_symlink(exe, error).string();
    // The link of a process that has just ended or belongs to another user may be unreadable; such
    // a process counts as not running the program.
    if (error)
        return false;
    constexpr std::string_view deleted = " (deleted)";
    // "/opt/x/app (deleted)" loses its last 10 characters and compares as "/opt/x/app".
    if (target.ends_with(deleted))
        target.resize(target.size() - deleted.size());
    return target == program.string();
}

bool any_process_runs(fs::path const& program, struct stat const& program_stat)
{
    std::error_code error;
    // The kernel's link text has symbolic links resolved, so the program's path must be resolved
    // too before the two are compared as text.
    fs::path const canonical = fs::weakly_canonical(program, error);
    fs::directory_iterator entries("/proc", error);
    if (error)
        return false;
    for (auto const& entry : entries) {
        std::string const name = entry.path().filename().string();
        int pid = 0;
        auto const [end, parsed] = std::from_chars(name.data(), name.data() + name.size(), pid);
        // Only an entry whose whole name is a number is a process: "self" does not parse, and
        // "12a" stops before its end. The setup's own process is left out.
        if (parsed != std::errc{} || end != name.data() + name.size() || pid == ::getpid())
            continue;
        if (process_runs(name, canonical, program_stat))
            return true;
    }
    return false;
}

} // namespace

std::string os_error_text(int error_number)
{
    return fmt::format("{} (os error {})", std::strerror(error_number), error_number);
}

SetupStatus validate_install_dir(std::string_view folder)
{
    // The order matters: this test also rejects empty text, so is_root below sees only paths that
    // start with a slash.
    if (!folder.starts_with('/'))
        return tl::unexpected(std::string("Choose an absolute install folder, for example /home/you/Apps/Orvane Launcher."));
    if (has_parent_step(folder))
        return tl::unexpected(std::string("The install folder cannot contain '..'"));
    if (is_root(folder))
        return tl::unexpected(std::string("A drive root cannot be used as the install folder."));
    // Counts bytes, not characters, so a letter such as "é" takes two in UTF-8. 220 passes, 221
    // does not.
    if (folder.size() > max_folder_bytes)
        return tl::unexpected(std::string("That install folder path is too long."));
    if (folder.find('"') != std::string_view::npos)
        return tl::unexpected(std::string("The install folder cannot contain a double quote."));
    return {};
}

SetupStatus ensure_not_running(fs::path const& program)
{
    struct stat program_stat{};
    // Only a regular file runs; a folder would fail the open below and pass for a running program.
    if (::stat(program.c_str(), &program_stat) != 0 || !S_ISREG(program_stat.st_mode))
        return {};
    // Linux refuses to open a running executable for writing, so the open is the test; nothing is
    // written or truncated. Any failed open gives the same message. The scan adds the case where
    // the file was replaced while the old copy still runs: the new file opens, but a process still
    // names its path.
    core::UniqueFd const file(::open(program.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.valid() || any_process_runs(program, program_stat))
        return tl::unexpected(std::string(running_message));
    return {};
}

SetupStatus ensure_programs_not_running(fs::path const& folder, Payload const& payload)
{
    if (auto status = ensure_not_running(folder / launcher_file_name); !status)
        return status;
    // Games without bytes are checked as well, although write_programs would not write them.
    for (auto const& game : payload.games) {
        if (auto status = ensure_not_running(folder / game.file_name); !status)
            return status;
    }
    return {};
}

std::vector<std::string> files_written_by(Payload const& payload)
{
    std::vector<std::string> files{ std::string(launcher_file_name) };
    // Uses the same test for empty bytes as write_programs, so the manifest does not claim a game
    // that this install skipped.
    for (auto const& game : payload.games)
        if (!game.bytes.empty())
            files.emplace_back(game.file_name);
    files.emplace_back(uninstaller_file_name);
    files.emplace_back(manifest_file_name);
    return files;
}

SetupStatus write_file_replacing(fs::path const& target, std::string_view bytes, FileKind kind)
{
    using enum fs::perms;
    // Programs get 0755 and data files 0644: the owner may write, everyone may read, and only
    // programs can be run.
    fs::perms const mode = kind == FileKind::Program ? owner_all | group_read | group_exec | others_read | others_exec
                                                     : owner_read | owner_write | group_read | others_read;
    auto const replaced = core::replace_file_atomically(target, mode, core::Privacy::Ordinary, bytes);
    if (replaced)
        return {};
    auto const& error = replaced.error().error;
    auto const os_error = os_error_text(error.os_error().value());
    // A Create failure names the path held in the error, the other steps name the target. Rename
    // leaves the switch for the last message, whose advice to quit fits a target that could not be
    // swapped.
    switch (replaced.error().step) {
    case core::ReplaceStep::Create:
        return tl::unexpected(fmt::format("Could not write {}: {}", error.path().string(), os_error));
    case core::ReplaceStep::Write:
    case core::ReplaceStep::Sync:
        return tl::unexpected(fmt::format("Could not write {}: {}", target.string(), os_error));
    case core::ReplaceStep::Rename:
        break;
    }
    return tl::unexpected(
        fmt::format("Could not replace {}: {}. Quit Orvane Launcher and try again.", target.string(), os_error));
}

bool same_path(fs::path const& a, fs::path const& b)
{
    std::error_code error;
    // canonical resolves symbolic links and needs the file to exist, so two spellings of one file
    // match and a missing file gives false.
    fs::path const first = fs::canonical(a, error);
    if (error)
        return false;
    fs::path const second = fs::canonical(b, error);
    return !error && first == second;
}

SetupResult<fs::path> running_program_path()
{
    std::error_code error;
    // Asking the kernel gives the full path however the setup was started, whatever its arguments
    // or current folder.
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return tl::unexpected(fmt::format("Could not locate this setup: {}", os_error_text(error.value())));
    return path;
}

} // namespace orvane::setup
