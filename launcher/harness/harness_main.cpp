// orvane-web-harness: the launcher's real dispatcher and state on a temporary data folder, behind a loopback web
// server, so browser tests drive the real front end against the real command layer. Built for tests only.
//   orvane-web-harness [--data <folder>]
// Prints "url <address>" once it serves, and ends when its standard input closes.
#include "app/backend.hpp"
#include "app/setup.hpp"
#include "event_stream.hpp"
#include "harness_server.hpp"

#include <front_end.hpp>
#include <harness_page.hpp>

#include <orvane/core/uuid.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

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
};

void report(std::string const& text)
{
    std::fputs((text + "\n").c_str(), stderr);
}

// The folder given, or a new private one under the system's temporary folder (removed again at the end).
std::optional<std::filesystem::path> data_folder(int argc, char** argv, bool& owned)
{
    if (argc == 3 && std::string_view(argv[1]) == "--data") {
        owned = false;
        return std::filesystem::absolute(argv[2]);
    }
    std::error_code error;
    auto pattern = (std::filesystem::temp_directory_path(error) / "orvane-harness-XXXXXX").string();
    if (error || ::mkdtemp(pattern.data()) == nullptr)
        return std::nullopt;
    owned = true;
    return std::filesystem::path(pattern);
}

} // namespace

int main(int argc, char** argv)
{
    bool owned = false;
    auto folder = data_folder(argc, argv, owned);
    if (!folder) {
        report("usage: orvane-web-harness [--data <folder>] (no temporary folder could be made)");
        return EXIT_FAILURE;
    }
    int status = EXIT_SUCCESS;
    {
        EventStream events;
        LauncherBackend backend(events, CommandServices { std::make_shared<NotingFolderOpener>() });
        StateOptions options;
        options.layout.root = *folder / "OrvaneLauncher";
        // Never the user's own sealing key: the harness's accounts are as temporary as its data.
        options.token_key_file = *folder / "config/token-key";
        if (auto ready = setup_app(backend, std::move(options)); !ready) {
            report(setup_failure_text(ready.error()));
            status = EXIT_FAILURE;
        } else {
            auto token = core::random_uuid_v4();
            std::erase(token, '-');
            HarnessServer server(backend, events, embedded::front_end(), embedded::harness_page(), token);
            auto address = server.bind();
            if (!address) {
                report(address.error().message());
                status = EXIT_FAILURE;
            } else {
                std::cout << "url " << *address << std::endl;
                std::jthread until_input_ends([&server] {
                    std::string ignored;
                    while (std::getline(std::cin, ignored)) { }
                    server.stop();
                });
                server.serve();
            }
        }
    }
    if (owned) {
        std::error_code ignored;
        std::filesystem::remove_all(*folder, ignored);
    }
    return status;
}
