#include <orvane/core/cross_process_claim.hpp>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace orvane::core {

namespace {

enum class ClaimLock : bool { Use, Run };

// A run holds both bytes of its lock file, a delete the first alone: each refuses the other, and whether the second
// is held tells them apart.
constexpr LockedBytes run_bytes { 0, 2 };
constexpr LockedBytes delete_bytes { 0, 1 };
constexpr off_t run_only_byte = 1;

std::string claim_file_name(ClaimedThing thing, std::string_view id, ClaimLock lock)
{
    return fmt::format("{}{}.lock", claimed_thing_file_stem(thing, id), lock == ClaimLock::Run ? ".run" : "");
}

std::filesystem::path claim_file(DataLayout const& layout, ClaimedThing thing, std::string_view id, ClaimLock lock)
{
    return layout.claims_dir() / claim_file_name(thing, id, lock);
}

struct LockedFile {
    UniqueFd fd; // Empty while another holder's lock conflicts.
    std::filesystem::path file;
};

Result<LockedFile> try_lock(DataLayout const& layout, ClaimedThing thing, std::string_view id, ClaimLock lock,
                            FileLockRequest request)
{
    auto file = claim_file(layout, thing, id, lock);
    ORVANE_TRY(create_own_folders(layout, file.parent_path()));
    auto fd = ORVANE_TRY(try_lock_named_file(file, request, 0600));
    return LockedFile { std::move(fd), std::move(file) };
}

Status remove_held(int fd, std::filesystem::path const& file)
{
    struct stat held {};
    if (::fstat(fd, &held) != 0)
        return fail(CoreError::io(file, std::error_code(errno, std::generic_category())));
    return remove_held_name(held, file);
}

// The run lock file opened to be asked about, never created, never through a link, never waiting on a FIFO; empty
// when there is none (or anything else stands there).
UniqueFd open_run_file(int folder, std::filesystem::path const& name)
{
    UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat status {};
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    return fd;
}

RunClaimState state_of_run_file(int fd, std::filesystem::path const& file)
{
    auto const held = locked_bytes_meeting(fd, file, run_bytes);
    if (!held || !*held)
        return RunClaimState::None;
    // A length of 0 reaches the end of the file.
    bool const reaches_second = (*held)->length == 0 || (*held)->start + (*held)->length > run_only_byte;
    return (*held)->start <= run_only_byte && reaches_second ? RunClaimState::Running : RunClaimState::Deleting;
}

// Who holds the run lock that refused a run: a run, or a delete.
ClaimHolder run_lock_holder(DataLayout const& layout, ClaimedThing thing, std::string_view id)
{
    auto const file = claim_file(layout, thing, id, ClaimLock::Run);
    auto const fd = open_run_file(AT_FDCWD, file);
    if (fd.valid() && state_of_run_file(fd.get(), file) == RunClaimState::Deleting)
        return ClaimHolder::Delete;
    return ClaimHolder::Run;
}

} // namespace

Result<CrossProcessClaim::Attempt> CrossProcessClaim::try_take(DataLayout const& layout, ClaimedThing thing,
                                                               std::string_view id, ClaimPurpose purpose)
{
    auto const claim = [&](LockedFile use, LockedFile run) {
        return CrossProcessClaim(layout, thing, std::string(id), std::move(use.fd), std::move(use.file),
                                 std::move(run.fd), std::move(run.file));
    };
    switch (purpose) {
    case ClaimPurpose::Use: {
        auto use = ORVANE_TRY(try_lock(layout, thing, id, ClaimLock::Use, FileLockMode::Shared));
        if (!use.fd.valid())
            return tl::unexpected(ClaimHolder::Delete);
        return claim(std::move(use), {});
    }
    case ClaimPurpose::Run: {
        auto run = ORVANE_TRY(try_lock(layout, thing, id, ClaimLock::Run, run_bytes));
        if (!run.fd.valid())
            return tl::unexpected(run_lock_holder(layout, thing, id));
        // The claim files may have been taken away under a run: its process still says it runs.
        if (live_run_record(layout, thing, id))
            return tl::unexpected(ClaimHolder::Run);
        return claim({}, std::move(run));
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
    auto run = ORVANE_TRY(try_lock(layout, thing, id, ClaimLock::Run, delete_bytes));
    if (!run.fd.valid() || live_run_record(layout, thing, id))
        return tl::unexpected(ClaimHolder::Run);
    return claim(std::move(use), std::move(run));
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
    // The claim was granted with no live process in the record: what it names has ended.
    if (auto const record = read_run_record(m_layout, m_thing, m_id))
        ORVANE_TRY(remove_run_record(m_layout, m_thing, m_id, record->process));
    ORVANE_TRY(remove_held(m_run.get(), m_run_file));
    return remove_held(m_use.get(), m_use_file);
}

Result<RunClaimView> RunClaimView::look(DataLayout const& layout)
{
    auto const folder = layout.claims_dir();
    UniqueFd claims(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!claims.valid() && errno != ENOENT)
        return fail(CoreError::io(folder, std::error_code(errno, std::generic_category())));
    return RunClaimView(layout, std::move(claims));
}

RunClaimState RunClaimView::state(ClaimedThing thing, std::string_view id) const
{
    if (m_claims.valid()) {
        auto const name = claim_file_name(thing, id, ClaimLock::Run);
        if (auto const fd = open_run_file(m_claims.get(), name); fd.valid()) {
            auto const found = state_of_run_file(fd.get(), m_layout.claims_dir() / name);
            if (found != RunClaimState::None)
                return found;
        }
    }
    return live_run_record(m_layout, thing, id) ? RunClaimState::Running : RunClaimState::None;
}

Result<std::vector<ProcessIdentity>> run_claim_holders(DataLayout const& layout, ClaimedThing thing,
                                                       std::string_view id)
{
    if (auto const record = live_run_record(layout, thing, id))
        return std::vector<ProcessIdentity> { { record->process.pid, record->process.start_ticks,
                                                process_command_name(record->process.pid) } };
    auto const fd = open_run_file(AT_FDCWD, claim_file(layout, thing, id, ClaimLock::Run));
    if (!fd.valid())
        return std::vector<ProcessIdentity> {};
    // The launcher that started the run holds its lock until it ends, whatever became of the run's own process: read
    // first, it is named on a machine of many processes too.
    std::vector<std::uint32_t> recorded;
    if (auto const record = read_run_record(layout, thing, id))
        recorded = { record->launcher.pid, record->process.pid };
    return processes_holding(fd.get(), {}, "/proc", std::move(recorded));
}

} // namespace orvane::core
