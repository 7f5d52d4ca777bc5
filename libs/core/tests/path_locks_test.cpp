/*
 * Checks that a PathLocks set gives a path to one holder at a time: first without waiting, then
 * with a second thread waiting, then with a stop request ending the wait. A path is free again
 * once the object holding it is gone. The paths are only names here; the tests create no files.
 */
#include <orvane/core/path_locks.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace orvane::core {
namespace {

namespace fs = std::filesystem;

TEST(PathLocks, OneHolderPerPathHoweverItIsSpelled)
{
    PathLocks locks;
    auto const folder = fs::temp_directory_path() / "orvane-path-locks";
    auto held = locks.try_acquire(folder / "file");
    ASSERT_TRUE(held);
    // The same file named another way is still held; a neighbour is not.
    EXPECT_FALSE(locks.try_acquire(folder / "other" / ".." / "file"));
    EXPECT_TRUE(locks.try_acquire(folder / "neighbour"));
    // Another set knows nothing of this one's holders.
    PathLocks unrelated;
    EXPECT_TRUE(unrelated.try_acquire(folder / "file"));

    held.reset();
    EXPECT_TRUE(locks.try_acquire(folder / "file"));
}

TEST(PathLocks, AWaiterGetsThePathOnceItIsReleased)
{
    PathLocks locks;
    std::optional<PathLocks::Held> first(locks.acquire("shared"));
    std::atomic<bool> got { false };
    auto waiter = std::async(std::launch::async, [&] {
        auto second = locks.acquire("shared");
        got = true;
    });
    // A zero wait only polls; a deferred task would not report a timeout, hence
    // std::launch::async. Use EXPECT here, not ASSERT: on an early return the future's destructor
    // would wait for a task that cannot end while `first` is held.
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    EXPECT_FALSE(got);
    first.reset(); // Released on this thread, taken on the waiter's.
    waiter.get();
    EXPECT_TRUE(got);
}

TEST(PathLocks, AStopRequestEndsTheWaitAsCancelled)
{
    PathLocks locks;
    auto const held = locks.acquire("busy");
    std::stop_source stop;
    // Stopped before the call, so the wait has to end without help from a second thread.
    stop.request_stop();
    auto const waited = locks.acquire("busy", stop.get_token());
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error().kind(), ErrorKind::Cancelled);
    EXPECT_TRUE(locks.acquire("free", stop.get_token())) << "a free path is taken even after the stop";
}

} // namespace
} // namespace orvane::core
