// Naming the processes that hold a file (a run's lock, for a refusal) on a machine of many processes: the search
// reads each process's table of descriptors within a 1 s bound, so what it reads first decides whether a holder is
// named at all. Many idle processes are started first, the holder last, with the highest id; a search that is told
// the holder (as a run's record tells its launcher) reads it before the rest. The counter "found" is 1 when the
// holder was named. ORVANE_BENCH_PROCESSES sets how many idle processes (10,000 unless told); the machine must
// allow that many.
#include <orvane/core/process_lookup.hpp>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Idle processes and a holder of `file`, ended with the set.
class ManyProcesses {
public:
    explicit ManyProcesses(std::size_t count)
    {
        for (std::size_t index = 0; index < count; ++index)
            m_children.push_back(idle());
        // Opened after the idle ones started, so only the holder, started next, has it too.
        m_file = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
        if (m_file < 0)
            std::abort();
        m_holder = idle();
        m_children.push_back(m_holder);
    }
    ManyProcesses(ManyProcesses const&) = delete;
    ManyProcesses& operator=(ManyProcesses const&) = delete;
    ~ManyProcesses()
    {
        for (auto const pid : m_children)
            ::kill(pid, SIGKILL);
        for (auto const pid : m_children)
            ::waitpid(pid, nullptr, 0);
        ::close(m_file);
    }

    [[nodiscard]] int file() const { return m_file; }
    [[nodiscard]] std::uint32_t holder() const { return static_cast<std::uint32_t>(m_holder); }

private:
    // A child that waits for its end, holding what this process holds open.
    static pid_t idle()
    {
        pid_t const pid = ::fork();
        if (pid < 0)
            std::abort();
        if (pid == 0)
            for (;;)
                ::pause();
        return pid;
    }

    std::vector<pid_t> m_children;
    int m_file = -1;
    pid_t m_holder = 0;
};

std::size_t process_count()
{
    char const* count = std::getenv("ORVANE_BENCH_PROCESSES");
    return count != nullptr ? std::strtoull(count, nullptr, 10) : 10'000;
}

ManyProcesses& processes()
{
    static ManyProcesses made(process_count());
    return made;
}

void search(benchmark::State& state, bool holder_named_first)
{
    auto& many = processes();
    std::vector<std::uint32_t> first;
    if (holder_named_first)
        first.push_back(many.holder());
    bool found = false;
    for (auto _ : state) {
        auto const holders = orvane::core::processes_holding(many.file(), {}, "/proc", first);
        found = holders && !holders->empty() && holders->front().pid == many.holder();
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = found ? 1 : 0;
}

void BM_HoldersSearchedInIdOrder(benchmark::State& state) { search(state, false); }
void BM_HoldersWithTheRecordedFirst(benchmark::State& state) { search(state, true); }

} // namespace

BENCHMARK(BM_HoldersSearchedInIdOrder)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HoldersWithTheRecordedFirst)->Unit(benchmark::kMillisecond)->Iterations(3);
