#include <orvane/core/line_reader.hpp>
#include <orvane/core/process.hpp>

#include "system_call_filter.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/seccomp.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace orvane;
using namespace orvane::core;
using namespace std::chrono_literals;
using orvane::testing::end_at_fcntl_from;
using orvane::testing::refuse_system_call;
using orvane::testing::TempDir;

namespace {

ProcessSpec shell(std::string script)
{
    ProcessSpec spec;
    spec.program = "/bin/sh";
    spec.args = { "-c", std::move(script) };
    return spec;
}

std::vector<std::string> output_lines(ChildProcess& child)
{
    std::vector<std::string> lines;
    auto const out = child.take_stdout();
    EXPECT_TRUE(read_lines(out.get(), [&](std::string_view line) { lines.emplace_back(line); }));
    return lines;
}

// Runs `spec` with its output piped and returns the output's lines once the child has ended.
std::vector<std::string> run_for_lines(ProcessSpec spec)
{
    spec.stdout_mode = StdioMode::Pipe;
    auto child = spawn_process(spec);
    EXPECT_TRUE(child) << child.error().message();
    if (!child)
        return {};
    auto lines = output_lines(*child);
    EXPECT_TRUE(child->wait());
    return lines;
}

// A child that must end with us is started another way: it must start like any other.
constexpr OnParentExit both_starts[] = { OnParentExit::KeepRunning, OnParentExit::Kill };

std::string start_name(OnParentExit start)
{
    return start == OnParentExit::Kill ? "ends with its parent" : "outlives its parent";
}

constexpr int handler_ran = 42;

// Run in a process of its own (a death test), as the filter stays for good. The child gets a SIGSYS at its exec
// while this process catches SIGSYS: the child must meet it with the default action, not with our handler.
int start_with_a_signal_at_the_exec(OnParentExit start)
{
    struct sigaction handler { };
    handler.sa_handler = [](int) { ::_exit(handler_ran); };
    ::sigaction(SIGSYS, &handler, nullptr);
    if (!refuse_system_call(SYS_execve, SECCOMP_RET_TRAP))
        return 2;
    ProcessSpec spec;
    spec.program = "/bin/true";
    spec.on_parent_exit = start;
    auto child = spawn_process(spec);
    if (!child)
        return 3;
    auto const status = child->wait();
    if (!status)
        return 4;
    std::fprintf(stderr, "code %d, signal %d\n", status->code.value_or(-1), status->signal.value_or(-1));
    return status->signal == SIGSYS ? 0 : 1;
}

// Run in a process of its own, as the filter stays for good: starts a child on a kernel without close_range while
// a descriptor without close-on-exec is open, as a library may leave one. The descriptor limit is raised far above
// the descriptors open here, and the child ends at an fcntl on a number no open one has: marking every number below
// the limit, a million calls per start where it is that high, ends it there. Its input and error are /dev/null,
// which the child opens for itself after our descriptors were listed: the second of them stayed open in the program.
int start_without_close_range(OnParentExit start)
{
    constexpr std::uint32_t none_open_from = 256;
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 2;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur <= none_open_from)
        return 2;
    if (!refuse_system_call(SYS_close_range, SECCOMP_RET_ERRNO | ENOSYS) || !end_at_fcntl_from(none_open_from))
        return 2;
    UniqueFd const careless(::open("/dev/null", O_RDONLY));
    ProcessSpec spec;
    spec.program = "ls";
    spec.args = { "/proc/self/fd" };
    spec.stdin_mode = StdioMode::Null;
    spec.stdout_mode = StdioMode::Pipe;
    spec.stderr_mode = StdioMode::Null;
    spec.on_parent_exit = start;
    auto child = spawn_process(spec);
    if (!child)
        return 3;
    std::string listed;
    auto const out = child->take_stdout();
    (void)read_lines(out.get(), [&](std::string_view line) { listed += std::string(line) + " "; });
    (void)child->wait();
    std::fprintf(stderr, "open in the child: %s\n", listed.c_str());
    return listed == "0 1 2 3 " ? 0 : 1; // 3: the folder ls opens to list.
}

} // namespace

TEST(ChildProcess, ReportsExitCodesAndSignals)
{
    struct Case {
        std::string script;
        std::optional<int> code;
        std::optional<int> signal;
    };
    Case const cases[] = {
        { "exit 0", 0, std::nullopt },
        { "exit 3", 3, std::nullopt },
        { "kill -KILL $$", std::nullopt, SIGKILL },
        { "kill -TERM $$", std::nullopt, SIGTERM },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.script);
        auto child = spawn_process(shell(c.script));
        ASSERT_TRUE(child);
        auto const status = child->wait();
        ASSERT_TRUE(status);
        EXPECT_EQ(status->code, c.code);
        EXPECT_EQ(status->signal, c.signal);
        EXPECT_EQ(status->success(), c.code == 0);
        EXPECT_EQ(child->try_wait().value_or(std::nullopt)->code, c.code); // The status stays known.
    }
}

