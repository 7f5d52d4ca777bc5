// Two claims here are two opens of one lock file, which flock and open file description locks keep apart just as they
// keep two processes apart.
#include "reaped_child.hpp"
#include "temp_dir.hpp"

#include <orvane/core/cross_process_claim.hpp>
#include <orvane/core/process.hpp>
#include <orvane/core/process_lookup.hpp>
#include <orvane/core/run_processes.hpp>
#include <orvane/core/run_record.hpp>
#include <orvane/core/started_process.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/file.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace orvane::core;
namespace fs = std::filesystem;

namespace {

class CrossProcessClaimTest : public ::testing::Test {
protected:
    orvane::Result<CrossProcessClaim::Attempt> claim(ClaimedThing thing, std::string_view id, ClaimPurpose purpose) const
    {
        return CrossProcessClaim::try_take(m_layout, thing, id, purpose);
    }

    // Taken and let go at once.
    bool granted(ClaimedThing thing, std::string_view id, ClaimPurpose purpose) const
    {
        auto const taken = claim(thing, id, purpose);
        return taken && *taken;
    }

    std::vector<fs::path> claim_files() const
    {
        std::vector<fs::path> files;
        for (auto const& entry : fs::directory_iterator(m_layout.claims_dir()))
            files.push_back(entry.path());
        return files;
    }

    orvane::testing::TempDir m_dir;
    DataLayout m_layout { m_dir.path() / "data" };
};

} // namespace

// A second delete that was granted found the folder already set aside and only unlisted the thing; a launch that
// was granted started a game in a folder being moved; a delete that was granted while a game ran moved the folder
// from under it, or a delete told "busy" could not say that the thing runs; a second run that was granted started
// a second game or server in the same folder.
TEST_F(CrossProcessClaimTest, ADeleteKeepsEveryOtherClaimOfItsThingOutAndSaysWhatHoldsIt)
{
    struct Case {
        std::string_view meeting;
        std::vector<ClaimPurpose> held;
        ClaimPurpose tried;
        std::optional<ClaimHolder> refused_by; // nullopt: granted.
    };
    Case const cases[] = {
        { "a delete meets a delete", { ClaimPurpose::Delete }, ClaimPurpose::Delete, ClaimHolder::Delete },
        { "a change meets a delete", { ClaimPurpose::Delete }, ClaimPurpose::Use, ClaimHolder::Delete },
        { "a run meets a delete", { ClaimPurpose::Delete }, ClaimPurpose::Run, ClaimHolder::Delete },
        { "a delete meets a change", { ClaimPurpose::Use }, ClaimPurpose::Delete, ClaimHolder::Users },
        { "a delete meets a run", { ClaimPurpose::Run }, ClaimPurpose::Delete, ClaimHolder::Run },
        { "a delete meets a run and a change", { ClaimPurpose::Run, ClaimPurpose::Use }, ClaimPurpose::Delete,
          ClaimHolder::Users },
        { "a change meets a change", { ClaimPurpose::Use }, ClaimPurpose::Use, std::nullopt },
        { "a change meets a run", { ClaimPurpose::Run }, ClaimPurpose::Use, std::nullopt },
        { "a run meets a run", { ClaimPurpose::Run }, ClaimPurpose::Run, ClaimHolder::Run },
        { "a run meets a change", { ClaimPurpose::Use }, ClaimPurpose::Run, std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.meeting);
        std::vector<CrossProcessClaim> held;
        for (auto const purpose : c.held) {
            auto taken = claim(ClaimedThing::Instance, "alpha", purpose);
            ASSERT_TRUE(taken && *taken);
            held.push_back(std::move(**taken));
        }
        auto const tried = claim(ClaimedThing::Instance, "alpha", c.tried);
        ASSERT_TRUE(tried) << tried.error().message();
        EXPECT_EQ(tried->has_value(), !c.refused_by);
        if (c.refused_by && !*tried) {
            EXPECT_EQ(tried->error(), *c.refused_by);
        }
    }

    // Held alone, a claim covers its own thing only, and only while it lives.
    {
        auto const held = claim(ClaimedThing::Instance, "alpha", ClaimPurpose::Delete);
        ASSERT_TRUE(held && *held);
        EXPECT_TRUE(granted(ClaimedThing::Server, "alpha", ClaimPurpose::Delete));
        EXPECT_TRUE(granted(ClaimedThing::Instance, "beta", ClaimPurpose::Delete));
    }
    EXPECT_TRUE(granted(ClaimedThing::Instance, "alpha", ClaimPurpose::Delete));
}

