// Runs part of a test as an ordinary user, where the file system's permissions hold: root passes every permission
// check, so a folder a player keeps read-only or unreadable only shows its effect to someone else. Under root the
// part runs on a thread of its own that gives up root for good (the kernel keeps a user per thread; the C library's
// wrappers would change every thread of the process, so the system calls are made directly), after the test's folder
// is given to that user. Threads the part starts are that user too. Run as a user already, the part runs as it is.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace orvane::testing {

// A user and group no account of the machine has: nothing but the test's folder belongs to it.
inline constexpr uid_t player_user = 61'234;
inline constexpr gid_t player_group = 61'234;

// Gives `folder` and everything in it to the player (when run as root), then runs `part` as the player. Returns
// false when the part could not be started as the player: the caller fails or skips then. An exception the part
// throws comes back out of the call.
[[nodiscard]] inline bool run_as_player(std::filesystem::path const& folder, std::function<void()> const& part)
{
    if (::geteuid() != 0) {
        part();
        return true;
    }
    auto const give = [](std::filesystem::path const& path) {
        return ::lchown(path.c_str(), player_user, player_group) == 0;
    };
    std::error_code error;
    if (!give(folder))
        return false;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        if (!give(it->path()))
            return false;
    if (error)
        return false;
    bool started = false;
    std::exception_ptr thrown;
    std::thread player([&] {
        gid_t const groups[] = { player_group };
        if (::syscall(SYS_setgroups, 1, groups) != 0
            || ::syscall(SYS_setresgid, player_group, player_group, player_group) != 0
            || ::syscall(SYS_setresuid, player_user, player_user, player_user) != 0)
            return;
        started = true;
        try {
            part();
        } catch (...) {
            thrown = std::current_exception();
        }
    });
    player.join();
    if (thrown)
        std::rethrow_exception(thrown);
    return started;
}

// Gives this user back reading, writing and searching on `folder` and every folder below it, each before it is
// listed, links left as they are: a test run as the player reads what it checks and its clean-up removes what it
// made read-only or unreadable. Run as root, which reads anything anyway, it changes the modes just the same.
inline void open_folders_again(std::filesystem::path const& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(folder, error)))
        return;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, error);
    // The iterator enters a folder on the step after the one that shows it: its mode is given back first.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
}

// Calls open_folders_again on `folder` when it goes: made after the test's folder, it goes before its clean-up, on
// every way out of the test.
class FoldersOpenedAgain {
public:
    explicit FoldersOpenedAgain(std::filesystem::path folder) : m_folder(std::move(folder)) { }
    FoldersOpenedAgain(FoldersOpenedAgain const&) = delete;
    FoldersOpenedAgain& operator=(FoldersOpenedAgain const&) = delete;
    ~FoldersOpenedAgain() { open_folders_again(m_folder); }

private:
    std::filesystem::path m_folder;
};

} // namespace orvane::testing