TEST(ChildProcess, KillEndsTheWholeProcessGroup)
{
    for (auto const start : both_starts) {
        SCOPED_TRACE(start_name(start));
        // The background sleep holds the output pipe: end of output comes only when it is gone too.
        auto spec = shell("sleep 1000 & echo started; wait");
        spec.stdout_mode = StdioMode::Pipe;
        spec.on_parent_exit = start;
        auto child = spawn_process(spec);
        ASSERT_TRUE(child);
        auto const out = child->take_stdout();
        std::vector<std::string> lines;
        auto const read = read_lines(out.get(), [&](std::string_view line) {
            lines.emplace_back(line);
            EXPECT_TRUE(child->kill());
        });
        EXPECT_TRUE(read);
        EXPECT_EQ(lines, std::vector<std::string> { "started" });
        auto const status = child->wait();
        ASSERT_TRUE(status);
        EXPECT_EQ(status->code, std::nullopt);
        EXPECT_EQ(status->signal, SIGKILL);
        EXPECT_FALSE(status->success());
        EXPECT_TRUE(child->kill()); // Once waited for, the id is no longer ours to signal: nothing happens.
    }
}

// An installer left running by a killed launcher would hold its install's files for good. The thread that starts
// the child ends here, as the launcher does when it is killed.
TEST(ChildProcess, AChildAskedToEndWithItsParentEndsWithTheThreadThatStartedIt)
{
    std::optional<ChildProcess> child;
    std::thread([&] {
        ProcessSpec spec;
        spec.program = "sleep";
        spec.args = { "1000" };
        spec.on_parent_exit = OnParentExit::Kill;
        auto started = spawn_process(spec);
        ASSERT_TRUE(started) << started.error().message();
        child.emplace(std::move(*started));
    }).join();
    ASSERT_TRUE(child);
    auto const ended = child->wait_for(60s); // Only a bound for a failure; the signal comes at once.
    ASSERT_TRUE(ended);
    if (!*ended) {
        ADD_FAILURE() << "the child outlived the thread that started it";
        EXPECT_TRUE(child->kill());
        EXPECT_TRUE(child->wait());
        return;
    }
    EXPECT_EQ((*ended)->signal, SIGKILL);
}

TEST(ChildProcess, AHungChildCanBeKilledAfterALimit)
{
    ProcessSpec spec;
    spec.program = "sleep";
    spec.args = { "1000" };
    auto child = spawn_process(spec);
    ASSERT_TRUE(child);
    auto const early = child->wait_for(1ms);
    ASSERT_TRUE(early);
    EXPECT_FALSE(*early);

    Result<ExitStatus> waited = fail(CoreError::other("not waited"));
    std::jthread waiter([&] { waited = child->wait(); });
    ASSERT_TRUE(child->kill());
    waiter.join();
    ASSERT_TRUE(waited);
    EXPECT_EQ(waited->signal, SIGKILL);
    auto const late = child->wait_for(1h);
    ASSERT_TRUE(late && *late);
    EXPECT_EQ((*late)->signal, SIGKILL);
}

TEST(ChildProcess, ReadsWhatIsWrittenToItsInput)
{
    ProcessSpec spec;
    // Two lines read, then the child ends and closes its end of the pipe.
    spec.program = "head";
    spec.args = { "-n", "2" };
    spec.stdin_mode = StdioMode::Pipe;
    spec.stdout_mode = StdioMode::Pipe;
    auto child = spawn_process(spec);
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->write_stdin("hello\nworld\n", 1min));
    EXPECT_EQ(output_lines(*child), (std::vector<std::string> { "hello", "world" }));
    EXPECT_TRUE(child->wait()->success());
    EXPECT_EQ(child->write_stdin("x", 1min).error().kind(), ErrorKind::Process);
}

TEST(ChildProcess, WritingToAClosedInputFailsAndTheLauncherLivesOn)
{
    auto spec = shell("exit 0");
    spec.stdin_mode = StdioMode::Pipe;
    auto child = spawn_process(spec);
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->wait());
    auto const written = child->write_stdin("stop\n", 1min); // SIGPIPE would end this test binary.
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(), "process error: the child closed its input");
}