// A game keeps running when the launcher that started it ends: shared with it, the run lock stays held by the game
// alone, and a delete is refused until the game has ended.
TEST_F(CrossProcessClaimTest, ARunLockSharedWithAChildLastsUntilTheChildEnds)
{
    auto const release = m_dir.path() / "release";
    std::optional<ChildProcess> child;
    {
        auto run = claim(ClaimedThing::Server, "alpha", ClaimPurpose::Run);
        ASSERT_TRUE(run && *run);
        ASSERT_GE((*run)->run_lock_descriptor(), 0);
        auto use = claim(ClaimedThing::Server, "alpha", ClaimPurpose::Use);
        ASSERT_TRUE(use && *use);
        EXPECT_EQ((*use)->run_lock_descriptor(), -1);
        auto started = spawn_process({
            .program = "/bin/sh",
            .args = { "-c", "while [ ! -e \"$0\" ]; do sleep 0.02; done", release.string() },
            .inherited_descriptors = { (*run)->run_lock_descriptor() },
        });
        ASSERT_TRUE(started) << started.error().message();
        child = std::move(*started);
    }
    auto const refused = claim(ClaimedThing::Server, "alpha", ClaimPurpose::Delete);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(*refused);
    if (!*refused) {
        EXPECT_EQ(refused->error(), ClaimHolder::Run);
    }

    { std::ofstream(release) << ""; }
    auto const ended = child->wait_for(std::chrono::seconds(60));
    ASSERT_TRUE(ended && *ended);
    EXPECT_TRUE(granted(ClaimedThing::Server, "alpha", ClaimPurpose::Delete));
}

TEST_F(CrossProcessClaimTest, NoIdNamesAFileOutsideTheClaimsFolder)
{
    std::string_view const ids[] = { "../../outside", "a/b", "/etc/passwd", "..", "" };
    for (auto const id : ids) {
        SCOPED_TRACE(id);
        auto const taken = claim(ClaimedThing::Server, id, ClaimPurpose::Delete);
        ASSERT_TRUE(taken && *taken);
    }
    auto const files = claim_files();
    EXPECT_EQ(files.size(), 2 * std::size(ids)); // A use lock and a run lock each.
    for (auto const& file : files)
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << file;
    auto const only = [](fs::path const& folder) { return std::vector<fs::path>(fs::directory_iterator(folder), {}); };
    EXPECT_EQ(only(m_dir.path()), std::vector { m_layout.root });
    EXPECT_EQ(only(m_layout.root), std::vector { m_layout.root / "db" });
    EXPECT_EQ(only(m_layout.root / "db"), std::vector { m_layout.claims_dir() });
}

// Another program may put something at a claim's name: a link is never followed (what it leads to is never made),
// a FIFO never waited on, and neither is taken for the claim.
TEST_F(CrossProcessClaimTest, TakesNothingButARegularFileAtTheClaimsName)
{
    ASSERT_TRUE(claim(ClaimedThing::Instance, "alpha", ClaimPurpose::Delete));
    auto const file = claim_files().at(0);
    auto const target = m_dir.path() / "made-through-a-link";
    struct Case {
        std::string_view planted;
        void (*plant)(fs::path const& at, fs::path const& target);
    };
    Case const cases[] = {
        { "link", [](fs::path const& at, fs::path const& leads_to) { fs::create_symlink(leads_to, at); } },
        { "fifo", [](fs::path const& at, fs::path const&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.planted);
        fs::remove(file);
        c.plant(file, target);
        auto const taken = claim(ClaimedThing::Instance, "alpha", ClaimPurpose::Delete);
        ASSERT_FALSE(taken);
        EXPECT_EQ(taken.error().kind(), ErrorKind::InvalidInput);
        EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    }

    // A file where the claims folder belongs: the claim fails naming it, and the file stays.
    fs::remove_all(m_layout.claims_dir());
    { std::ofstream(m_layout.claims_dir()) << "mine"; }
    auto const taken = claim(ClaimedThing::Server, "alpha", ClaimPurpose::Use);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().kind(), ErrorKind::Io);
    EXPECT_EQ(taken.error().path(), m_layout.claims_dir());
    EXPECT_TRUE(fs::is_regular_file(m_layout.claims_dir()));
}

