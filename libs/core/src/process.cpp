#include <orvane/core/process.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::core {

struct ChildProcess::State {
    int pid = -1;
    UniqueFd pidfd; // Readable once the child has ended; empty on kernels without pidfd_open.
    UniqueFd stdin_pipe;
    UniqueFd stdout_pipe;
    UniqueFd stderr_pipe;

    std::mutex mutex; // Guards `status`: reaping and signalling never overlap.
    std::optional<ExitStatus> status;
};

namespace {

// "<what failed>: <the system's description>"
CoreError process_error(std::string_view what, int error_number)
{
    return CoreError::process(
        fmt::format("{}: {}", what, std::error_code(error_number, std::system_category()).message()));
}

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

// Moves a descriptor above the standard three. Were stdin, stdout or stderr closed in the launcher, a pipe
// could land on 0..2, and the child's dup2 steps would overwrite one stream with another.
Result<UniqueFd> above_standard_streams(UniqueFd fd)
{
    if (fd.get() > STDERR_FILENO)
        return fd;
    UniqueFd moved(::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    if (!moved.valid())
        return fail(process_error("could not create a pipe", errno));
    return moved;
}

Result<Pipe> make_pipe()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) < 0)
        return fail(process_error("could not create a pipe", errno));
    UniqueFd read(fds[0]);
    UniqueFd write(fds[1]);
    return Pipe { ORVANE_TRY(above_standard_streams(std::move(read))),
        ORVANE_TRY(above_standard_streams(std::move(write))) };
}

bool has_nul(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

Status check_spec(ProcessSpec const& spec)
{
    if (spec.program.empty())
        return fail(CoreError::invalid_input("no program to run"));
    if (has_nul(spec.program.native()) || std::ranges::any_of(spec.args, has_nul))
        return fail(CoreError::invalid_input("a process argument contains a NUL byte"));
    auto const bad_name = [](std::string_view name) {
        return name.empty() || name.find('=') != std::string_view::npos || has_nul(name);
    };
    auto const bad_entry = [&](auto const& entry) { return bad_name(entry.first) || has_nul(entry.second); };
    if (std::ranges::any_of(spec.removed_environment, bad_name)
        || std::ranges::any_of(spec.added_environment, bad_entry))
        return fail(CoreError::invalid_input("an environment variable name is empty or holds '=' or a NUL byte"));
    return {};
}

// "NAME=value" entries: ours or none, minus the removed names, then the added ones (replacing).
std::vector<std::string> child_environment(ProcessSpec const& spec)
{
    auto const name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> entries;
    if (spec.base_environment == BaseEnvironment::Inherit) {
        for (char** entry = environ; *entry != nullptr; ++entry) {
            std::string_view const text(*entry);
            if (text.find('=') != std::string_view::npos
                && std::ranges::find(spec.removed_environment, name_of(text)) == spec.removed_environment.end())
                entries.emplace_back(text);
        }
    }
    for (auto const& added : spec.added_environment) {
        std::erase_if(entries, [&](std::string const& entry) { return name_of(entry) == added.first; });
        entries.push_back(added.first + "=" + added.second);
    }
    return entries;
}

std::vector<char*> c_strings(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (auto& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&m_actions); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&m_actions); }
    SpawnActions(SpawnActions const&) = delete;
    SpawnActions& operator=(SpawnActions const&) = delete;
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

class SpawnAttributes {
public:
    SpawnAttributes() { ::posix_spawnattr_init(&m_attributes); }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&m_attributes); }
    SpawnAttributes(SpawnAttributes const&) = delete;
    SpawnAttributes& operator=(SpawnAttributes const&) = delete;
    posix_spawnattr_t* get() { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
};

// What the child's standard stream `target` becomes: a copy of `source` (its end of a pipe), /dev/null opened with
// `null_flags`, or ours when neither is set.
struct ChildStream {
    int target = -1;
    int source = -1;
    int null_flags = -1;
};

