// Two claims here are two opens of one lock file, which flock keeps apart just as it keeps two processes apart.
#include "temp_dir.hpp"

#include <orvane/core/cross_process_claim.hpp>
#include <orvane/core/process.hpp>
#include <orvane/core/process_lookup.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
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

// A list reads which things run from the kernel's table of locks: it sees a run held by another process, and never
// takes a lock itself, so a start that meets the look is not refused.
TEST_F(CrossProcessClaimTest, AViewSeesTheRunsHeldWithoutTakingALock)
{
    auto const run = claim(ClaimedThing::Instance, "alpha", ClaimPurpose::Run);
    ASSERT_TRUE(run && *run);
    auto const use = claim(ClaimedThing::Server, "alpha", ClaimPurpose::Use);
    ASSERT_TRUE(use && *use);
    auto const view = RunClaimView::look(m_layout);
    ASSERT_TRUE(view) << view.error().message();
    EXPECT_TRUE(view->running(ClaimedThing::Instance, "alpha"));
    EXPECT_FALSE(view->running(ClaimedThing::Server, "alpha")); // Only a change under way.
    EXPECT_FALSE(view->running(ClaimedThing::Instance, "beta"));  // Never claimed: no file at all.
    EXPECT_TRUE(granted(ClaimedThing::Server, "alpha", ClaimPurpose::Run));
}

TEST(FlockedFiles, ReadsTheHeldFlocksOfTheKernelsTable)
{
    orvane::testing::TempDir proc;
    {
        std::ofstream(proc.path() / "locks") << "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10953800 0 EOF\n"
                                                "1: -> FLOCK  ADVISORY  WRITE 1240 fe:00:777 0 EOF\n"
                                                "2: POSIX  ADVISORY  WRITE 1250 fe:00:888 0 EOF\n"
                                                "3: OFDLCK ADVISORY  READ -1 00:2f:999 0 EOF\n"
                                                "4: FLOCK  ADVISORY  READ 1260 103:0a:42 0 EOF\n"
                                                "5: FLOCK  ADVISORY  READ 1270 zz:00:43 0 EOF\n"
                                                "6: FLOCK";
    }
    auto const files = flocked_files(proc.path());
    ASSERT_TRUE(files) << files.error().message();
    EXPECT_EQ(*files, (std::set<FileIdentity> { { makedev(0xfe, 0), 10953800 }, { makedev(0x103, 0x0a), 42 } }));
}

// A server whose launcher has ended is found by the run's claim its processes hold, and only a process that is still
// the one found is signalled.
TEST_F(CrossProcessClaimTest, FindsAndSignalsTheProcessesHoldingARun)
{
    std::optional<ChildProcess> child;
    {
        auto run = claim(ClaimedThing::Server, "alpha", ClaimPurpose::Run);
        ASSERT_TRUE(run && *run);
        // One process with no children of its own, so the holders are exactly it.
        auto started = spawn_process({
            .program = "/bin/sleep",
            .args = { "120" },
            .inherited_descriptors = { (*run)->run_lock_descriptor() },
        });
        ASSERT_TRUE(started) << started.error().message();
        child = std::move(*started);
    }
    // Whatever fails below, the child goes with the test.
    struct Reaper {
        ChildProcess& child;
        ~Reaper()
        {
            (void)child.kill();
            (void)child.wait();
        }
    } const reaper { *child };

    auto const holders = run_claim_holders(m_layout, ClaimedThing::Server, "alpha");
    ASSERT_TRUE(holders) << holders.error().message();
    ASSERT_EQ(holders->size(), 1U);
    auto const holder = holders->front();
    EXPECT_EQ(holder.pid, static_cast<std::uint32_t>(child->pid()));
    EXPECT_EQ(holder.name, "sleep");
    auto const none = run_claim_holders(m_layout, ClaimedThing::Server, "beta");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    // The same id with another start time is another process: left alone.
    auto other = holder;
    other.start_ticks += 1;
    EXPECT_EQ(signal_process(other, SIGTERM), Signalled::No);
    EXPECT_EQ(signal_process(holder, SIGTERM), Signalled::Yes);
    auto const ended = child->wait_for(std::chrono::seconds(60));
    ASSERT_TRUE(ended && *ended);
    EXPECT_EQ((*ended)->signal, SIGTERM);
    EXPECT_EQ(signal_process(holder, SIGTERM), Signalled::No);
    EXPECT_TRUE(granted(ClaimedThing::Server, "alpha", ClaimPurpose::Delete));
}
