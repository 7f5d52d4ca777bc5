// orvane-web-harness: the launcher's real dispatcher and state on a temporary data folder, behind a loopback web
// server, so browser tests drive the real front end against the real command layer. Built for tests only.
//   orvane-web-harness [--data <folder>] [--fail-command <name>]... [--fetch-idle-limit-ms <n>]
//                      [--connect-to <HOST:PORT:HOST:PORT>]... [--ca-file <pem>]
//                      [--update-public-key <base64>] [--launcher-version <version>] [--java <java program>]
//                      [--hold-backup-moves <file>]
// --fail-command makes every invoke of that command fail, to show the page's failure paths; --fetch-idle-limit-ms
// sets how long a metadata fetch waits for a silent server (and its retry budget), so a stalled network fails
// within a test's time, or holds for as long as a test needs it to.
// --connect-to and --ca-file send requests for real service addresses to a loopback TLS fake that the given CA
// vouches for, so the launcher's address checks run unchanged. --update-public-key is the key launcher updates
// from the release feed must be signed with (the program has none), --launcher-version the version it runs as.
// --java makes that program the only Java the launcher finds, whatever else the machine has.
// --hold-backup-moves holds every delete's move into the backups right after the thing is taken off its list (where
// a move across disks spends its seconds removing the source) until that file exists, at most a minute, so a test
// sees the page while a delete is under way.
// Every service the test does not name (through ORVANE_ENDPOINTS or --connect-to), and the model server at
// whatever address the settings hold at the start, go to a loopback port the harness holds closed: a test reaches
// only what it started. One that needs a model server saves its fake's address in the settings.
// Prints "url <address>" once it serves, and ends when its standard input closes or once a launcher update has
// started its installer, as the program would.
#include "app/backend.hpp"
#include "app/setup.hpp"
#include "event_stream.hpp"
#include "harness_server.hpp"
#include "loopback_port.hpp"
#include "offline_endpoints.hpp"

#include <front_end.hpp>

#include <orvane/core/hardware.hpp>
#include <orvane/core/java_detect.hpp>
#include <orvane/core/tree_removal.hpp>
#include <orvane/core/uuid.hpp>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace orvane;
using namespace orvane::launcher;

// The harness runs on no desktop: a folder "opened" is only noted on standard error.
class NotingFolderOpener final : public FolderOpener {
public:
    Status open_folder(std::filesystem::path const& folder) override
    {
        std::fputs(("opened folder " + folder.string() + "\n").c_str(), stderr);
        return {};
    }
    Status open_file(std::filesystem::path const& file) override
    {
        std::fputs(("opened file " + file.string() + "\n").c_str(), stderr);
        return {};
    }
};

// The hardware of this machine, and only the one Java a test names.
class PinnedJavaDetector final : public SystemDetector {
public:
    explicit PinnedJavaDetector(std::filesystem::path java) : m_java(std::move(java)) { }
    core::HardwareInfo detect_hardware() override { return core::detect_hardware(); }
    std::vector<core::JavaRuntime> detect_java(std::vector<std::filesystem::path>) override
    {
        auto probed = core::probe_java(m_java, "harness");
        return probed ? std::vector { std::move(*probed) } : std::vector<core::JavaRuntime> {};
    }

private:
    std::filesystem::path m_java;
};

void report(std::string const& text)
{
    std::fputs((text + "\n").c_str(), stderr);
}

struct HarnessOptions {
    std::optional<std::filesystem::path> data;
    std::set<std::string> failing_commands;
    std::optional<std::chrono::milliseconds> fetch_idle_limit;
    std::vector<std::string> connect_to;
    std::filesystem::path ca_file;
    std::string update_public_key;
    std::optional<std::string> launcher_version;
    std::filesystem::path java;
    std::filesystem::path hold_backup_moves;
};

