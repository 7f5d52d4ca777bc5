// A run held by another process is seen on every file system the data folder may be on. It was read from the kernel's
// table of locks and matched by a stat's device and inode: btrfs shows each subvolume's own device there, an overlay
// across two file systems the lower one's, so a running server listed as stopped and a stop answered at once. And a
// process holding a file open on a hung mount made the search for a run's holders hang, since it stat'ed every
// descriptor of every process of the user.
//
// The disks are made in a mount namespace of the test's own (other_disk.hpp), on images in a tmpfs there; a test that
// may not mount skips.
#include "other_disk.hpp"
#include "reaped_child.hpp"
#include "temp_dir.hpp"

#include <orvane/core/cross_process_claim.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/process.hpp>
#include <orvane/core/process_output.hpp>
#include <orvane/core/process_lookup.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace orvane::core;
namespace fs = std::filesystem;

namespace {

// Far beyond a mount or a process start on a loaded machine.
constexpr std::chrono::seconds deadline { 60 };

// Runs `script` in /bin/sh from `folder`: the mounts it makes are in the test's mount namespace.
bool run_script(fs::path const& folder, std::string const& script)
{
    auto const output = run_collecting_output(
        { .program = "/bin/sh", .args = { "-ec", script }, .working_directory = folder },
        { .time_limit = deadline });
    if (!output || output->status.code != 0) {
        ADD_FAILURE() << script << ": " << (output ? output->standard_error : output.error().message());
        return false;
    }
    return true;
}

class RunClaimDisks : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting disk images needs root";
        m_disk = orvane::testing::OtherDisk::mount(m_dir.path() / "disks", 1024UL * 1024 * 1024);
        if (!m_disk)
            GTEST_SKIP() << "no mount namespace of the test's own";
    }

    fs::path disks() const { return m_disk->path(); }

    orvane::testing::TempDir m_dir;
    std::unique_ptr<orvane::testing::OtherDisk> m_disk;
};

} // namespace

TEST_F(RunClaimDisks, ARunHeldByAnotherProcessIsSeenOnEveryFileSystem)
{
    struct Case {
        std::string name;
        std::string script; // Makes the file system, run in the disks folder.
        fs::path data;      // The data folder on it.
    };
    std::vector<Case> const cases {
        { "tmpfs", "mkdir -p tmpfs", "tmpfs/data" },
        { "ext4", "truncate -s 64M ext4.img && mkfs.ext4 -q -F ext4.img && mkdir ext4 && mount -o loop ext4.img ext4",
          "ext4/data" },
        { "btrfs", "truncate -s 256M btrfs.img && mkfs.btrfs -q btrfs.img && mkdir btrfs && mount -o loop btrfs.img btrfs",
          "btrfs/data" },
        { "a btrfs subvolume", "btrfs -q subvolume create btrfs/sub", "btrfs/sub/data" },
        // The lower layer on the tmpfs, the upper one on ext4: the claim files are made in the upper one.
        { "an overlay across two file systems",
          "mkdir -p lower ext4/upper ext4/work merged && "
          "mount -t overlay overlay -o lowerdir=lower,upperdir=ext4/upper,workdir=ext4/work merged",
          "merged/data" },
    };
    for (auto const& disk : cases) {
        SCOPED_TRACE(disk.name);
        ASSERT_TRUE(run_script(disks(), disk.script));
        DataLayout const layout { disks() / disk.data };
        std::optional<ChildProcess> holder;
        {
            auto run = CrossProcessClaim::try_take(layout, ClaimedThing::Server, "alpha", ClaimPurpose::Run);
            ASSERT_TRUE(run && *run) << (run ? "refused" : run.error().message());
            auto started = spawn_process({ .program = "/bin/sleep", .args = { "300" },
                                           .inherited_descriptors = { (*run)->run_lock_descriptor() } });
            ASSERT_TRUE(started) << started.error().message();
            holder = std::move(*started);
        }
        orvane::testing::ReapedChild const reaper { *holder };

        auto const view = RunClaimView::look(layout);
        ASSERT_TRUE(view) << view.error().message();
        EXPECT_EQ(view->state(ClaimedThing::Server, "alpha"), RunClaimState::Running);
        auto const refused = CrossProcessClaim::try_take(layout, ClaimedThing::Server, "alpha", ClaimPurpose::Delete);
        ASSERT_TRUE(refused);
        ASSERT_FALSE(*refused);
        EXPECT_EQ(refused->error(), ClaimHolder::Run);
        auto const holders = run_claim_holders(layout, ClaimedThing::Server, "alpha");
        ASSERT_TRUE(holders) << holders.error().message();
        ASSERT_EQ(holders->size(), 1U);
        EXPECT_EQ(holders->front().pid, static_cast<std::uint32_t>(holder->pid()));

        ASSERT_TRUE(holder->kill());
        ASSERT_TRUE(holder->wait());
        auto const after = RunClaimView::look(layout);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->state(ClaimedThing::Server, "alpha"), RunClaimState::None);
    }
}