// Claim files went with nothing: every thing ever claimed, and every id ever asked about, left two files behind.
// They go under a delete's claim, and only while nothing else holds them.
TEST_F(CrossProcessClaimTest, AThingsFilesGoUnderItsDeleteAndStayWhileAnythingHoldsThem)
{
    {
        auto const deleting = claim(ClaimedThing::Instance, "alpha", ClaimPurpose::Delete);
        ASSERT_TRUE(deleting && *deleting);
        ASSERT_TRUE((*deleting)->remove_files());
        EXPECT_TRUE(claim_files().empty());
        // Taken meanwhile, a claim lives on a new file, which the delete's own locks do not cover...
        auto const using_new = claim(ClaimedThing::Instance, "alpha", ClaimPurpose::Use);
        ASSERT_TRUE(using_new && *using_new);
        // ...and which keeps the next delete out like any use.
        auto const next = claim(ClaimedThing::Instance, "alpha", ClaimPurpose::Delete);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->error(), ClaimHolder::Users);
    }

    for (auto const purpose : { ClaimPurpose::Use, ClaimPurpose::Run }) {
        SCOPED_TRACE(static_cast<int>(purpose));
        auto const held = claim(ClaimedThing::Server, "beta", purpose);
        ASSERT_TRUE(held && *held);
        auto const before = claim_files();
        ASSERT_TRUE(CrossProcessClaim::remove_unheld_files(m_layout, ClaimedThing::Server, "beta"));
        EXPECT_EQ(claim_files(), before);
    }
    ASSERT_TRUE(CrossProcessClaim::remove_unheld_files(m_layout, ClaimedThing::Server, "beta"));
    ASSERT_TRUE(CrossProcessClaim::remove_unheld_files(m_layout, ClaimedThing::Instance, "alpha"));
    EXPECT_TRUE(claim_files().empty());
}

// A claim that opened the file before a delete removed it and locked it after was granted a lock on a file no name
// leads to: a change then ran on while the next delete, locking the new file, moved its thing away. The file is
// removed between the open and the lock, as the delete would; the lock is then on the file at the name.
TEST(TryLockNamedFile, TakesTheLockAgainOnTheFileTheNameLeadsToNow)
{
    orvane::testing::TempDir dir;
    auto const file = dir.path() / "thing.lock";
    int opens = 0;
    auto const fd = try_lock_named_file(file, FileLockMode::Exclusive, 0600, [&] {
        if (opens++ == 0)
            fs::remove(file);
    });
    ASSERT_TRUE(fd) << fd.error().message();
    ASSERT_TRUE(fd->valid());
    EXPECT_EQ(opens, 2);
    EXPECT_TRUE(still_named(fd->get(), file));
    // And it is what the next taker meets.
    auto const next = try_lock_named_file(file, FileLockMode::Shared, 0600);
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->valid());

    // A name removed every time ends in an error, never in a lock on a file no one finds.
    auto const never = try_lock_named_file(dir.path() / "gone.lock", FileLockMode::Exclusive, 0600,
                                           [&] { fs::remove(dir.path() / "gone.lock"); });
    ASSERT_FALSE(never);
    EXPECT_EQ(never.error().kind(), ErrorKind::Other);
}