// Our end of the pipe is returned; the child's end is described in `streams` and kept alive in `child_ends` until
// the child is started.
Result<UniqueFd> connect_stream(StdioMode mode, int target, std::vector<ChildStream>& streams,
                                std::vector<UniqueFd>& child_ends)
{
    switch (mode) {
    case StdioMode::Inherit:
        return UniqueFd();
    case StdioMode::Null:
        streams.push_back({ .target = target, .null_flags = target == STDIN_FILENO ? O_RDONLY : O_WRONLY });
        return UniqueFd();
    case StdioMode::Pipe:
        break;
    }
    auto pipe = ORVANE_TRY(make_pipe());
    auto& child_end = target == STDIN_FILENO ? pipe.read : pipe.write;
    streams.push_back({ .target = target, .source = child_end.get() });
    child_ends.push_back(std::move(child_end));
    return std::move(target == STDIN_FILENO ? pipe.write : pipe.read);
}

// What the child needs besides its streams, ready before it starts.
struct ChildLaunch {
    char* const* argv;
    char* const* envp;
    bool search_path;
    char const* working_directory; // Null: ours.
    std::vector<int> const& inherited; // Each one's copy above them all, to become the child's 3, 4, ...
};

constexpr int first_inherited_descriptor = STDERR_FILENO + 1;

// Copies of the descriptors a child inherits, each numbered above every number they take in the child, so that no
// dup2 onto 3, 4, ... overwrites one still to be passed.
Result<std::vector<UniqueFd>> inherited_copies(std::vector<int> const& descriptors)
{
    std::vector<UniqueFd> copies;
    int const above = first_inherited_descriptor + static_cast<int>(descriptors.size());
    for (int const fd : descriptors) {
        UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, above));
        if (!copy.valid())
            return fail(process_error("could not pass a descriptor to the child", errno));
        copies.push_back(std::move(copy));
    }
    return copies;
}

// Signals a child starts with at their default action although ours are ignored: an ignored signal stays ignored
// across exec. A caught one is reset by either start (posix_spawn does it itself).
sigset_t signals_children_take_default()
{
    sigset_t signals;
    ::sigemptyset(&signals);
    ::sigaddset(&signals, SIGPIPE);
    return signals;
}