// Nullopt on an unknown option, one without its value or a data folder that cannot be made absolute.
std::optional<HarnessOptions> read_options(int argc, char** argv)
{
    HarnessOptions options;
    for (int index = 1; index < argc; index += 2) {
        std::string_view const option = argv[index];
        if (index + 1 >= argc)
            return std::nullopt;
        if (option == "--data") {
            std::error_code error;
            options.data = std::filesystem::absolute(argv[index + 1], error);
            if (error)
                return std::nullopt;
        } else if (option == "--fail-command") {
            options.failing_commands.emplace(argv[index + 1]);
        } else if (option == "--fetch-idle-limit-ms") {
            auto const text = std::string_view(argv[index + 1]);
            int milliseconds = 0;
            auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
            if (error != std::errc() || end != text.data() + text.size() || milliseconds <= 0)
                return std::nullopt;
            options.fetch_idle_limit = std::chrono::milliseconds(milliseconds);
        } else if (option == "--connect-to") {
            options.connect_to.emplace_back(argv[index + 1]);
        } else if (option == "--ca-file") {
            options.ca_file = argv[index + 1];
        } else if (option == "--update-public-key") {
            options.update_public_key = argv[index + 1];
        } else if (option == "--launcher-version") {
            options.launcher_version = argv[index + 1];
        } else if (option == "--java") {
            options.java = argv[index + 1];
        } else if (option == "--hold-backup-moves") {
            options.hold_backup_moves = argv[index + 1];
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// Returns once `release` exists, or after a minute: a test that never releases still ends.
void wait_for_release(std::filesystem::path const& release)
{
    constexpr auto limit = std::chrono::minutes(1);
    constexpr auto poll = std::chrono::milliseconds(10);
    auto const until = std::chrono::steady_clock::now() + limit;
    std::error_code error;
    while (!std::filesystem::exists(release, error) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(poll);
}

// A new private folder under the system's temporary folder.
std::optional<std::filesystem::path> make_temporary_folder()
{
    std::error_code error;
    auto pattern = (std::filesystem::temp_directory_path(error) / "orvane-harness-XXXXXX").string();
    if (error || ::mkdtemp(pattern.data()) == nullptr)
        return std::nullopt;
    return std::filesystem::path(pattern);
}

// Waits until standard input ends, or until woken through `wake`. True when the input ended.
bool wait_for_input_end(int wake)
{
    std::array<pollfd, 2> watched { { { STDIN_FILENO, POLLIN, 0 }, { wake, POLLIN, 0 } } };
    std::array<char, 512> ignored {};
    for (;;) {
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return true;
        }
        if (watched[1].revents != 0)
            return false;
        if (watched[0].revents != 0 && ::read(STDIN_FILENO, ignored.data(), ignored.size()) <= 0)
            return true;
    }
}

// Stops `server` once it listens. httplib's stop acts only on a server already listening, so a stop asked for
// between "url" and serve() (an input closed at once, a loaded machine) was lost and the harness served for ever.
// Returns when serve() has returned, which `wake` tells.
void stop_once_listening(HarnessServer& server, int wake)
{
    pollfd watched { wake, POLLIN, 0 };
    while (!server.listening()) {
        if (::poll(&watched, 1, 10) > 0)
            return;
    }
    server.stop();
}

} // namespace

int main(int argc, char** argv)
{
    auto options = read_options(argc, argv);
    if (!options) {
        report("usage: orvane-web-harness [--data <folder>] [--fail-command <name>]... [--fetch-idle-limit-ms <n>] "
               "[--connect-to <rule>]... [--ca-file <pem>] [--update-public-key <base64>] "
               "[--launcher-version <version>] [--java <java program>] [--hold-backup-moves <file>]");
        return EXIT_FAILURE;
    }
    auto const closed = orvane::testing::LoopbackPort::hold(orvane::testing::Connections::Refused);
    if (!closed) {
        report(closed.error().message());
        return EXIT_FAILURE;
    }
    // A folder of our own is removed again at the end; a given one is the caller's.
    bool const owned = !options->data;
    auto folder = owned ? make_temporary_folder() : options->data;
    if (!folder) {
        report("no temporary folder could be made");
        return EXIT_FAILURE;
    }
    int status = EXIT_SUCCESS;
    {
        EventStream events;
        auto dialogs = std::make_shared<DialogAnswers>();
        // Set while serving: an installed update ends the harness as it would end the program.
        auto serving = std::make_shared<std::atomic<HarnessServer*>>(nullptr);
        CommandServices services { .folder_opener = std::make_shared<NotingFolderOpener>(),
                                   .file_picker = std::make_shared<QueuedFilePicker>(dialogs),
                                   .update_handover = { std::make_shared<QueuedConfirmer>(dialogs), [serving] {
                                                           if (auto* server = serving->load())
                                                               server->stop();
                                                       } } };
        services.updater.public_key = options->update_public_key;
        if (options->launcher_version)
            services.running_version = *options->launcher_version;
        LauncherBackend backend(events, std::move(services));
        StateOptions state_options;
        state_options.layout.root = *folder / "OrvaneLauncher";
        // Never the user's own sealing key: the harness's accounts are as temporary as its data.
        state_options.token_key_file = *folder / "config/token-key";
        if (options->fetch_idle_limit) {
            state_options.http.timings.fetch_idle_limit = *options->fetch_idle_limit;
            state_options.http.timings.fetch_retry_budget = *options->fetch_idle_limit; // As the launcher has them.
        }
        state_options.http.connect_to = options->connect_to;
        state_options.endpoints = endpoints_off_the_network(options->connect_to, closed->root());
        state_options.http.extra_ca_file = options->ca_file;
        if (!options->java.empty())
            state_options.detector = std::make_shared<PinnedJavaDetector>(options->java);
        if (auto ready = setup_app(backend, std::move(state_options)); !ready) {
            report(setup_failure_text(ready.error()));
            status = EXIT_FAILURE;
        } else {
            backend.state()->settings.with([&](core::Settings& settings) { settings.ai_endpoint = closed->root(); });
            if (!options->hold_backup_moves.empty()) {
                backend.state()->backup_move_seams.committed
                    = [release = options->hold_backup_moves] { wait_for_release(release); };
            }
            auto token = core::random_uuid_v4();
            std::erase(token, '-');
            HarnessServer server(backend, events, embedded::front_end(), token, dialogs,
                                std::move(options->failing_commands));
            auto address = server.bind();
            std::array<int, 2> wake { -1, -1 };
            if (!address || ::pipe2(wake.data(), O_CLOEXEC) != 0) {
                report(address ? "no pipe could be made" : address.error().message());
                status = EXIT_FAILURE;
            } else {
                serving->store(&server);
                std::cout << "url " << *address << std::endl;
                std::jthread until_input_ends([&server, wake_end = wake[0]] {
                    if (wait_for_input_end(wake_end))
                        stop_once_listening(server, wake_end);
                });
                server.serve();
                serving->store(nullptr);
                (void)::write(wake[1], "x", 1);
                until_input_ends.join();
                ::close(wake[0]);
                ::close(wake[1]);
            }
        }
    }
    if (owned)
        (void)core::remove_tree(*folder);
    return status;
}
