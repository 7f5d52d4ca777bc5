// Kills a move into backups at one of its steps, as a power cut or the task manager would, and checks what the next
// start makes of what is left: the thing listed with every file and folder as it was, or unlisted with exactly one
// whole copy under backups, and no name of a move on its way anywhere.
#pragma once

#include <orvane/core/backup_folder.hpp>
#include <orvane/core/file_io.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::testing {

enum class MoveStep : std::uint8_t {
    RecordOpened,
    Recorded,
    Parked,
    FileCopied,
    Named,
    Marked,
    Committed,
    EntryRemoved
};

// Where the child is killed: the `occurrence`-th time the move reaches `step` (files copied and entries removed
// come many times).
struct KillPoint {
    MoveStep step = MoveStep::Parked;
    int occurrence = 1;
};

inline std::string describe(KillPoint point)
{
    static constexpr std::string_view names[] = { "record opened", "recorded",  "parked",       "file copied",
                                                  "named",         "marked",    "committed",    "entry removed" };
    return std::string(names[static_cast<int>(point.step)]) + " #" + std::to_string(point.occurrence);
}

inline constexpr int killed_at_seam = 86; // The exit status of a child ended at its kill point.

// Seams ending the process at `point` without a clean-up of any kind, as a SIGKILL would.
inline core::BackupMoveSeams seams_killing_at(KillPoint point)
{
    auto const reached = std::make_shared<int>(0);
    auto const at = [point, reached](MoveStep step) {
        return [point, reached, step] {
            if (step == point.step && ++*reached == point.occurrence)
                ::_exit(killed_at_seam);
        };
    };
    return { .record_opened = at(MoveStep::RecordOpened),
             .recorded = at(MoveStep::Recorded),
             .parked = at(MoveStep::Parked),
             .file_copied = at(MoveStep::FileCopied),
             .named = at(MoveStep::Named),
             .marked = at(MoveStep::Marked),
             .committed = at(MoveStep::Committed),
             .entry_removed = at(MoveStep::EntryRemoved) };
}

enum class ChildEnd : std::uint8_t { Killed, Finished, Failed, TimedOut };

// Runs `work` in a forked child and waits for its end, at most `limit`: a child still running then is killed.
// Finished when `work` returned true, Killed when it ended at its kill point. Fork from the thread whose mount
// namespace the work needs (an OtherDisk's): the child has it.
inline ChildEnd run_in_child(std::function<bool()> const& work,
                             std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    int ended[2];
    if (::pipe(ended) != 0)
        return ChildEnd::Failed;
    auto const child = ::fork();
    if (child == 0) {
        ::close(ended[0]);
        ::_exit(work() ? 0 : 1); // The write end closes with the process: that is the parent's signal.
    }
    ::close(ended[1]);
    if (child < 0) {
        ::close(ended[0]);
        return ChildEnd::Failed;
    }
    pollfd closed { ended[0], POLLIN, 0 };
    int ready = 0;
    do
        ready = ::poll(&closed, 1, static_cast<int>(limit.count()));
    while (ready < 0 && errno == EINTR);
    bool const in_time = ready == 1;
    ::close(ended[0]);
    if (!in_time)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!in_time)
        return ChildEnd::TimedOut;
    if (WIFEXITED(status) && WEXITSTATUS(status) == killed_at_seam)
        return ChildEnd::Killed;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildEnd::Finished : ChildEnd::Failed;
}

// Every file (with its bytes) and folder under `root`, by relative path; a folder's value is "<folder>".
inline std::map<std::string, std::string> tree_of(std::filesystem::path const& root)
{
    std::map<std::string, std::string> tree;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        auto const relative = it->path().lexically_relative(root).string();
        tree[relative] = it->is_directory() ? std::string("<folder>")
                                            : core::read_file_bytes(it->path()).value_or("<unreadable>");
    }
    return tree;
}

// The names in `folder` that a move on its way gives (they all begin with a dot); none when it is missing.
inline std::vector<std::string> names_of_moves_under_way(std::filesystem::path const& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (auto name = it->path().filename().string(); name.starts_with('.'))
            names.push_back(std::move(name));
    return names;
}

// After the start that follows a kill: listed with `before` whole at `home`, or unlisted, `home` gone and one
// backup in `backups` holding exactly `before`. A backup the killed move had finished may stand beside a listed
// thing, whole. Nothing under way is left in either folder.
inline void expect_whole_or_gone(bool listed, std::filesystem::path const& home, std::filesystem::path const& backups,
                                 std::map<std::string, std::string> const& before)
{
    std::vector<std::filesystem::path> copies;
    std::error_code error;
    for (std::filesystem::directory_iterator it(backups, error), end; !error && it != end; it.increment(error))
        copies.push_back(it->path());
    if (listed) {
        EXPECT_EQ(tree_of(home), before) << "a listed thing lost part of its files";
    } else {
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(home))) << home;
        EXPECT_EQ(copies.size(), 1U) << "an unlisted thing needs exactly one backup";
    }
    for (auto const& copy : copies)
        EXPECT_EQ(tree_of(copy), before) << "a backup is not whole: " << copy;
    EXPECT_EQ(names_of_moves_under_way(home.parent_path()), std::vector<std::string> {});
    EXPECT_EQ(names_of_moves_under_way(backups), std::vector<std::string> {});
}

// Once the start settled every move, none of their records is left to be settled again.
inline void expect_no_move_records(core::DataLayout const& layout)
{
    std::vector<std::string> left;
    std::error_code error;
    for (std::filesystem::directory_iterator it(layout.move_records_dir(), error), end; !error && it != end;
         it.increment(error))
        left.push_back(it->path().filename().string());
    EXPECT_EQ(left, std::vector<std::string> {});
}

} // namespace orvane::testing