TEST(ChildProcess, AnInputTheChildClosedCountsAsClosed)
{
    // The child closes its input and lives on, as a server that stops reading its console does.
    auto spec = shell("exec 0<&-; echo closed; exec sleep 600 >/dev/null");
    spec.stdin_mode = StdioMode::Pipe;
    spec.stdout_mode = StdioMode::Pipe;
    auto child = spawn_process(spec);
    ASSERT_TRUE(child);
    EXPECT_EQ(output_lines(*child), (std::vector<std::string> { "closed" }));
    EXPECT_FALSE(child->stdin_open());
    EXPECT_EQ(child->write_stdin("stop\n", 1min).error().message(),
              "process error: the child's input is not a pipe or was closed");
    ASSERT_TRUE(child->kill());
    EXPECT_TRUE(child->wait());
}

// A child that never reads its input: once the pipe is full, the writer gives up at its limit instead of waiting
// for ever, and says why.
TEST(ChildProcess, WritingToAChildThatDoesNotReadGivesUpAtTheLimit)
{
    ProcessSpec spec;
    spec.program = "sleep";
    spec.args = { "600" };
    spec.stdin_mode = StdioMode::Pipe;
    spec.stdout_mode = StdioMode::Null;
    auto child = spawn_process(spec);
    ASSERT_TRUE(child);
    std::string const more_than_a_pipe_holds(1 << 20, 'x');
    auto const written = child->write_stdin(more_than_a_pipe_holds, 50ms);
    EXPECT_TRUE(child->stdin_open());
    ASSERT_TRUE(child->kill());
    EXPECT_TRUE(child->wait());
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(), "process error: the child did not read its input within 50 ms");
}

TEST(ChildProcess, SetsUpTheEnvironmentAsAsked)
{
    ::setenv("ORVANE_TEST_REMOVED", "1", 1);
    ProcessSpec spec;
    spec.program = "/usr/bin/env";
    spec.removed_environment = { "ORVANE_TEST_REMOVED" };
    spec.added_environment = { { "ORVANE_TEST_ADDED", "a=b c" }, { "PATH", "/usr/bin:/bin" } };
    auto const lines = run_for_lines(spec);
    ::unsetenv("ORVANE_TEST_REMOVED");
    auto const count = [&](std::string_view prefix) {
        return std::ranges::count_if(lines, [&](std::string const& line) { return line.starts_with(prefix); });
    };
    EXPECT_EQ(count("ORVANE_TEST_REMOVED="), 0);
    EXPECT_EQ(count("ORVANE_TEST_ADDED=a=b c"), 1);
    EXPECT_EQ(count("PATH="), 1);
    EXPECT_EQ(count("PATH=/usr/bin:/bin"), 1);
    EXPECT_EQ(count("HOME="), ::getenv("HOME") != nullptr ? 1 : 0);

    spec.base_environment = BaseEnvironment::Empty;
    spec.added_environment = { { "ONLY", "this" } };
    EXPECT_EQ(run_for_lines(spec), std::vector<std::string> { "ONLY=this" });
}

TEST(ChildProcess, RunsInTheWorkingDirectory)
{
    TempDir dir;
    auto spec = shell("pwd");
    spec.working_directory = dir.path();
    for (auto const start : both_starts) {
        SCOPED_TRACE(start_name(start));
        spec.on_parent_exit = start;
        EXPECT_EQ(run_for_lines(spec), std::vector<std::string> { dir.path().string() });
    }
}

TEST(ChildProcess, ExplainsWhyItCouldNotStart)
{
    TempDir dir;
    struct Case {
        std::filesystem::path program;
        std::filesystem::path working_directory;
        std::string message;
    };
    Case const cases[] = {
        { "orvane-no-such-program", {}, "process error: program not found: orvane-no-such-program" },
        { dir.path() / "missing", {}, "process error: program not found: " + (dir.path() / "missing").string() },
        { "/bin/sh", dir.path() / "gone",
            "process error: working directory does not exist: " + (dir.path() / "gone").string() },
        { dir.path(), {}, "process error: could not start " + dir.path().string() + ": Permission denied" },
    };
    for (auto const start : both_starts) {
        for (auto const& c : cases) {
            SCOPED_TRACE(start_name(start) + ": " + c.message);
            ProcessSpec spec;
            spec.program = c.program;
            spec.working_directory = c.working_directory;
            spec.on_parent_exit = start;
            auto const child = spawn_process(spec);
            ASSERT_FALSE(child);
            EXPECT_EQ(child.error().message(), c.message);
        }
    }

    ProcessSpec with_nul = shell(std::string("echo a\0b", 8));
    EXPECT_EQ(spawn_process(with_nul).error().kind(), ErrorKind::InvalidInput);
    ProcessSpec bad_name = shell("true");
    bad_name.added_environment = { { "A=B", "c" } };
    EXPECT_EQ(spawn_process(bad_name).error().kind(), ErrorKind::InvalidInput);
}