// posix_spawn and posix_spawnp report a failed exec as their result: 0 or an errno value.
int start_with_spawn(pid_t& pid, ChildLaunch const& launch, std::vector<ChildStream> const& streams)
{
    SpawnActions actions;
    for (auto const& stream : streams) {
        if (stream.source >= 0)
            ::posix_spawn_file_actions_adddup2(actions.get(), stream.source, stream.target);
        else
            ::posix_spawn_file_actions_addopen(actions.get(), stream.target, "/dev/null", stream.null_flags, 0);
    }
    if (launch.working_directory != nullptr)
        ::posix_spawn_file_actions_addchdir_np(actions.get(), launch.working_directory);
    int next = first_inherited_descriptor;
    for (int const fd : launch.inherited)
        ::posix_spawn_file_actions_adddup2(actions.get(), fd, next++);
    // Everything is O_CLOEXEC already; this also covers descriptors that libraries opened without it.
    ::posix_spawn_file_actions_addclosefrom_np(actions.get(), next);

    SpawnAttributes attributes;
    sigset_t none;
    ::sigemptyset(&none);
    ::posix_spawnattr_setsigmask(attributes.get(), &none); // Our threads' blocked signals are not the child's.
    auto const to_default = signals_children_take_default();
    ::posix_spawnattr_setsigdefault(attributes.get(), &to_default);
    ::posix_spawnattr_setpgroup(attributes.get(), 0);
    ::posix_spawnattr_setflags(
        attributes.get(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    return launch.search_path
        ? ::posix_spawnp(&pid, launch.argv[0], actions.get(), attributes.get(), launch.argv, launch.envp)
        : ::posix_spawn(&pid, launch.argv[0], actions.get(), attributes.get(), launch.argv, launch.envp);
}

// Ends the forked child after telling the parent why it could not start.
[[noreturn]] void exit_reporting(int report, int error)
{
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

// Every signal our handlers catch, and those of signals_children_take_default, back to the default action, then
// none blocked. The parent blocked them all before the fork, so until here none could run one of our handlers in
// the child.
void reset_signals_in_forked_child()
{
    auto const to_default = signals_children_take_default();
    struct sigaction default_action { };
    default_action.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current { };
        if (::sigaction(signal, nullptr, &current) < 0) // SIGKILL, SIGSTOP and the C library's own signals.
            continue;
        bool const caught = (current.sa_flags & SA_SIGINFO) != 0
            || (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN);
        if (caught || ::sigismember(&to_default, signal) == 1)
            ::sigaction(signal, &default_action, nullptr);
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Marks every descriptor from `first` on close-on-exec. Kernels before 5.11 have no CLOSE_RANGE_CLOEXEC: the
// descriptors listed before the fork are marked one by one instead (those opened since by other threads are ours,
// all close-on-exec already).
void mark_close_on_exec_from(int first, std::vector<int> const& open_before_fork)
{
    if (::close_range(static_cast<unsigned>(first), ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    for (int const fd : open_before_fork)
        if (fd >= first)
            (void)::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// What the forked child needs that may only be learnt before the fork.
struct ForkContext {
    pid_t parent;
    std::vector<int> open_descriptors;
};

// The descriptors open now, read from /proc/self/fd. Marking each number below the descriptor limit instead costs a
// million calls per start where that limit is high. Empty when /proc cannot be read.
std::vector<int> open_descriptors()
{
    std::vector<int> open;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
         it.increment(error)) {
        auto const name = it->path().filename().string();
        int fd = -1;
        if (std::from_chars(name.data(), name.data() + name.size(), fd).ec == std::errc {})
            open.push_back(fd);
    }
    return open;
}

// The forked child's set-up, as start_with_spawn asks of posix_spawn, plus the parent-death signal. Another thread
// may have held any lock at the fork, so only async-signal-safe calls run here (glibc's execvpe allocates nothing,
// its posix_spawnp runs the same search). A failure is written to `report` as its errno value.
[[noreturn]] void exec_in_forked_child(ChildLaunch const& launch, std::vector<ChildStream> const& streams, int report,
                                       ForkContext const& context)
{
    reset_signals_in_forked_child();
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) < 0)
        exit_reporting(report, errno);
    if (::getppid() != context.parent) // We ended before the signal was asked for: it will never come.
        ::_exit(127);
    ::setpgid(0, 0);
    for (auto const& stream : streams) {
        int const source = stream.source >= 0 ? stream.source : ::open("/dev/null", stream.null_flags);
        if (source < 0 || ::dup2(source, stream.target) < 0)
            exit_reporting(report, errno);
        // Our own /dev/null was opened after the descriptors were listed: where close_range is missing, nothing
        // else would close it before the exec.
        if (stream.source < 0 && source != stream.target)
            ::close(source);
    }
    if (launch.working_directory != nullptr && ::chdir(launch.working_directory) < 0)
        exit_reporting(report, errno);
    int next = first_inherited_descriptor;
    int const past_inherited = next + static_cast<int>(launch.inherited.size());
    if (report < past_inherited) {
        // The descriptors passed on are about to take its number.
        int const moved = ::fcntl(report, F_DUPFD_CLOEXEC, past_inherited);
        if (moved < 0)
            exit_reporting(report, errno);
        report = moved;
    }
    for (int const fd : launch.inherited)
        if (::dup2(fd, next++) < 0)
            exit_reporting(report, errno);
    // Marked rather than closed, so `report` stays open until the exec succeeds.
    mark_close_on_exec_from(next, context.open_descriptors);
    if (launch.search_path)
        ::execvpe(launch.argv[0], launch.argv, launch.envp);
    else
        ::execve(launch.argv[0], launch.argv, launch.envp);
    exit_reporting(report, errno);
}

// posix_spawn has no parent-death signal, so this child is forked and set up by hand. Results as start_with_spawn.
// `report` is close-on-exec: a successful exec closes it, and the parent reads no error.
int start_with_fork(pid_t& pid, ChildLaunch const& launch, std::vector<ChildStream> const& streams, Pipe report)
{
    ForkContext const context { ::getpid(), open_descriptors() };
    // Blocked over the fork, as posix_spawn does, so that no signal runs one of our handlers in the child before
    // it has reset them.
    sigset_t all;
    sigset_t ours;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &ours);
    pid_t const child = ::fork();
    if (child == 0)
        exec_in_forked_child(launch, streams, report.write.get(), context);
    int const fork_error = child < 0 ? errno : 0;
    ::pthread_sigmask(SIG_SETMASK, &ours, nullptr);
    if (child < 0)
        return fork_error;
    report.write.reset();
    int error = 0;
    ssize_t got = -1;
    do
        got = ::read(report.read.get(), &error, sizeof error);
    while (got < 0 && errno == EINTR);
    if (got != sizeof error) {
        pid = child;
        return 0;
    }
    int ignored = 0;
    while (::waitpid(child, &ignored, 0) < 0 && errno == EINTR) { }
    return error;
}

ExitStatus exit_status_from(int raw)
{
    if (WIFSIGNALED(raw))
        return { std::nullopt, WTERMSIG(raw) };
    return { WEXITSTATUS(raw), std::nullopt };
}

} // namespace

void ignore_sigpipe()
{
    static bool const ignored = [] {
        struct sigaction action { };
        action.sa_handler = SIG_IGN;
        ::sigemptyset(&action.sa_mask);
        return ::sigaction(SIGPIPE, &action, nullptr) == 0;
    }();
    (void)ignored;
}

Result<ChildProcess> spawn_process(ProcessSpec const& spec)
{
    ignore_sigpipe();
    if (auto const checked = check_spec(spec); !checked)
        return fail(checked.error());
    if (!spec.working_directory.empty()) {
        std::error_code error;
        if (!std::filesystem::is_directory(spec.working_directory, error))
            return fail(CoreError::process(
                fmt::format("working directory does not exist: {}", spec.working_directory.string())));
    }

    std::vector<std::string> arguments { spec.program.string() };
    arguments.insert(arguments.end(), spec.args.begin(), spec.args.end());
    auto environment = child_environment(spec);
    auto argv = c_strings(arguments);
    auto envp = c_strings(environment);

    std::vector<ChildStream> streams;
    std::vector<UniqueFd> child_ends;
    auto state = std::make_unique<ChildProcess::State>();
    state->stdin_pipe = ORVANE_TRY(connect_stream(spec.stdin_mode, STDIN_FILENO, streams, child_ends));
    // Our end only (the child's is its own open file): write_stdin waits on a full pipe with a bound of its own.
    if (state->stdin_pipe.valid() && ::fcntl(state->stdin_pipe.get(), F_SETFL, O_NONBLOCK) < 0)
        return fail(process_error("could not set up the child's input", errno));
    state->stdout_pipe = ORVANE_TRY(connect_stream(spec.stdout_mode, STDOUT_FILENO, streams, child_ends));
    state->stderr_pipe = ORVANE_TRY(connect_stream(spec.stderr_mode, STDERR_FILENO, streams, child_ends));
    auto const inherited = ORVANE_TRY(inherited_copies(spec.inherited_descriptors));
    std::vector<int> inherited_numbers;
    for (auto const& copy : inherited)
        inherited_numbers.push_back(copy.get());
    ChildLaunch const launch { argv.data(), envp.data(), spec.program.native().find('/') == std::string::npos,
        spec.working_directory.empty() ? nullptr : spec.working_directory.c_str(), inherited_numbers };

    pid_t pid = -1;
    int started = 0;
    if (spec.on_parent_exit == OnParentExit::Kill)
        started = start_with_fork(pid, launch, streams, ORVANE_TRY(make_pipe()));
    else
        started = start_with_spawn(pid, launch, streams);
    if (started == ENOENT)
        return fail(CoreError::process(fmt::format("program not found: {}", spec.program.string())));
    if (started != 0)
        return fail(process_error(fmt::format("could not start {}", spec.program.string()), started));

    state->pid = pid;
    // By number: glibc 2.36's <sys/pidfd.h> lacks C linkage. The descriptor is close-on-exec.
    state->pidfd.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    return ChildProcess(std::move(state));
}

ChildProcess::ChildProcess(std::unique_ptr<State> state) : m_state(std::move(state)) { }
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;
ChildProcess::~ChildProcess() = default;

int ChildProcess::pid() const
{
    return m_state->pid;
}

Status ChildProcess::write_stdin(std::string_view bytes, std::chrono::milliseconds limit)
{
    if (!m_state->stdin_pipe.valid())
        return fail(CoreError::process("the child's input is not a pipe or was closed"));
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (!bytes.empty()) {
        auto const written = ::write(m_state->stdin_pipe.get(), bytes.data(), bytes.size());
        if (written >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EPIPE) {
            // Nothing can ever be read from this pipe again: the input counts as closed from now on.
            m_state->stdin_pipe.reset();
            return fail(CoreError::process("the child closed its input"));
        }
        if (errno != EAGAIN)
            return fail(process_error("writing to the child's input failed", errno));
        // The pipe is full: the child has not read for a while. Wait for room, but only until the deadline.
        auto const left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return fail(CoreError::process(
                fmt::format("the child did not read its input within {} ms", limit.count())));
        pollfd room { .fd = m_state->stdin_pipe.get(), .events = POLLOUT, .revents = 0 };
        (void)::poll(&room, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX)));
    }
    return {};
}

