// A claim on one instance or server that every process using the data folder sees (a second launcher, orvane-cmd):
// locks on two files of the thing's own under db/claims. Its use lock (an flock) is shared by the changes and starts
// under way and held alone by a delete. Its run lock is held through an open file description lock (see
// LockedBytes) on its first two bytes by its game or server for the whole run (shared with that process through the
// descriptor it inherits, and kept by the launcher that started it until it sees the run end), so a second run is
// refused in every process; a delete holds its first byte alone, so the two refuse each other and a look (taking no
// lock) tells a run from a delete by whether the second byte is held. A reader of the file (an flock, a descriptor
// held open) changes none of this. A run is also known by the process it started (run_record.hpp): while that
// process lives, a run and a delete are refused even when the claim files were taken away. Claims never wait: a
// refused one says what holds it.
//
// The kernel drops a lock when the last descriptor of its open file closes, so a file left behind claims nothing.
// The files go with their thing: a delete removes them (and the run's record) while it holds both locks alone. A
// process that opened the old file before the removal may be granted its lock after it, on a file no name leads to:
// every lock taken is checked against its name (device and inode) and taken again on the new file when they differ.
// Two opens of one file conflict even inside one process; two threads sharing one open file do not, so this
// process's own threads still need claims of their own beside it.
#pragma once

#include <orvane/core/file_lock.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/core/process_lookup.hpp>
#include <orvane/core/result.hpp>
#include <orvane/core/run_record.hpp>
#include <orvane/core/unique_fd.hpp>

#include <tl/expected.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::core {

enum class ClaimPurpose : std::uint8_t {
    // A change or a start under way: shares the use lock; only a delete is kept out.
    Use,
    // A game or a server running: holds the run lock alone, from before its process starts until it has ended (and
    // the launcher that started it has seen so).
    Run,
    // A delete: holds both locks alone, so nothing of the thing starts, runs or changes meanwhile.
    Delete,
};

// What holds a claim that was refused: a delete; uses (changes, starts) sharing the use lock; a run; another
// program's record lock on the run lock file (fcntl F_SETLK, lockf), which is no run yet keeps the bytes.
enum class ClaimHolder : std::uint8_t { Delete, Users, Run, OtherProgram };

class CrossProcessClaim {
public:
    using Attempt = tl::expected<CrossProcessClaim, ClaimHolder>;

    // Tries once, without waiting, to claim `thing` `id` (any text: the files are named by its digest, so no id names a
    // file outside db/claims) for `purpose`. A Use is refused only by a Delete; a Run by a delete, then by another
    // run, or by the live process the thing's run record names. A Delete is refused by a delete, then by uses, then by
    // a run (its lock or its live recorded process). The claims folder is made as the data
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
    // that finds the use lock's new file finds the run lock's new one too), and the record of its last run, whose
    // process has ended; the claim lets go when it goes. Io naming a file that cannot be removed. Blocks on the file
    // system; any thread.
    [[nodiscard]] Status remove_files() const;

private:
    CrossProcessClaim(DataLayout layout, ClaimedThing thing, std::string id, UniqueFd use, std::filesystem::path use_file,
                      UniqueFd run, std::filesystem::path run_file)
        : m_layout(std::move(layout)), m_thing(thing), m_id(std::move(id)), m_use(std::move(use)),
          m_use_file(std::move(use_file)), m_run(std::move(run)), m_run_file(std::move(run_file))
    {
    }

    DataLayout m_layout;
    ClaimedThing m_thing;
    std::string m_id;

    // Their close lets go of the locks; empty where the purpose takes no such lock.
    UniqueFd m_use;
    std::filesystem::path m_use_file;
    UniqueFd m_run;
    std::filesystem::path m_run_file;
};

// What a look finds of a thing's run lock.
enum class RunClaimState : std::uint8_t { None, Running, Deleting };

// Which runs are claimed, in any process, each asked of the kernel through a descriptor of the claim file's own
// (F_OFD_GETLK) when it is wanted: taken without touching any lock, so a list that looks never makes a start in
// another process fail; it sees locks on every file system and of processes in every pid namespace, and costs one
// open and one question a thing, whatever the machine's other locks.
class RunClaimView {
public:
    // Io when the claims folder cannot be opened (none yet is no error: nothing is claimed). Blocks on the file
    // system; any thread.
    [[nodiscard]] static Result<RunClaimView> look(DataLayout const& layout);

    // Whether a game or a server of `thing` `id` runs now: its run lock held as a launcher holds it (an open file
    // description lock on its bytes; another program's record lock counts for nothing), or the process its run
    // record names alive. Being deleted is no run. Blocks on the file system; any thread.
    [[nodiscard]] RunClaimState state(ClaimedThing thing, std::string_view id) const;
    // The same with the thing's run record as the caller read it, so one read serves a whole command.
    [[nodiscard]] RunClaimState state(ClaimedThing thing, std::string_view id,
                                      std::optional<RunRecord> const& record) const;
    [[nodiscard]] bool running(ClaimedThing thing, std::string_view id) const
    {
        return state(thing, id) == RunClaimState::Running;
    }
    [[nodiscard]] bool deleting(ClaimedThing thing, std::string_view id) const
    {
        return state(thing, id) == RunClaimState::Deleting;
    }

private:
    // What the run lock alone says.
    [[nodiscard]] RunClaimState locked_state(ClaimedThing thing, std::string_view id) const;

    RunClaimView(DataLayout layout, UniqueFd claims) : m_layout(std::move(layout)), m_claims(std::move(claims)) { }

    DataLayout m_layout;
    UniqueFd m_claims; // The claims folder; empty when there is none.
};

// The processes holding the run of `thing` `id`, for a refusal to name them: the game's or the server's own (from its
// run record) while it lives, else those holding its run lock file open (a helper a game left behind), the player's
// own first, but the launcher the record names, searched within processes_holding's bounds. None when the file is
// missing. Errors as processes_holding's. Blocks on the file system; any thread.
[[nodiscard]] Result<std::vector<ProcessIdentity>> run_claim_holders(DataLayout const& layout, ClaimedThing thing,
                                                                     std::string_view id);
// The same with the thing's run record as the caller read it.
[[nodiscard]] Result<std::vector<ProcessIdentity>> run_claim_holders(DataLayout const& layout, ClaimedThing thing,
                                                                     std::string_view id,
                                                                     std::optional<RunRecord> const& record);

// Whether the run lock of `thing` `id` is free of runs within `wait` (zero: whether it is now), asked every 20 ms of
// the kernel through one descriptor of the file's: a launcher that watched the run lets go of its copy once it has
// seen the run's processes end. True when there is no such file. Blocks up to `wait`; any thread.
[[nodiscard]] bool run_lock_freed_within(DataLayout const& layout, ClaimedThing thing, std::string_view id,
                                         std::chrono::milliseconds wait);

} // namespace orvane::core
