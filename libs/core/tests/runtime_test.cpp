/*
 * Exercises the task runtime, the stoppable sleep and the try-lock with real threads. Most runtime
 * tests build a runtime with a single worker or blocking thread, so that it is fixed which job
 * runs and which one queues. Latches put the threads in order: a job reports that it has started,
 * then blocks until the test lets it go. Results come back through handles, whose wait() gives the
 * value or an error with a text to compare. Several faults would show as a test that hangs, not as
 * a failed check.
 */
#include <orvane/core/runtime.hpp>
#include <orvane/core/try_lock.hpp>

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <latch>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace orvane::core;
using namespace std::chrono_literals;

TEST(TaskRuntime, UsableCoresFollowTheCpuSetTheThreadMayRunOn)
{
    // Run on a thread of its own: the test changes only that thread's CPU set.
    std::thread([] {
        cpu_set_t all;
        ASSERT_EQ(::sched_getaffinity(0, sizeof(all), &all), 0);
        EXPECT_EQ(usable_cores(), static_cast<unsigned>(CPU_COUNT(&all)));
        // The lowest CPU of the present set, not simply CPU 0: a container may exclude that one,
        // and the kernel refuses a set without a permitted CPU.
        int first = 0;
        while (!CPU_ISSET(first, &all))
            ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        ASSERT_EQ(::sched_setaffinity(0, sizeof(one), &one), 0);
        // The count must follow the narrowed set, so a number remembered from the first call would
        // fail here on a machine with more cores.
        EXPECT_EQ(usable_cores(), 1u);
    }).join();
}

TEST(TaskRuntime, AnExceptionBecomesATaskFailureAndThePoolGoesOn)
{
    // With one thread of each kind, an exception that ended its thread would leave nobody to run
    // the last two jobs.
    TaskRuntime runtime({ .worker_threads = 1, .max_blocking_threads = 1 });
    auto const blocking
        = runtime.spawn_blocking([]() -> int { throw std::runtime_error("archive is corrupt"); }).wait();
    ASSERT_FALSE(blocking);
    EXPECT_EQ(blocking.error().text(), "task panicked: archive is corrupt");

    // An int has no what() to quote, so the error carries a fixed text instead.
    auto const short_task = runtime.spawn([] { throw 42; }).wait();
    ASSERT_FALSE(short_task);
    EXPECT_EQ(short_task.error().text(), "task panicked: unknown exception");

    // The same single threads still take work.
    EXPECT_EQ(runtime.spawn_blocking([] { return 5; }).wait(), 5);
    EXPECT_EQ(runtime.spawn([] { return 6; }).wait(), 6);
}

TEST(TaskRuntime, BlockingJobsRunInParallel)
{
    // Each job waits until all have started: this ends only if the pool gives every job its own thread.
    constexpr int jobs = 24;
    // The limit on blocking threads stays at its default, which has to allow at least 24 at once.
    TaskRuntime runtime({ .worker_threads = 1 });
    std::latch all_started(jobs);
    std::vector<JobHandle<int>> handles;
    for (int i = 0; i < jobs; ++i) {
        handles.push_back(runtime.spawn_blocking([&all_started, i] {
            all_started.arrive_and_wait();
            return i;
        }));
    }
    for (int i = 0; i < jobs; ++i)
        EXPECT_EQ(handles[static_cast<std::size_t>(i)].wait(), i);
}

TEST(TaskRuntime, ManyShortTasksAllRun)
{
    TaskRuntime runtime({ .worker_threads = 4 });
    std::atomic<int> sum = 0;
    std::vector<JobHandle<void>> handles;
    for (int i = 1; i <= 1000; ++i)
        handles.push_back(runtime.spawn([&sum, i] { sum += i; }));
    for (auto& handle : handles)
        EXPECT_TRUE(handle.wait());
    // 1000 * 1001 / 2 = 500500: a task lost or run twice would change the sum.
    EXPECT_EQ(sum, 500500);
}

TEST(TaskRuntime, ABlockingJobDoesNotStallTheWorkers)
{
    TaskRuntime runtime({ .worker_threads = 1 });
    std::latch release(1);
    auto held = runtime.spawn_blocking([&release] {
        release.wait();
        return 1;
    });
    // Answers while the blocking job is still held at its latch.
    EXPECT_EQ(runtime.spawn([] { return 7; }).wait(), 7);
    // A command body on the only worker starts a job and waits for it, as the commands do.
    auto nested = runtime.spawn([&runtime] { return runtime.spawn_blocking([] { return 8; }).wait().value_or(0); });
    EXPECT_EQ(nested.wait().value_or(0), 8);
    // Has to come before held.wait(), or this thread would wait for a job that waits for it.
    release.count_down();
    EXPECT_EQ(held.wait(), 1);
}

TEST(TaskRuntime, ADroppedHandleLeavesTheJobRunning)
{
    TaskRuntime runtime;
    std::latch done(1);
    (void)runtime.spawn_blocking([&done] { done.count_down(); });
    done.wait();

    auto handle = runtime.spawn([] { return 3; });
    EXPECT_EQ(handle.wait(), 3);
    // The first wait took the result out, so later ones report an error at once instead of
    // blocking.
    ASSERT_FALSE(handle.wait());
    EXPECT_EQ(handle.wait().error().text(), "task result already taken");
}

