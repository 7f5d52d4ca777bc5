// A claim on one instance or server that every process using the data folder sees (a second launcher, orvane-cmd):
// flocks on two files of the thing's own under db/claims. Its use lock is shared by the changes and starts under way
// and held alone by a delete; its run lock is shared by its game or server for the whole run, so a delete tells a
// running thing from one being changed without taking any lock a user would then be refused. Claims never wait: a
// refused one says what holds it.
//
// The kernel drops a lock when the last descriptor of its open file closes, so a file left behind claims nothing,
// and none is ever removed: a process holding a lock on a removed name would guard nothing against the next one to
// make the name again. A run lock shared with the process the run started lasts while that process runs, even past
// the launcher's end. Two opens of one file conflict even inside one process; two threads sharing one open file do
// not, so this process's own threads still need claims of their own beside it.
#pragma once

#include <orvane/core/paths.hpp>
#include <orvane/core/result.hpp>
#include <orvane/core/unique_fd.hpp>

#include <tl/expected.hpp>

#include <cstdint>
#include <string_view>
#include <utility>

namespace orvane::core {

enum class ClaimedThing : bool { Instance, Server };

// "instance" or "server", as file names and messages say it. Pure.
[[nodiscard]] std::string_view claimed_thing_name(ClaimedThing thing);

enum class ClaimPurpose : std::uint8_t {
    // A change or a start under way: shares the use lock; only a delete is kept out.
    Use,
    // A game or a server running: shares the run lock, from before its process starts until it has ended.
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
    // file outside db/claims) for `purpose`. A Use or a Run is refused only by a Delete. A Delete is refused by a
    // delete, then by uses, then by a run. The claims folder is made as the data folder's own folders are.
    // InvalidInput "{path} is a link" or "... is not a regular file" for what stands at a file's name; Io naming the
    // claims folder or the file otherwise. Blocks on the file system; any thread.
    [[nodiscard]] static Result<Attempt> try_take(DataLayout const& layout, ClaimedThing thing, std::string_view id,
                                                  ClaimPurpose purpose);

    // The open run lock file, for a Run to share with the process it starts (a child given it keeps the lock until it
    // ends); -1 for a Use, which holds none.
    [[nodiscard]] int run_lock_descriptor() const { return m_run.get(); }

private:
    CrossProcessClaim(UniqueFd use, UniqueFd run) : m_use(std::move(use)), m_run(std::move(run)) { }

    // Their close lets go of the locks; empty where the purpose takes no such lock.
    UniqueFd m_use;
    UniqueFd m_run;
};

} // namespace orvane::core