// A list asks the kernel about each thing's run lock through a descriptor of its own: it sees a run held by another
// open file, tells a delete from a run, and never takes a lock itself, so a start that meets the look is not refused.
// A reader of the file (an flock on it, a descriptor held open) is no run: once, a `flock -s` made lists say running
// and starts refuse.
TEST_F(CrossProcessClaimTest, AViewSeesTheRunsAndTheDeletesHeldWithoutTakingALock)
{
    auto const run = claim(ClaimedThing::Instance, "alpha", ClaimPurpose::Run);
    ASSERT_TRUE(run && *run);
    auto const use = claim(ClaimedThing::Server, "alpha", ClaimPurpose::Use);
    ASSERT_TRUE(use && *use);
    auto const deleting = claim(ClaimedThing::Server, "gamma", ClaimPurpose::Delete);
    ASSERT_TRUE(deleting && *deleting);
    auto const view = RunClaimView::look(m_layout);
    ASSERT_TRUE(view) << view.error().message();
    EXPECT_EQ(view->state(ClaimedThing::Instance, "alpha"), RunClaimState::Running);
    EXPECT_EQ(view->state(ClaimedThing::Server, "alpha"), RunClaimState::None); // Only a change under way.
    EXPECT_EQ(view->state(ClaimedThing::Instance, "beta"), RunClaimState::None); // Never claimed: no file at all.
    EXPECT_EQ(view->state(ClaimedThing::Server, "gamma"), RunClaimState::Deleting);
    EXPECT_FALSE(view->running(ClaimedThing::Server, "gamma"));
    EXPECT_TRUE(granted(ClaimedThing::Server, "alpha", ClaimPurpose::Run));
    // A run refused by a delete hears so, not that it runs.
    auto const refused = claim(ClaimedThing::Server, "gamma", ClaimPurpose::Run);
    ASSERT_TRUE(refused);
    ASSERT_FALSE(*refused);
    EXPECT_EQ(refused->error(), ClaimHolder::Delete);

    // A reader holding the run lock file open, one with a shared flock and one with an exclusive one.
    ASSERT_TRUE(granted(ClaimedThing::Server, "delta", ClaimPurpose::Run));
    auto const file = m_layout.claims_dir() / fmt::format("{}.run.lock", claimed_thing_file_stem(ClaimedThing::Server, "delta"));
    ASSERT_TRUE(fs::exists(file));
    UniqueFd reader(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    UniqueFd shared(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    UniqueFd alone(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(reader.valid() && shared.valid() && alone.valid());
    ASSERT_EQ(::flock(shared.get(), LOCK_SH | LOCK_NB), 0);
    ASSERT_EQ(::flock(alone.get(), LOCK_EX | LOCK_NB), -1); // The shared one keeps it out...
    shared = UniqueFd();
    ASSERT_EQ(::flock(alone.get(), LOCK_EX | LOCK_NB), 0); // ...until it goes.
    auto const after = RunClaimView::look(m_layout);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->state(ClaimedThing::Server, "delta"), RunClaimState::None);
    EXPECT_TRUE(granted(ClaimedThing::Server, "delta", ClaimPurpose::Run));
    EXPECT_TRUE(granted(ClaimedThing::Server, "delta", ClaimPurpose::Delete));
}

// A run is known by the process it started: with the claim files taken away while it ran, a second start and a
// delete were granted and ran a second server in its folder, or moved the folder from under it.
TEST_F(CrossProcessClaimTest, ARunRecordNamingALiveProcessRefusesARunAndADeleteWithoutItsFiles)
{
    auto child = spawn_process({ .program = "/bin/sleep", .args = { "120" } });
    ASSERT_TRUE(child) << child.error().message();
    orvane::testing::ReapedChild const reaped { *child };
    auto const process = describe_process(static_cast<std::uint32_t>(child->pid()));
    auto const launcher = describe_own_process();
    ASSERT_TRUE(process && launcher);
    EXPECT_TRUE(process->leads_group);
    EXPECT_EQ(presence_of(*process), ProcessPresence::Alive);
    ASSERT_TRUE(write_run_record(m_layout, ClaimedThing::Server, "alpha", { *process, *launcher }));
    EXPECT_EQ(read_run_record(m_layout, ClaimedThing::Server, "alpha"), (RunRecord { *process, *launcher }));

    for (auto const purpose : { ClaimPurpose::Run, ClaimPurpose::Delete }) {
        auto const refused = claim(ClaimedThing::Server, "alpha", purpose);
        ASSERT_TRUE(refused);
        ASSERT_FALSE(*refused);
        EXPECT_EQ(refused->error(), ClaimHolder::Run);
    }
    EXPECT_TRUE(fs::remove_all(m_layout.claims_dir()) > 0);
    auto const view = RunClaimView::look(m_layout);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->running(ClaimedThing::Server, "alpha"));
    EXPECT_FALSE(granted(ClaimedThing::Server, "alpha", ClaimPurpose::Run));
    auto const holders = run_claim_holders(m_layout, ClaimedThing::Server, "alpha");
    ASSERT_TRUE(holders);
    ASSERT_EQ(holders->size(), 1U);
    EXPECT_EQ(holders->front().pid, process->pid);
    EXPECT_EQ(holders->front().name, "sleep");

    // Another run's record is left by the end of this one.
    auto other = *process;
    other.start_ticks += 1;
    EXPECT_EQ(presence_of(other), ProcessPresence::Ended);
    auto const removed = remove_run_record(m_layout, ClaimedThing::Server, "alpha", other);
    ASSERT_TRUE(removed);
    EXPECT_FALSE(*removed);
    EXPECT_TRUE(read_run_record(m_layout, ClaimedThing::Server, "alpha"));

    // Its process ended, the record claims nothing, and a delete takes it with the claim files.
    ASSERT_TRUE(child->kill());
    ASSERT_TRUE(child->wait());
    EXPECT_EQ(presence_of(*process), ProcessPresence::Ended);
    EXPECT_TRUE(granted(ClaimedThing::Server, "alpha", ClaimPurpose::Run));
    ASSERT_TRUE(CrossProcessClaim::remove_unheld_files(m_layout, ClaimedThing::Server, "alpha"));
    EXPECT_FALSE(read_run_record(m_layout, ClaimedThing::Server, "alpha"));
}

// A helper a game left behind holding its run is found by what its descriptor table says of the file (fdinfo's mount
// and inode), never by a stat of its descriptors, which hung on a dead mount another process held open.
TEST_F(CrossProcessClaimTest, FindsTheProcessesHoldingARunByTheirDescriptorTables)
{
    std::optional<ChildProcess> child;
    {
        auto run = claim(ClaimedThing::Server, "alpha", ClaimPurpose::Run);
        ASSERT_TRUE(run && *run);
        auto started = spawn_process({
            .program = "/bin/sleep",
            .args = { "120" },
            .inherited_descriptors = { (*run)->run_lock_descriptor() },
        });
        ASSERT_TRUE(started) << started.error().message();
        child = std::move(*started);
    }
    orvane::testing::ReapedChild const reaped { *child };

    auto const holders = run_claim_holders(m_layout, ClaimedThing::Server, "alpha");
    ASSERT_TRUE(holders) << holders.error().message();
    ASSERT_EQ(holders->size(), 1U);
    EXPECT_EQ(holders->front().pid, static_cast<std::uint32_t>(child->pid()));
    EXPECT_EQ(holders->front().name, "sleep");
    auto const none = run_claim_holders(m_layout, ClaimedThing::Server, "beta");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    // Bounds that reach no process find none, at once.
    auto const file = m_layout.claims_dir() / fmt::format("{}.run.lock", claimed_thing_file_stem(ClaimedThing::Server, "alpha"));
    UniqueFd own(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(own.valid());
    auto const bounded = processes_holding(own.get(), { .processes = 0 });
    ASSERT_TRUE(bounded);
    EXPECT_TRUE(bounded->empty());
    // The processes a run's record names are read before all others: a search that reaches a single process finds
    // the holder it names, where on a machine of thousands of processes the bounds ran out before reaching it.
    auto const named_first = processes_holding(own.get(), { .processes = 1 }, "/proc",
                                               { static_cast<std::uint32_t>(child->pid()) });
    ASSERT_TRUE(named_first) << named_first.error().message();
    ASSERT_EQ(named_first->size(), 1U);
    EXPECT_EQ(named_first->front().pid, static_cast<std::uint32_t>(child->pid()));
}

// A stop signalled every process that held the run lock file open; now only the process a run recorded, pinned, and
// only while it is still that process.
TEST(PinnedProcess, SignalsOnlyTheRecordedProcessWhileItRuns)
{
    auto child = spawn_process({ .program = "/bin/sleep", .args = { "120" } });
    ASSERT_TRUE(child) << child.error().message();
    orvane::testing::ReapedChild const reaped { *child };
    auto const process = describe_process(static_cast<std::uint32_t>(child->pid()));
    ASSERT_TRUE(process) << process.error().message();

    struct Refused {
        std::string name;
        std::function<void(StartedProcess&)> change;
        std::string says;
    };
    for (auto const& refused : std::vector<Refused> {
             { "another user's", [](auto& p) { p.uid += 1; }, "belongs to another user" },
             { "in another pid namespace", [](auto& p) { p.pid_namespace_inode += 1; }, "runs in another process namespace" },
         }) {
        SCOPED_TRACE(refused.name);
        auto recorded = *process;
        refused.change(recorded);
        auto const pinned = PinnedProcess::pin(recorded);
        ASSERT_FALSE(pinned);
        EXPECT_NE(pinned.error().message().find(refused.says), std::string::npos) << pinned.error().message();
    }
    for (auto const& gone : std::vector<std::function<void(StartedProcess&)>> {
             [](auto& p) { p.start_ticks += 1; }, [](auto& p) { p.boot_id = "another-boot"; } }) {
        auto recorded = *process;
        gone(recorded);
        auto const pinned = PinnedProcess::pin(recorded);
        ASSERT_TRUE(pinned);
        EXPECT_FALSE(*pinned);
    }
    // This test's own program is never what a run started.
    auto const own = describe_own_process();
    ASSERT_TRUE(own);
    auto const self = PinnedProcess::pin(*own);
    ASSERT_FALSE(self);
    EXPECT_NE(self.error().message().find("is a launcher"), std::string::npos);

    auto const pinned = PinnedProcess::pin(*process);
    ASSERT_TRUE(pinned && *pinned) << (pinned ? "ended" : pinned.error().message());
    EXPECT_EQ((*pinned)->name(), "sleep");
    auto const running = (*pinned)->ended_within(std::chrono::milliseconds(0));
    ASSERT_TRUE(running);
    EXPECT_FALSE(*running);
    EXPECT_EQ((*pinned)->signal(SIGTERM), Signalled::Yes);
    auto const ended = (*pinned)->ended_within(std::chrono::seconds(60));
    ASSERT_TRUE(ended);
    EXPECT_TRUE(*ended);
    auto const status = child->wait_for(std::chrono::seconds(60));
    ASSERT_TRUE(status && *status);
    EXPECT_EQ((*status)->signal, SIGTERM);
    EXPECT_EQ((*pinned)->signal(SIGTERM), Signalled::No);
}

namespace {

// A forked process holding a record lock (fcntl F_SETLK) on bytes of a file until it goes. Such a lock is the
// process's own, and goes when it closes any descriptor of the file: the test's process could not hold one while the
// claims open and close the file.
class RecordLockHolder {
public:
    explicit RecordLockHolder(fs::path const& file, LockedBytes bytes)
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = bytes.start;
        lock.l_len = bytes.length;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls after the fork.
            int const fd = ::open(file.c_str(), O_RDWR);
            if (fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0)
                (void)!::write(ready[1], "l", 1);
            ::close(ready[1]);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        pollfd answer { ready[0], POLLIN, 0 };
        m_locked = m_pid > 0 && ::poll(&answer, 1, 60'000) == 1 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    RecordLockHolder(RecordLockHolder const&) = delete;
    RecordLockHolder& operator=(RecordLockHolder const&) = delete;
    ~RecordLockHolder()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        (void)::waitpid(m_pid, &status, 0);
    }

    [[nodiscard]] bool locked() const { return m_locked; }

private:
    pid_t m_pid = -1;
    bool m_locked = false;
};

} // namespace

// Another program's record lock on the run lock file (fcntl F_SETLK, lockf: the kernel names its process) made lists
// say the thing ran or was being deleted, and a start or a delete answer so. It is no run: the view sees none, and a
// claim it keeps out hears that another program holds the file.
TEST_F(CrossProcessClaimTest, AnotherProgramsRecordLockOnTheRunFileIsNoRun)
{
    ASSERT_TRUE(granted(ClaimedThing::Server, "alpha", ClaimPurpose::Run));
    auto const file = m_layout.claims_dir() / fmt::format("{}.run.lock", claimed_thing_file_stem(ClaimedThing::Server, "alpha"));
    struct Case {
        std::string name;
        LockedBytes bytes;
        std::vector<ClaimPurpose> kept_out; // A delete holds the first byte alone.
    };
    std::vector<Case> const cases {
        { "the run's bytes", { 0, 2 }, { ClaimPurpose::Run, ClaimPurpose::Delete } },
        { "the delete's byte", { 0, 1 }, { ClaimPurpose::Run, ClaimPurpose::Delete } },
        { "the whole file", { 0, 0 }, { ClaimPurpose::Run, ClaimPurpose::Delete } },
        { "the second byte", { 1, 1 }, { ClaimPurpose::Run } },
    };
    for (auto const& locked : cases) {
        SCOPED_TRACE(locked.name);
        RecordLockHolder const holder(file, locked.bytes);
        ASSERT_TRUE(holder.locked());
        auto const view = RunClaimView::look(m_layout);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->state(ClaimedThing::Server, "alpha"), RunClaimState::None);
        for (auto const purpose : locked.kept_out) {
            auto const refused = claim(ClaimedThing::Server, "alpha", purpose);
            ASSERT_TRUE(refused);
            ASSERT_FALSE(*refused);
            EXPECT_EQ(refused->error(), ClaimHolder::OtherProgram);
        }
        EXPECT_TRUE(run_lock_freed_within(m_layout, ClaimedThing::Server, "alpha", std::chrono::milliseconds::zero()));
    }
    EXPECT_TRUE(granted(ClaimedThing::Server, "alpha", ClaimPurpose::Run));

    // A run behind such a lock is still known by its live process.
    auto child = spawn_process({ .program = "/bin/sleep", .args = { "120" } });
    ASSERT_TRUE(child) << child.error().message();
    orvane::testing::ReapedChild const reaped { *child };
    auto const process = describe_process(static_cast<std::uint32_t>(child->pid()));
    auto const launcher = describe_own_process();
    ASSERT_TRUE(process && launcher);
    ASSERT_TRUE(write_run_record(m_layout, ClaimedThing::Server, "alpha", { *process, *launcher }));
    RecordLockHolder const holder(file, { 0, 0 });
    ASSERT_TRUE(holder.locked());
    auto const view = RunClaimView::look(m_layout);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->state(ClaimedThing::Server, "alpha"), RunClaimState::Running);
    auto const refused = claim(ClaimedThing::Server, "alpha", ClaimPurpose::Run);
    ASSERT_TRUE(refused && !*refused);
    EXPECT_EQ(refused->error(), ClaimHolder::Run);
}

