#include <orvane/core/cross_process_claim.hpp>

#include <orvane/core/digest.hpp>
#include <orvane/core/file_lock.hpp>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>

namespace orvane::core {

namespace {

enum class ClaimLock : bool { Use, Run };

// An id comes from the page or the command line: its digest keeps "/", ".." or a NUL out of the name.
std::filesystem::path claim_file(DataLayout const& layout, ClaimedThing thing, std::string_view id, ClaimLock lock)
{
    return layout.claims_dir()
        / fmt::format("{}-{}{}.lock", claimed_thing_name(thing), sha1_hex(id), lock == ClaimLock::Run ? ".run" : "");
}

// The open lock file when granted, empty while another holder's lock conflicts.
Result<UniqueFd> try_lock(DataLayout const& layout, ClaimedThing thing, std::string_view id, ClaimLock lock,
                          FileLockMode mode)
{
    auto const file = claim_file(layout, thing, id, lock);
    ORVANE_TRY(create_own_folders(layout, file.parent_path()));
    auto fd = ORVANE_TRY(open_lock_file(file, 0600));
    if (ORVANE_TRY(lock_file_within(fd.get(), file, mode, std::chrono::milliseconds(0))) == FileLocked::Yes)
        return fd;
    return UniqueFd();
}

} // namespace

std::string_view claimed_thing_name(ClaimedThing thing)
{
    return thing == ClaimedThing::Instance ? "instance" : "server";
}

Result<CrossProcessClaim::Attempt> CrossProcessClaim::try_take(DataLayout const& layout, ClaimedThing thing,
                                                               std::string_view id, ClaimPurpose purpose)
{
    switch (purpose) {
    case ClaimPurpose::Use:
    case ClaimPurpose::Run: {
        auto const lock = purpose == ClaimPurpose::Use ? ClaimLock::Use : ClaimLock::Run;
        auto fd = ORVANE_TRY(try_lock(layout, thing, id, lock, FileLockMode::Shared));
        if (!fd.valid())
            return tl::unexpected(ClaimHolder::Delete);
        if (lock == ClaimLock::Use)
            return CrossProcessClaim(std::move(fd), UniqueFd());
        return CrossProcessClaim(UniqueFd(), std::move(fd));
    }
    case ClaimPurpose::Delete:
        break;
    }
    auto use = ORVANE_TRY(try_lock(layout, thing, id, ClaimLock::Use, FileLockMode::Exclusive));
    if (!use.valid()) {
        // Refused alone: a shared lock granted now means only users hold it. It is only a look, let go at once.
        if (ORVANE_TRY(try_lock(layout, thing, id, ClaimLock::Use, FileLockMode::Shared)).valid())
            return tl::unexpected(ClaimHolder::Users);
        return tl::unexpected(ClaimHolder::Delete);
    }
    // No run can begin now: it shares the use lock while it starts.
    auto run = ORVANE_TRY(try_lock(layout, thing, id, ClaimLock::Run, FileLockMode::Exclusive));
    if (!run.valid())
        return tl::unexpected(ClaimHolder::Run);
    return CrossProcessClaim(std::move(use), std::move(run));
}

} // namespace orvane::core