bool ChildProcess::stdin_open()
{
    if (!m_state->stdin_pipe.valid())
        return false;
    // A pipe whose reading end is gone reports an error on our end without a byte being written.
    pollfd check { .fd = m_state->stdin_pipe.get(), .events = POLLOUT, .revents = 0 };
    if (::poll(&check, 1, 0) == 1 && (check.revents & POLLERR) != 0)
        m_state->stdin_pipe.reset();
    return m_state->stdin_pipe.valid();
}

UniqueFd ChildProcess::take_stdout()
{
    return std::move(m_state->stdout_pipe);
}

UniqueFd ChildProcess::take_stderr()
{
    return std::move(m_state->stderr_pipe);
}

Status ChildProcess::signal_child(int signal)
{
    std::lock_guard const lock(m_state->mutex);
    if (m_state->status)
        return {};
    // The child may have left its group (setsid), so it is signalled on its own too. ESRCH: already gone.
    for (auto const target : { -m_state->pid, m_state->pid }) {
        if (::kill(target, signal) < 0 && errno != ESRCH)
            return fail(process_error(fmt::format("could not signal process {}", m_state->pid), errno));
    }
    return {};
}

Status ChildProcess::kill()
{
    return signal_child(SIGKILL);
}

Result<std::optional<ExitStatus>> ChildProcess::try_wait()
{
    std::lock_guard const lock(m_state->mutex);
    if (m_state->status)
        return m_state->status;
    int raw = 0;
    pid_t reaped = -1;
    do
        reaped = ::waitpid(m_state->pid, &raw, WNOHANG);
    while (reaped < 0 && errno == EINTR);
    if (reaped < 0)
        return fail(process_error(fmt::format("waiting for process {} failed", m_state->pid), errno));
    if (reaped == 0)
        return std::nullopt;
    m_state->status = exit_status_from(raw);
    return m_state->status;
}