TEST(TaskRuntime, ShutdownCancelsQueuedJobsAndFinishesRunningOnes)
{
    // Held by pointer so that the test can destroy the runtime while its handles live on.
    auto runtime = std::make_unique<TaskRuntime>(RuntimeOptions { .worker_threads = 1, .max_blocking_threads = 1 });
    std::latch started(1);
    std::latch release(1);
    auto running = runtime->spawn_blocking([&] {
        started.count_down();
        release.wait();
        return 1;
    });
    auto queued = runtime->spawn_blocking([] { return 2; }); // The only blocking thread is busy.
    // Without this wait the shutdown could find the first job still queued and cancel it as well.
    started.wait();

    // Destroyed on another thread, since the destructor may wait for the running job, which this
    // thread releases only further down.
    std::jthread shutdown([&runtime] { runtime.reset(); });
    auto const cancelled = queued.wait(); // Answers once the shutdown has dropped it.
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().text(), "task cancelled");
    // Released only after the cancellation has been seen: a blocking thread freed earlier could
    // have run the queued job.
    release.count_down();
    shutdown.join();
    EXPECT_EQ(running.wait(), 1);
}

TEST(TaskRuntime, ABoundedStopTellsWhetherEveryJobEnded)
{
    TaskRuntime runtime(RuntimeOptions { .worker_threads = 1, .max_blocking_threads = 1 });
    std::latch started(1);
    std::latch release(1);
    auto running = runtime.spawn_blocking([&] {
        started.count_down();
        release.wait();
        return 1;
    });
    auto queued = runtime.spawn_blocking([] { return 2; });
    started.wait();

    // The limit passes with the job still running; the queued one is dropped and new work refused.
    bool const ended_in_time = runtime.stop(0ms);
    auto const dropped = queued.wait();
    auto const refused = runtime.spawn([] { return 3; }).wait();
    // Comes before the first ASSERT, which on failure would return with the job still blocked
    // while the runtime is destroyed.
    release.count_down();
    EXPECT_FALSE(ended_in_time);
    ASSERT_FALSE(dropped);
    EXPECT_EQ(dropped.error().text(), "task cancelled");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "task cancelled");

    // A second stop is allowed and now reports success; the 24 hours are only an upper bound, as
    // the job has been released.
    EXPECT_TRUE(runtime.stop(24h));
    EXPECT_EQ(running.wait(), 1);
}

TEST(TaskRuntime, WaitUntilIdleCoversQueuedJobsAndTheJobsTheyStart)
{
    TaskRuntime runtime({ .worker_threads = 1, .max_blocking_threads = 1 });
    std::latch release(1);
    std::atomic<int> steps { 0 };
    (void)runtime.spawn_blocking([&] {
        release.wait();
        ++steps;
    });
    // Queued behind the busy blocking thread; it starts a short task whose captured state is destroyed last.
    (void)runtime.spawn_blocking([&] {
        ++steps;
        // A shared_ptr made from null with a deleter still calls it, once, when the job's copy and
        // the task's copy are both gone.
        std::shared_ptr<void> const last(nullptr, [&](void*) { ++steps; });
        (void)runtime.spawn([&steps, last] { ++steps; });
    });
    release.count_down();
    runtime.wait_until_idle();
    // One step each from the first job, the second job, the short task and the deleter: 4.
    // Counting the task as done before its captures are destroyed could give 3.
    EXPECT_EQ(steps.load(), 4);
}

TEST(SleepFor, ReturnsAtOnceWhenStopped)
{
    std::stop_source already;
    already.request_stop();
    EXPECT_FALSE(sleep_for(24h, already.get_token()));
    // A default token can never be stopped, so the sleep runs its full length and returns true.
    EXPECT_TRUE(sleep_for(1ms, std::stop_token {}));

    // Starts as true, so only a sleep that was cut short can make it false.
    bool slept_fully = true;
    std::jthread sleeper([&slept_fully](std::stop_token stop) { slept_fully = sleep_for(24h, stop); });
    // May arrive before the sleep begins or during it; both must end it.
    sleeper.request_stop();
    sleeper.join();
    EXPECT_FALSE(slept_fully);
}

TEST(TryLock, RefusesWhileHeldAndFreesOnAnyThread)
{
    TryLock lock;
    auto guard = lock.try_acquire();
    ASSERT_TRUE(guard);
    EXPECT_FALSE(lock.try_acquire());

    // Released by a thread other than the one that took it.
    std::jthread([held = std::move(*guard)] {}).join();
    // The optional still holds the moved-from guard; destroying that must leave the lock free to
    // take.
    guard.reset();
    auto again = lock.try_acquire();
    ASSERT_TRUE(again);

    std::atomic<bool> acquired = false;
    std::jthread waiter([&] {
        auto const taken = lock.acquire();
        acquired = true;
    });
    // The waiter may reach acquire() before or after this; it must get the lock either way.
    again.reset();
    waiter.join();
    EXPECT_TRUE(acquired);
    EXPECT_TRUE(lock.try_acquire());
}
