#include <orvane/core/cross_process_claim.hpp>

#include <orvane/core/digest.hpp>

#include <fmt/format.h>

#include <sys/stat.h>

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

struct LockedFile {
    UniqueFd fd; // Empty while another holder's lock conflicts.
    std::filesystem::path file;
};

Result<LockedFile> try_lock(DataLayout const& layout, ClaimedThing thing, std::string_view id, ClaimLock lock,
                            FileLockMode mode)
{
    auto file = claim_file(layout, thing, id, lock);
    ORVANE_TRY(create_own_folders(layout, file.parent_path()));
    auto fd = ORVANE_TRY(try_lock_named_file(file, mode, 0600));
    return LockedFile { std::move(fd), std::move(file) };
}

Status remove_held(int fd, std::filesystem::path const& file)
{
    struct stat held {};
    if (::fstat(fd, &held) != 0)
        return fail(CoreError::io(file, std::error_code(errno, std::generic_category())));
    return remove_held_name(held, file);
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
    case ClaimPurpose::Use: {
        auto use = ORVANE_TRY(try_lock(layout, thing, id, ClaimLock::Use, FileLockMode::Shared));
        if (!use.fd.valid())
            return tl::unexpected(ClaimHolder::Delete);
        return CrossProcessClaim(std::move(use.fd), std::move(use.file), UniqueFd(), {});
    }
    case ClaimPurpose::Run: {
        auto run = ORVANE_TRY(try_lock(layout, thing, id, ClaimLock::Run, FileLockMode::Exclusive));
        if (run.fd.valid())
            return CrossProcessClaim(UniqueFd(), {}, std::move(run.fd), std::move(run.file));
        // A run begins under a use it shares, which a delete holding the run lock keeps out: only a look, let go
        // at once.
        if (ORVANE_TRY(try_lock(layout, thing, id, ClaimLock::Use, FileLockMode::Shared)).fd.valid())
            return tl::unexpected(ClaimHolder::Run);
        return tl::unexpected(ClaimHolder::Delete);
    }
    case ClaimPurpose::Delete:
        break;
    }
    auto use = ORVANE_TRY(try_lock(layout, thing, id, ClaimLock::Use, FileLockMode::Exclusive));
    if (!use.fd.valid()) {
        // Refused alone: a shared lock granted now means only users hold it. It is only a look, let go at once.
        if (ORVANE_TRY(try_lock(layout, thing, id, ClaimLock::Use, FileLockMode::Shared)).fd.valid())
            return tl::unexpected(ClaimHolder::Users);
        return tl::unexpected(ClaimHolder::Delete);
    }
    // No run can begin now: it shares the use lock while it starts.
    auto run = ORVANE_TRY(try_lock(layout, thing, id, ClaimLock::Run, FileLockMode::Exclusive));
    if (!run.fd.valid())
        return tl::unexpected(ClaimHolder::Run);
    return CrossProcessClaim(std::move(use.fd), std::move(use.file), std::move(run.fd), std::move(run.file));
}

Status CrossProcessClaim::remove_unheld_files(DataLayout const& layout, ClaimedThing thing, std::string_view id)
{
    auto const deleting = ORVANE_TRY(try_take(layout, thing, id, ClaimPurpose::Delete));
    if (!deleting)
        return {};
    return deleting->remove_files();
}

Status CrossProcessClaim::remove_files() const
{
    if (!m_use.valid() || !m_run.valid())
        return {};
    ORVANE_TRY(remove_held(m_run.get(), m_run_file));
    return remove_held(m_use.get(), m_use_file);
}

Result<RunClaimView> RunClaimView::look(DataLayout const& layout)
{
    return RunClaimView(layout, ORVANE_TRY(flocked_files()));
}

bool RunClaimView::running(ClaimedThing thing, std::string_view id) const
{
    struct stat named {};
    auto const file = claim_file(m_layout, thing, id, ClaimLock::Run);
    return ::lstat(file.c_str(), &named) == 0 && m_locked.contains(file_identity(named));
}

Result<std::vector<ProcessIdentity>> run_claim_holders(DataLayout const& layout, ClaimedThing thing,
                                                       std::string_view id)
{
    struct stat named {};
    auto const file = claim_file(layout, thing, id, ClaimLock::Run);
    if (::lstat(file.c_str(), &named) != 0)
        return std::vector<ProcessIdentity> {};
    return processes_holding(file_identity(named));
}

} // namespace orvane::core