TEST(ChildProcess, NoDescriptorOfOursLeaksIntoAChild)
{
    ProcessSpec holder;
    holder.program = "cat";
    holder.stdin_mode = StdioMode::Pipe;
    holder.stdout_mode = StdioMode::Pipe;
    holder.stderr_mode = StdioMode::Pipe;
    auto first = spawn_process(holder);
    ASSERT_TRUE(first);
    auto const first_output = first->take_stdout();
    EXPECT_TRUE(::fcntl(first_output.get(), F_GETFD) & FD_CLOEXEC);

    for (auto const start : both_starts) {
        SCOPED_TRACE(start_name(start));
        ProcessSpec lister;
        lister.program = "ls";
        lister.args = { "/proc/self/fd" };
        lister.on_parent_exit = start;
        // 0, 1 and 2, and 3: the folder ls opens to list.
        EXPECT_EQ(run_for_lines(lister), (std::vector<std::string> { "0", "1", "2", "3" }));
    }

    ASSERT_TRUE(first->kill());
    EXPECT_EQ(first->wait()->signal, SIGKILL);
}

// A run's lock is handed to the process it starts, so the lock outlives the launcher while the game runs: the
// descriptors named reach the child as 3, 4, ... in their order, the same open files as ours, and nothing else does.
TEST(ChildProcess, DescriptorsPassedOnReachTheChildInOrder)
{
    TempDir dir;
    std::vector<std::string> names;
    std::vector<UniqueFd> files;
    for (auto const* name : { "first", "second" }) {
        names.push_back((dir.path() / name).string());
        files.emplace_back(::open(names.back().c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_TRUE(files.back().valid());
    }
    for (auto const start : both_starts) {
        SCOPED_TRACE(start_name(start));
        auto spec = shell("readlink /proc/self/fd/3 /proc/self/fd/4; ls /proc/self/fd");
        spec.on_parent_exit = start;
        spec.inherited_descriptors = { files[1].get(), files[0].get() };
        // 0 to 2, the two passed on, and 5: the folder ls opens to list.
        EXPECT_EQ(run_for_lines(spec),
                  (std::vector<std::string> { names[1], names[0], "0", "1", "2", "3", "4", "5" }));
    }
}

// Our ignored SIGPIPE and our threads' blocked signals are not the child's; the starting thread keeps its own.
TEST(ChildProcess, ChildrenStartWithDefaultSignalsAndNoneBlocked)
{
    ignore_sigpipe();
    sigset_t blocked;
    ::sigemptyset(&blocked);
    ::sigaddset(&blocked, SIGUSR2);
    sigset_t before;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &before), 0);
    for (auto const start : both_starts) {
        SCOPED_TRACE(start_name(start));
        ProcessSpec spec;
        spec.program = "grep";
        spec.args = { "-E", "^Sig(Blk|Ign):", "/proc/self/status" };
        spec.on_parent_exit = start;
        auto const lines = run_for_lines(spec);
        ASSERT_EQ(lines.size(), 2u);
        auto const mask = [](std::string const& line) {
            return std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
        };
        EXPECT_EQ(mask(lines[0]), 0u) << lines[0];
        EXPECT_EQ(mask(lines[1]) & (1ULL << (SIGPIPE - 1)), 0u) << lines[1];

        sigset_t ours;
        ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &ours), 0);
        EXPECT_EQ(::sigismember(&ours, SIGUSR2), 1);
        EXPECT_EQ(::sigismember(&ours, SIGTERM), 0);
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// Between the fork and the exec the child still has our handlers: a signal there must not run one of them.
TEST(ChildProcess, ASignalBeforeTheExecRunsNoHandlerOfTheParent)
{
    for (auto const start : both_starts) {
        SCOPED_TRACE(start_name(start));
        EXPECT_EXIT(::_exit(start_with_a_signal_at_the_exec(start)), ::testing::ExitedWithCode(0), "");
    }
}

TEST(ChildProcess, NoDescriptorLeaksOnAKernelWithoutCloseRange)
{
    for (auto const start : both_starts) {
        SCOPED_TRACE(start_name(start));
        EXPECT_EXIT(::_exit(start_without_close_range(start)), ::testing::ExitedWithCode(0), "");
    }
}