Result<ExitStatus> ChildProcess::wait()
{
    while (true) {
        if (auto const status = ORVANE_TRY(try_wait()))
            return *status;
        // Waits without reaping; try_wait reaps under the lock, so kill() never signals an id that is free.
        siginfo_t info {};
        if (::waitid(P_PID, static_cast<id_t>(m_state->pid), &info, WEXITED | WNOWAIT) < 0 && errno != EINTR
            && errno != ECHILD) // ECHILD: another thread of ours reaped it; try_wait has its status.
            return fail(process_error(fmt::format("waiting for process {} failed", m_state->pid), errno));
    }
}

Result<std::optional<ExitStatus>> ChildProcess::wait_for(std::chrono::milliseconds timeout)
{
    if (!ORVANE_TRY(wait_for_exit(timeout)))
        return std::nullopt;
    return try_wait();
}

Result<bool> ChildProcess::wait_for_exit(std::chrono::milliseconds timeout)
{
    using namespace std::chrono;
    auto const deadline = steady_clock::now() + timeout;
    while (true) {
        if (ORVANE_TRY(has_ended()))
            return true;
        auto const left = ceil<milliseconds>(deadline - steady_clock::now());
        if (left <= milliseconds::zero())
            return false;
        if (m_state->pidfd.valid()) {
            pollfd ended { m_state->pidfd.get(), POLLIN, 0 };
            (void)::poll(&ended, 1, static_cast<int>(std::min<milliseconds::rep>(left.count(), INT_MAX)));
        } else {
            // Kernels before 5.3 have no pidfd: look again every few milliseconds.
            std::this_thread::sleep_for(std::min(left, milliseconds(10)));
        }
    }
}

Result<bool> ChildProcess::has_ended()
{
    std::lock_guard const lock(m_state->mutex);
    if (m_state->status)
        return true;
    siginfo_t info {};
    int waited = -1;
    do
        waited = ::waitid(P_PID, static_cast<id_t>(m_state->pid), &info, WEXITED | WNOHANG | WNOWAIT);
    while (waited < 0 && errno == EINTR);
    if (waited < 0)
        return fail(process_error(fmt::format("waiting for process {} failed", m_state->pid), errno));
    return info.si_pid != 0;
}

} // namespace orvane::core
