// Where command bodies and background jobs run: a fixed pool of workers for short tasks, and an elastic
// blocking pool for jobs that hold a thread for long (unpacking, hashing, folder walks, waiting on a child),
// so those never stall the workers. Bodies are ordinary blocking code; cancellation flows through
// std::stop_token.
#pragma once

#include <tl/expected.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>

namespace orvane::core {

// Why a job gave no result: it threw ("task panicked: <what>"), or the runtime dropped it unstarted because
// it was shutting down ("task cancelled"). Starters turn it into an error in their own words.
class TaskFailure {
public:
    explicit TaskFailure(std::string text) : m_text(std::move(text)) { }
    // Call only inside a catch block: describes the exception being handled.
    [[nodiscard]] static TaskFailure from_current_exception();

    [[nodiscard]] std::string const& text() const { return m_text; }

private:
    std::string m_text;
};

// The starter's side of a job. Dropping it drops the result; the job still runs to its end.
template <class T>
class JobHandle {
public:
    // Blocks until the job has ended. Once per handle: the result moves out.
    [[nodiscard]] tl::expected<T, TaskFailure> wait()
    {
        if (!m_result.valid())
            return tl::unexpected(TaskFailure("task result already taken"));
        try {
            return m_result.get();
        } catch (std::future_error const&) {
            // The job was destroyed without running: the runtime refused or dropped it while shutting down.
            return tl::unexpected(TaskFailure("task cancelled"));
        }
    }

private:
    friend class TaskRuntime;
    explicit JobHandle(std::future<tl::expected<T, TaskFailure>> result) : m_result(std::move(result)) { }

    std::future<tl::expected<T, TaskFailure>> m_result;
};

namespace detail {

// A move-only void() callable: jobs own promises and moved-in arguments, which std::function cannot hold.
class Work {
public:
    template <class F>
    explicit Work(F fn) : m_callable(std::make_unique<Model<F>>(std::move(fn)))
    {
    }
    void operator()() { m_callable->call(); }

private:
    struct Callable {
        virtual ~Callable() = default;
        virtual void call() = 0;
    };
    template <class F>
    struct Model final : Callable {
        explicit Model(F f) : fn(std::move(f)) { }
        void call() override { fn(); }
        F fn;
    };

    std::unique_ptr<Callable> m_callable;
};

template <class T, class F>
tl::expected<T, TaskFailure> run_caught(F& fn)
{
    try {
        if constexpr (std::is_void_v<T>) {
            fn();
            return {};
        } else {
            return fn();
        }
    } catch (...) {
        return tl::unexpected(TaskFailure::from_current_exception());
    }
}

// Counts the jobs submitted and not yet over (run to their end, or dropped), so a caller can wait for none.
class JobCounter {
public:
    void add();
    void remove();
    void wait_for_none();

private:
    std::mutex m_mutex;
    std::condition_variable m_none;
    std::size_t m_count = 0;
};

// Held by each job from its submission until it is over.
class CountedJob {
public:
    explicit CountedJob(JobCounter& counter) : m_counter(&counter) { counter.add(); }
    CountedJob(CountedJob&& other) noexcept : m_counter(std::exchange(other.m_counter, nullptr)) { }
    CountedJob& operator=(CountedJob&&) = delete;
    ~CountedJob()
    {
        if (m_counter)
            m_counter->remove();
    }

private:
    JobCounter* m_counter;
};

} // namespace detail

// The cores this process may run on: fewer than the machine has under `taskset` or a container's CPU set, where one
// thread per hardware thread would only queue. At least 1. Any thread.
[[nodiscard]] unsigned usable_cores();

struct RuntimeOptions {
    std::size_t worker_threads = 0; // 0: one per usable core.
    std::size_t max_blocking_threads = 512; // Far above the launcher's needs; jobs beyond it wait in a queue.
    std::chrono::milliseconds blocking_keep_alive { 10'000 }; // An idle blocking thread ends after this.
};

class TaskRuntime {
public:
    explicit TaskRuntime(RuntimeOptions options = {});
    // Stops accepting work, drops queued work that has not started (its handles report "task cancelled") and
    // waits for running jobs to end. Never destroy the runtime from one of its own threads.
    ~TaskRuntime();
    TaskRuntime(TaskRuntime const&) = delete;
    TaskRuntime& operator=(TaskRuntime const&) = delete;

    // Runs a short task on a worker. Any thread; returns at once. Exceptions become a TaskFailure.
    template <class F>
    JobHandle<std::invoke_result_t<F&>> spawn(F fn)
    {
        return start(*m_workers, std::move(fn));
    }

    // Runs a job that may hold its thread for long; a thread is added when none is idle (up to the limit).
    // Any thread, a worker's included; returns at once. Exceptions become a TaskFailure.
    template <class F>
    JobHandle<std::invoke_result_t<F&>> spawn_blocking(F fn)
    {
        return start(*m_blocking, std::move(fn));
    }

    // The runtime's end, bounded: refuses new work, drops queued work that has not started and waits up to
    // `limit` for running work to end. True when none runs any more; false leaves the rest running (and the
    // destructor would wait for it). Not from one of the runtime's own threads.
    [[nodiscard]] bool stop(std::chrono::milliseconds limit);

    // Blocks until no job is queued or running, jobs started by other jobs included: a command-line run uses it
    // to let a job it started in passing (a game's exit watcher) finish instead of being dropped unstarted.
    // Never from one of its own threads.
    void wait_until_idle() { m_jobs.wait_for_none(); }

private:
    class Pool;

    template <class F>
    JobHandle<std::invoke_result_t<F&>> start(Pool& pool, F fn)
    {
        using T = std::invoke_result_t<F&>;
        static_assert(!std::is_reference_v<T>, "a job returns a value, never a reference into its own state");
        std::promise<tl::expected<T, TaskFailure>> promise;
        JobHandle<T> handle(promise.get_future());
        // The job's own state goes before it counts as over: its destructors may still emit or write.
        submit(pool, detail::Work([fn = std::optional<F>(std::move(fn)), promise = std::move(promise),
                                   counted = detail::CountedJob(m_jobs)]() mutable {
            promise.set_value(detail::run_caught<T>(*fn));
            fn.reset();
        }));
        return handle;
    }

    static void submit(Pool& pool, detail::Work work);

    detail::JobCounter m_jobs; // Before the pools: the jobs they drop or end still count down here.
    std::unique_ptr<Pool> m_workers;
    std::unique_ptr<Pool> m_blocking;
};

// Sleeps for `duration` unless `stop` is requested first. True when the whole time passed, false when stopped
// (at once when stop was requested before the call). Any thread.
[[nodiscard]] bool sleep_for(std::chrono::milliseconds duration, std::stop_token stop);

} // namespace orvane::core
