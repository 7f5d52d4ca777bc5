#include <orvane/core/runtime.hpp>
#include <orvane/core/utf8.hpp>

#include <fmt/format.h>

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

namespace orvane::core {

TaskFailure TaskFailure::from_current_exception()
{
    try {
        throw;
    } catch (std::exception const& error) {
        return TaskFailure(fmt::format("task panicked: {}", utf8_lossy(error.what())));
    } catch (...) {
        return TaskFailure("task panicked: unknown exception");
    }
}

// Threads are started when work arrives and none is idle, up to `max_threads`; above `min_threads` a thread
// that has been idle for `keep_alive` ends. No lock is held while work runs or is destroyed: both are the
// caller's code.
class TaskRuntime::Pool {
public:
    Pool(std::size_t min_threads, std::size_t max_threads, std::chrono::milliseconds keep_alive)
        : m_min_threads(min_threads),
          m_max_threads(std::max<std::size_t>(max_threads, 1)),
          m_keep_alive(keep_alive)
    {
    }

    void submit(detail::Work work)
    {
        // Destroyed after the lock is released: joining, and the closures' destructors, which are user code.
        std::list<std::jthread> ended;
        std::deque<detail::Work> unrunnable;
        {
            std::lock_guard const lock(m_mutex);
            if (m_stopping)
                return; // `work` is destroyed on return, outside the lock: its handle reports "task cancelled".
            m_queue.push_back(std::move(work));
            ended.swap(m_retired);
            // Out of threads, a running thread takes the work later; with none at all it could never run.
            if (m_idle < m_queue.size() && m_threads.size() < m_max_threads && !start_thread() && m_threads.empty())
                unrunnable.swap(m_queue);
        }
        m_wake.notify_one();
    }

    // Refuses work from now on and drops what has not started.
    void stop_accepting()
    {
        std::deque<detail::Work> dropped;
        {
            std::lock_guard const lock(m_mutex);
            m_stopping = true;
            dropped.swap(m_queue);
        }
        m_wake.notify_all();
    }

    // After stop_accepting: true once no work runs, false when `deadline` comes first.
    bool wait_idle_until(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(m_mutex);
        return m_idle_changed.wait_until(lock, deadline, [this] { return m_running == 0; });
    }

    // After stop_accepting: waits for running work to end.
    void join()
    {
        std::list<std::jthread> threads;
        {
            std::lock_guard const lock(m_mutex);
            threads.splice(threads.end(), m_threads);
            threads.splice(threads.end(), m_retired);
        }
    }

private:
    bool start_thread()
    {
        try {
            m_threads.emplace_back([this] { run_worker(); });
            return true;
        } catch (std::system_error const&) {
            return false;
        }
    }

    static void run(detail::Work work)
    {
        try {
            work();
        } catch (...) {
            // Jobs catch their own exceptions; this only guards the thread against a throwing result move.
        }
    }

    void run_worker()
    {
        std::unique_lock lock(m_mutex);
        auto const has_work = [this] { return m_stopping || !m_queue.empty(); };
        while (true) {
            ++m_idle;
            bool woken = true;
            if (m_threads.size() > m_min_threads)
                woken = m_wake.wait_for(lock, m_keep_alive, has_work);
            else
                m_wake.wait(lock, has_work);
            --m_idle;
            if (m_stopping)
                return;
            if (!woken) {
                retire_this_thread();
                return;
            }
            auto work = std::move(m_queue.front());
            m_queue.pop_front();
            ++m_running;
            lock.unlock();
            run(std::move(work));
            lock.lock();
            if (--m_running == 0)
                m_idle_changed.notify_all();
        }
    }

    // A thread cannot join itself: it hands its own handle to the list the next submit or join empties.
    void retire_this_thread()
    {
        auto const self = std::ranges::find(m_threads, std::this_thread::get_id(), &std::jthread::get_id);
        m_retired.splice(m_retired.end(), m_threads, self);
    }

    std::size_t const m_min_threads;
    std::size_t const m_max_threads;
    std::chrono::milliseconds const m_keep_alive;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<detail::Work> m_queue;
    std::list<std::jthread> m_threads;
    std::list<std::jthread> m_retired;
    std::condition_variable m_idle_changed;
    std::size_t m_idle = 0;
    std::size_t m_running = 0;
    bool m_stopping = false;
};

void detail::JobCounter::add()
{
    std::lock_guard const lock(m_mutex);
    ++m_count;
}

void detail::JobCounter::remove()
{
    std::lock_guard const lock(m_mutex);
    if (--m_count == 0)
        m_none.notify_all();
}

void detail::JobCounter::wait_for_none()
{
    std::unique_lock lock(m_mutex);
    m_none.wait(lock, [this] { return m_count == 0; });
}

unsigned usable_cores()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof(cores), &cores) == 0 && CPU_COUNT(&cores) > 0)
        return static_cast<unsigned>(CPU_COUNT(&cores));
    return std::max(1U, std::thread::hardware_concurrency());
}

TaskRuntime::TaskRuntime(RuntimeOptions options)
{
    auto workers = options.worker_threads;
    if (workers == 0)
        workers = usable_cores();
    m_workers = std::make_unique<Pool>(workers, workers, options.blocking_keep_alive);
    m_blocking = std::make_unique<Pool>(0, options.max_blocking_threads, options.blocking_keep_alive);
}

TaskRuntime::~TaskRuntime()
{
    // Both pools refuse work before either is joined: a running task may still try to start a job on the
    // other one.
    m_workers->stop_accepting();
    m_blocking->stop_accepting();
    m_workers->join();
    m_blocking->join();
}

bool TaskRuntime::stop(std::chrono::milliseconds limit)
{
    m_workers->stop_accepting();
    m_blocking->stop_accepting();
    auto const deadline = std::chrono::steady_clock::now() + limit;
    // Both pools in one bound: a task that ends on one may be the last thing the other's job waited for.
    bool const workers_idle = m_workers->wait_idle_until(deadline);
    return m_blocking->wait_idle_until(deadline) && workers_idle;
}

void TaskRuntime::submit(Pool& pool, detail::Work work)
{
    pool.submit(std::move(work));
}

bool sleep_for(std::chrono::milliseconds duration, std::stop_token stop)
{
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    (void)woken.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

} // namespace orvane::core
