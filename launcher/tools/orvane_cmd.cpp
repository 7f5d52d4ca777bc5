// orvane-cmd: runs one launcher command against a data folder, for development and end-to-end tests.
//
//   orvane-cmd [--ca-file PEM] --data DIR COMMAND ['{json arguments}']
//
// DIR is the data folder itself (the folder that holds launcher.db), not the parent the launcher would find
// it in through LOCALAPPDATA: a developer points it at the folder to inspect, a test at a fresh temporary one.
// It is created when missing. The tool builds the launcher's real state on DIR, runs the command through the
// real dispatcher and prints to standard output the answer (its JSON, resolved or rejected) and then every
// event the command caused, one line each: `event: <name> <payload>`. It waits for every job the command
// started, so instance_launch returns once the game has ended and its `game:exited` is printed. Logs go to
// standard error and DIR/logs/launcher.log. Like the launcher, it reads the service overrides of the file
// ORVANE_ENDPOINTS names. --ca-file trusts the certificate authorities of PEM besides the system's, for a
// benchmark's or a test's loopback TLS server.
// Exit status: 0 when the command resolved, 1 when it was rejected or the state could
// not be built, 2 on a usage error (unknown command included).
#include "bridge/dispatcher.hpp"
#include "bridge/event_emitter.hpp"
#include "commands/command_bodies.hpp"
#include "state/app_state.hpp"
#include "state/endpoints_override.hpp"

#include <orvane/core/log.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/core/process.hpp>
#include <orvane/core/runtime.hpp>

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace orvane;
using namespace orvane::launcher;
namespace fs = std::filesystem;

constexpr int exit_resolved = 0;
constexpr int exit_rejected = 1;
constexpr int exit_usage = 2;

constexpr std::string_view usage = "usage: orvane-cmd [--ca-file PEM] --data DIR COMMAND ['{json arguments}']\n";

struct Request {
    fs::path data_dir;
    std::string command;
    std::string arguments = "{}";
    fs::path ca_file;
};

std::optional<Request> parse_request(std::vector<std::string_view> words)
{
    fs::path ca_file;
    if (words.size() >= 2 && words[0] == "--ca-file" && !words[1].empty()) {
        ca_file = words[1];
        words.erase(words.begin(), words.begin() + 2);
    }
    if ((words.size() != 3 && words.size() != 4) || words[0] != "--data" || words[1].empty())
        return std::nullopt;
    Request request { fs::path(words[1]), std::string(words[2]), "{}", std::move(ca_file) };
    if (words.size() == 4)
        request.arguments = words[3];
    return request;
}

struct Answer {
    bool resolved = false;
    std::string json;
};

class PromisedResponder final : public Responder {
public:
    explicit PromisedResponder(std::promise<Answer>& promise) : m_promise(promise) { }
    void resolve(std::string json) override { m_promise.set_value({ true, std::move(json) }); }
    void reject(std::string json) override { m_promise.set_value({ false, std::move(json) }); }

private:
    std::promise<Answer>& m_promise;
};

// Keeps the events in emitting order until the run is over, so they print after the answer.
class CollectingSink final : public EventSink {
public:
    void emit(std::string_view event, std::string payload) override { add(fmt::format("{} {}", event, payload)); }
    void send(ProgressChannel channel, std::string message) override
    {
        add(fmt::format("channel:{} {}", channel.id, message));
    }

    [[nodiscard]] std::vector<std::string> lines()
    {
        std::lock_guard const lock(m_mutex);
        return m_lines;
    }

private:
    void add(std::string line)
    {
        std::lock_guard const lock(m_mutex);
        m_lines.push_back(std::move(line));
    }

    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

enum class Outcome { Resolved, Rejected, UnknownCommand, NoState };

// The answer, or why there is none. Returns once every task has ended and every event has been delivered.
Outcome run(Request request, Answer& answer, CollectingSink& sink)
{
    core::DataLayout layout { fs::absolute(request.data_dir).lexically_normal() };
    if (auto made = core::ensure_data_dirs(layout); !made) {
        fmt::print(stderr, "orvane-cmd: {}\n", made.error().message());
        return Outcome::NoState;
    }
    if (auto logging = core::init_logging(layout.logs_dir()); !logging)
        fmt::print(stderr, "orvane-cmd: the log file is off, lines go to the console only: {}\n",
                   logging.error().message());

    EventEmitter events(sink);
    core::TaskRuntime runtime; // Declared after the emitter: it waits for its tasks, which may emit, first.
    StateOptions options;
    options.layout = std::move(layout);
    auto endpoints = endpoints_from_environment();
    if (!endpoints) {
        fmt::print(stderr, "orvane-cmd: {}\n", endpoints.error().message());
        return Outcome::NoState;
    }
    options.endpoints = std::move(*endpoints);
    options.runtime = &runtime;
    options.http.extra_ca_file = std::move(request.ca_file);
    auto state = new_app_state(std::move(options));
    if (!state) {
        fmt::print(stderr, "orvane-cmd: the launcher state could not be built: {}\n", state.error().message());
        return Outcome::NoState;
    }
    CommandDispatcher dispatcher(runtime, events);
    register_command_bodies(dispatcher, *state, CommandServices {});

    std::promise<Answer> promise;
    auto future = promise.get_future();
    Invoke invoke { std::move(request.command), std::move(request.arguments),
                    std::make_unique<PromisedResponder>(promise) };
    if (!dispatcher.dispatch_command(std::move(invoke)))
        return Outcome::UnknownCommand;
    answer = future.get();
    // A command may leave jobs behind (a launched game's output pumps and exit watcher): tearing the runtime
    // down now would drop the ones not yet started, and `game:exited` with them.
    runtime.wait_until_idle();
    return answer.resolved ? Outcome::Resolved : Outcome::Rejected;
}

} // namespace

int main(int argc, char** argv)
{
    core::ignore_sigpipe();
    std::vector<std::string_view> const words(argv + 1, argv + argc);
    auto request = parse_request(words);
    if (!request) {
        fmt::print(stderr, "{}", usage);
        return exit_usage;
    }
    auto const command = request->command;
    Answer answer;
    CollectingSink sink;
    switch (run(std::move(*request), answer, sink)) {
    case Outcome::UnknownCommand:
        fmt::print(stderr, "orvane-cmd: unknown command {}\n{}", command, usage);
        return exit_usage;
    case Outcome::NoState:
        return exit_rejected;
    case Outcome::Resolved:
    case Outcome::Rejected:
        break;
    }
    fmt::print("{}\n", answer.json);
    for (auto const& line : sink.lines())
        fmt::print("event: {}\n", line);
    std::fflush(stdout);
    return answer.resolved ? exit_resolved : exit_rejected;
}
