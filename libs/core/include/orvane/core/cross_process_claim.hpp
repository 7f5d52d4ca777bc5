// A claim on one instance or server that every process using the data folder sees (a second launcher, orvane-cmd):
// an flock on a file of the thing's own under db/claims. A delete claims its thing alone; a launch or a server start
// shares the claim while it begins. Claims never wait: a refused one says what holds it.
//
// The kernel drops a lock when its holder ends, so a file left behind claims nothing, and none is ever removed: a
// process holding a lock on a removed name would guard nothing against the next one to make the name again. Two
// opens of one file conflict even inside one process; two threads sharing one open file do not, so this process's
// own threads still need claims of their own beside it.
#pragma once

#include <orvane/core/file_lock.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/core/result.hpp>
#include <orvane/core/unique_fd.hpp>

#include <tl/expected.hpp>

#include <string_view>
#include <utility>

namespace orvane::core {

enum class ClaimedThing : bool { Instance, Server };

// "instance" or "server", as file names and messages say it. Pure.
[[nodiscard]] std::string_view claimed_thing_name(ClaimedThing thing);

// What holds a claim that was refused: a change (a delete) holding it alone, or only users (launches, starts)
// sharing it.
enum class ClaimHolder : bool { Users, Change };

class CrossProcessClaim {
public:
    using Attempt = tl::expected<CrossProcessClaim, ClaimHolder>;

    // Tries once, without waiting, to claim `thing` `id` (any text: the file is named by its digest, so no id names a
    // file outside db/claims) in `mode`: Exclusive for a change nothing else may overlap, Shared for a use only a
    // change may not. The claims folder is made as the data folder's own folders are. InvalidInput "{path} is a
    // link" or "... is not a regular file" for what stands at the file's name; Io naming the claims folder or the
    // file otherwise. Blocks on the file system; any thread.
    [[nodiscard]] static Result<Attempt> try_take(DataLayout const& layout, ClaimedThing thing, std::string_view id,
                                                  FileLockMode mode);

private:
    explicit CrossProcessClaim(UniqueFd fd) : m_fd(std::move(fd)) { }

    UniqueFd m_fd; // Its close lets go of the lock.
};

} // namespace orvane::core