// A wrapper that runs the game or the server as its child (no exec) ends first when it is signalled alone or dies,
// and the JVM runs on in its group holding the run: a stop that watched the recorded process alone answered
// "stopped" while the server ran. The group is reached whether or not its leader lives; a process that left it is
// not.
TEST(RunProcesses, ReachesWhatRunsOnInTheRecordedGroupAndNothingThatLeftIt)
{
    orvane::testing::TempDir const dir;
    auto const pids = dir.path() / "pids";
    auto child = spawn_process({ .program = "/bin/sh",
                                 .args = { "-c", R"(sleep 120 & echo $! > "$0"; setsid sleep 120 & echo $! >> "$0"; wait)",
                                           pids.string() } });
    ASSERT_TRUE(child) << child.error().message();
    orvane::testing::ReapedChild const reaped { *child };
    std::vector<int> started;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (started.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream lines(pids);
        started.clear();
        for (int pid = 0; lines >> pid;)
            started.push_back(pid);
    }
    ASSERT_EQ(started.size(), 2U);
    // Pinned by the test too, so it can tell their ends and end them on every path.
    std::vector<UniqueFd> pinned;
    for (auto const pid : started)
        pinned.emplace_back(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    struct Killed {
        std::vector<UniqueFd> const& pinned;
        ~Killed()
        {
            for (auto const& fd : pinned)
                (void)::syscall(SYS_pidfd_send_signal, fd.get(), SIGKILL, nullptr, 0);
        }
    } const killed { pinned };
    auto const has_ended = [](UniqueFd const& fd) {
        pollfd watched { fd.get(), POLLIN, 0 };
        return ::poll(&watched, 1, 0) == 1;
    };
    ASSERT_TRUE(pinned[0].valid() && pinned[1].valid());
    // The setsid member may not have left the group yet: it has once its group is its own.
    while (std::chrono::steady_clock::now() < deadline) {
        auto const stat = process_stat_text(static_cast<std::uint32_t>(started[1]));
        if (stat && stat_number(*stat, 5) == static_cast<std::uint64_t>(started[1]))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    auto const leader = describe_process(static_cast<std::uint32_t>(child->pid()));
    ASSERT_TRUE(leader) << leader.error().message();
    ASSERT_EQ(::kill(child->pid(), SIGKILL), 0);
    ASSERT_TRUE(child->wait());
    auto run = RunProcesses::pin(*leader);
    ASSERT_TRUE(run) << run.error().message();
    EXPECT_FALSE(run->empty());
    auto const running = run->ended_within(std::chrono::milliseconds::zero());
    ASSERT_TRUE(running);
    EXPECT_FALSE(*running);

    ASSERT_TRUE(run->signal(SIGTERM));
    auto const ended = run->ended_within(std::chrono::seconds(60));
    ASSERT_TRUE(ended);
    EXPECT_TRUE(*ended);
    EXPECT_TRUE(has_ended(pinned[0]));
    EXPECT_FALSE(has_ended(pinned[1]));
    // Nothing of the group is left to find.
    auto const after = RunProcesses::pin(*leader);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->empty());
}
