#include <orvane/core/cross_process_claim.hpp>

#include <orvane/core/digest.hpp>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>

namespace orvane::core {

namespace {

// An id comes from the page or the command line: its digest keeps "/", ".." or a NUL out of the name.
std::filesystem::path claim_file(DataLayout const& layout, ClaimedThing thing, std::string_view id)
{
    return layout.claims_dir() / fmt::format("{}-{}.lock", claimed_thing_name(thing), sha1_hex(id));
}

} // namespace

std::string_view claimed_thing_name(ClaimedThing thing)
{
    return thing == ClaimedThing::Instance ? "instance" : "server";
}

Result<CrossProcessClaim::Attempt> CrossProcessClaim::try_take(DataLayout const& layout, ClaimedThing thing,
                                                               std::string_view id, FileLockMode mode)
{
    auto const file = claim_file(layout, thing, id);
    ORVANE_TRY(create_own_folders(layout, file.parent_path()));
    auto fd = ORVANE_TRY(open_lock_file(file, 0600));
    auto const once = std::chrono::milliseconds(0);
    if (ORVANE_TRY(lock_file_within(fd.get(), file, mode, once)) == FileLocked::Yes)
        return CrossProcessClaim(std::move(fd));
    if (mode == FileLockMode::Shared)
        return tl::unexpected(ClaimHolder::Change);
    // Refused alone: a shared lock granted now means only users hold it. It is only a look, let go as `fd` closes.
    if (ORVANE_TRY(lock_file_within(fd.get(), file, FileLockMode::Shared, once)) == FileLocked::Yes)
        return tl::unexpected(ClaimHolder::Users);
    return tl::unexpected(ClaimHolder::Change);
}

} // namespace orvane::core
