// A claim on one instance or server that every process using the data folder sees (a second launcher, orvane-cmd):
// flocks on two files of the thing's own under db/claims. Its use lock is shared by the changes and starts under way
// and held alone by a delete; its run lock is held alone by its game or server for the whole run (shared with that
// process through the descriptor it inherits), so a second run is refused in every process, and a delete tells a
// running thing from one being changed without taking any lock a user would then be refused. Claims never wait: a
// refused one says what holds it.
//
// The kernel drops a lock when the last descriptor of its open file closes, so a file left behind claims nothing.
// The files go with their thing: a delete removes them while it holds both locks alone. A process that opened the
// old file before the removal may be granted its lock after it, on a file no name leads to: every lock taken is
// checked against its name (device and inode) and taken again on the new file when they differ. A run lock shared
// with the process the run started lasts while that process runs, even past the launcher's end. Two opens of one
// file conflict even inside one process; two threads sharing one open file do not, so this process's own threads
// still need claims of their own beside it.
#pragma once

#include <orvane/core/file_lock.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/core/process_lookup.hpp>
#include <orvane/core/result.hpp>
#include <orvane/core/unique_fd.hpp>

#include <tl/expected.hpp>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::core {

enum class ClaimedThing : bool { Instance, Server };

// "instance" or "server", as file names and messages say it. Pure.
[[nodiscard]] std::string_view claimed_thing_name(ClaimedThing thing);

enum class ClaimPurpose : std::uint8_t {
    // A change or a start under way: shares the use lock; only a delete is kept out.
    Use,
    // A game or a server running: holds the run lock alone, from before its process starts until it has ended.
    Run,
    // A delete: holds both locks alone, so nothing of the thing starts, runs or changes meanwhile.
    Delete,
};

// What holds a claim that was refused: a delete; uses (changes, starts) sharing the use lock; a run.
enum class ClaimHolder : std::uint8_t { Delete, Users, Run };

class CrossProcessClaim {
public:
    using Attempt = tl::expected<CrossProcessClaim, ClaimHolder>;

    // Tries once, without waiting, to claim `thing` `id` (any text: the files are named by its digest, so no id names a
    // file outside db/claims) for `purpose`. A Use is refused only by a Delete; a Run by a delete, then by another
    // run. A Delete is refused by a delete, then by uses, then by a run. The claims folder is made as the data
    // folder's own folders are. InvalidInput "{path} is a link" or "... is not a regular file" for what stands at a
    // file's name; Other "{path} was removed each time it was locked" when its name never stayed; Io naming the
    // claims folder or the file otherwise. Blocks on the file system; any thread.
    [[nodiscard]] static Result<Attempt> try_take(DataLayout const& layout, ClaimedThing thing, std::string_view id,
                                                  ClaimPurpose purpose);

    // Removes the files of `thing` `id` when no process holds either lock: for a thing that is gone, or an id that
    // names nothing. Left in place while anything holds them. Errors as try_take's, and Io naming a file that
    // cannot be removed. Blocks on the file system; any thread.
    [[nodiscard]] static Status remove_unheld_files(DataLayout const& layout, ClaimedThing thing, std::string_view id);

    // The open run lock file, for a Run to share with the process it starts (a child given it keeps the lock until it
    // ends); -1 for a Use, which holds none.
    [[nodiscard]] int run_lock_descriptor() const { return m_run.get(); }

    // For a Delete: removes the thing's files while the claim still holds them alone, the run lock's first (a start
    // that finds the use lock's new file finds the run lock's new one too); the claim lets go when it goes. Io
    // naming a file that cannot be removed. Blocks on the file system; any thread.
    [[nodiscard]] Status remove_files() const;

private:
    CrossProcessClaim(UniqueFd use, std::filesystem::path use_file, UniqueFd run, std::filesystem::path run_file)
        : m_use(std::move(use)), m_use_file(std::move(use_file)), m_run(std::move(run)),
          m_run_file(std::move(run_file))
    {
    }

    // Their close lets go of the locks; empty where the purpose takes no such lock.
    UniqueFd m_use;
    std::filesystem::path m_use_file;
    UniqueFd m_run;
    std::filesystem::path m_run_file;
};

// Which runs are claimed at one moment, in any process, seen from the kernel's table of locks: taken without
// touching any lock, so a list that looks never makes a start in another process fail.
class RunClaimView {
public:
    // Io when the table of locks cannot be read. Blocks on the file system; any thread.
    [[nodiscard]] static Result<RunClaimView> look(DataLayout const& layout);

    // Whether a game or a server of `thing` `id` held its run lock when the view was taken. Blocks on the file system
    // (one lstat); any thread.
    [[nodiscard]] bool running(ClaimedThing thing, std::string_view id) const;

private:
    RunClaimView(DataLayout layout, std::set<FileIdentity> locked)
        : m_layout(std::move(layout)), m_locked(std::move(locked))
    {
    }

    DataLayout m_layout;
    std::set<FileIdentity> m_locked;
};

// The processes of this user (this one left out) holding the run lock file of `thing` `id` open: the game or the
// server and whatever it started that kept the descriptor. None when the file is missing. Errors as
// processes_holding's. Blocks on the file system; any thread.
[[nodiscard]] Result<std::vector<ProcessIdentity>> run_claim_holders(DataLayout const& layout, ClaimedThing thing,
                                                                     std::string_view id);

} // namespace orvane::core