// A process holding a file open on a FUSE disk whose daemon is stopped (as a dead sshfs would be): a stat of its
// descriptor never returns. The search for a run's holders reads only the descriptor tables, and answers at once.
TEST_F(RunClaimDisks, AHungMountAnotherProcessHoldsOpenDelaysNoSearchForARunsHolders)
{
    ASSERT_TRUE(run_script(disks(), "truncate -s 16M fuse.img && mkfs.ext4 -q -F fuse.img && mkdir fuse"));
    auto daemon = spawn_process({ .program = "fuse2fs", .args = { "-f", (disks() / "fuse.img").string(),
                                                                  (disks() / "fuse").string() },
                                  .stdout_mode = StdioMode::Null, .stderr_mode = StdioMode::Null });
    if (!daemon)
        GTEST_SKIP() << "no fuse2fs: " << daemon.error().message();
    struct Resumed {
        ChildProcess& daemon;
        ~Resumed()
        {
            (void)::kill(daemon.pid(), SIGCONT);
            (void)daemon.kill();
            (void)daemon.wait();
        }
    } const resumed { *daemon };
    auto const mounted = [&] {
        struct stat folder {};
        struct stat parent {};
        return ::stat((disks() / "fuse").c_str(), &folder) == 0 && ::stat(disks().c_str(), &parent) == 0
            && folder.st_dev != parent.st_dev;
    };
    auto const until = std::chrono::steady_clock::now() + deadline;
    while (!mounted()) {
        auto const ended = daemon->try_wait();
        if ((ended && *ended) || std::chrono::steady_clock::now() >= until)
            GTEST_SKIP() << "fuse2fs did not mount its disk (no /dev/fuse here?)";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(run_script(disks(), ": > fuse/held"));
    // The holder of the file on the FUSE disk, and the run's holder.
    auto reader = spawn_process({ .program = "/bin/sh",
                                  .args = { "-c", "exec sleep 300 < \"$0\"", (disks() / "fuse" / "held").string() } });
    ASSERT_TRUE(reader) << reader.error().message();
    orvane::testing::ReapedChild const reaper_of_reader { *reader };
    DataLayout const layout { m_dir.path() / "data" };
    std::optional<ChildProcess> holder;
    {
        auto run = CrossProcessClaim::try_take(layout, ClaimedThing::Server, "alpha", ClaimPurpose::Run);
        ASSERT_TRUE(run && *run);
        auto started = spawn_process({ .program = "/bin/sleep", .args = { "300" },
                                       .inherited_descriptors = { (*run)->run_lock_descriptor() } });
        ASSERT_TRUE(started) << started.error().message();
        holder = std::move(*started);
    }
    orvane::testing::ReapedChild const reaper_of_holder { *holder };
    // The reader has the file open once its descriptor 0 is on the FUSE disk.
    auto const reading = [&] {
        std::error_code error;
        auto const target = fs::read_symlink(fmt::format("/proc/{}/fd/0", reader->pid()), error);
        return !error && target == disks() / "fuse" / "held";
    };
    auto const opened_until = std::chrono::steady_clock::now() + deadline;
    while (!reading()) {
        ASSERT_LT(std::chrono::steady_clock::now(), opened_until) << "the reader did not open its file";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(::kill(daemon->pid(), SIGSTOP), 0);

    // On a thread of its own, so a search that hangs fails the test instead of hanging it.
    std::promise<orvane::Result<std::vector<ProcessIdentity>>> searched;
    auto answer = searched.get_future();
    std::thread([layout, searched = std::move(searched)]() mutable {
        searched.set_value(run_claim_holders(layout, ClaimedThing::Server, "alpha"));
    }).detach();
    ASSERT_EQ(answer.wait_for(deadline), std::future_status::ready) << "the search hung on the stopped FUSE disk";
    auto const holders = answer.get();
    ASSERT_TRUE(holders) << holders.error().message();
    ASSERT_EQ(holders->size(), 1U);
    EXPECT_EQ(holders->front().pid, static_cast<std::uint32_t>(holder->pid()));
}
