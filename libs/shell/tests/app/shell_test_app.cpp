// A tiny program on the shell for the window tests. It serves a test page that runs one scenario and reports each
// check back through the bridge; every report, dialog and handover is printed as one line on stdout.
//   orvane_shell_test_app --data <folder> --runtime <folder> --mode <page|storage-write|storage-read|idle|stay>
//                         [--slow-exit <file>] [--slow-end <file>] [args]
// In "stay" mode closing the window only hides it; a later start with "--end-if-hidden" ends it then. With
// "--slow-exit" the exit callback says "leaving" and goes on only once <file> exists; with "--slow-end" the program
// says "ended" once run() has returned and ends only once <file> exists.
#include "scripted_dialogs.hpp"

#include <orvane/core/json.hpp>
#include <orvane/shell/application.hpp>

#include <test_page.hpp>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace orvane;
using namespace orvane::shell;

void say(std::string const& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string text_member(json::Value const& value, std::string_view key)
{
    auto const* member = value.find(key);
    if (member == nullptr)
        return {};
    return member->is_string() ? member->as_string() : json::write(*member);
}

void handle(Application& app, std::string const& mode, Invocation invocation)
{
    auto args = json::parse(invocation.args_json);
    auto const& command = invocation.command;
    if (command == "mode") {
        std::string quoted;
        json::append_quoted(quoted, mode);
        std::move(invocation.reply).resolve(quoted);
    } else if (command == "echo") {
        std::move(invocation.reply).resolve(invocation.args_json);
    } else if (command == "fail") {
        std::move(invocation.reply).reject(R"({"code":"test_failure","message":"asked to fail","detail":"x"})");
    } else if (command == "drop") {
        // Dropped on another thread without an answer.
        std::thread([reply = std::move(invocation.reply)] { }).detach();
    } else if (command == "later") {
        std::thread([reply = std::move(invocation.reply), progress = invocation.progress]() mutable {
            for (int step = 1; step <= 5; ++step)
                progress.send(std::to_string(step));
            std::move(reply).resolve(R"("done")");
        }).detach();
    } else if (command == "burst") {
        // Four threads at once; the page checks that each thread's events arrive in its own order.
        auto emitter = app.emitter();
        for (int thread = 0; thread < 4; ++thread)
            std::thread([emitter, thread] {
                for (int index = 0; index < 250; ++index)
                    emitter.emit("burst", fmt::format(R"({{"thread":{},"index":{}}})", thread, index));
            }).detach();
        std::move(invocation.reply).resolve("null");
    } else if (command == "report" && args) {
        say(fmt::format("result {} {} {}", text_member(*args, "name"), text_member(*args, "ok"),
                        text_member(*args, "detail")));
        std::move(invocation.reply).resolve("null");
    } else {
        std::move(invocation.reply).reject(R"({"code":"unknown_command","message":"unknown command","detail":null})");
    }
}

// Waits until `release` exists. Bounded, so a test that never releases it still sees the program end.
void wait_for_release(std::filesystem::path const& release)
{
    for (int look = 0; look < 6'000 && !std::filesystem::exists(release); ++look)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string data_dir;
    std::string runtime_dir;
    std::string mode = "idle";
    std::filesystem::path exit_release;
    std::filesystem::path end_release;
    std::vector<std::string> rest;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        auto const& argument = arguments[index];
        bool has_value = index + 1 < arguments.size();
        if (argument == "--data" && has_value)
            data_dir = arguments[++index];
        else if (argument == "--runtime" && has_value)
            runtime_dir = arguments[++index];
        else if (argument == "--mode" && has_value)
            mode = arguments[++index];
        else if (argument == "--slow-exit" && has_value)
            exit_release = arguments[++index];
        else if (argument == "--slow-end" && has_value)
            end_release = arguments[++index];
        else
            rest.push_back(argument);
    }

    ShellConfig config;
    config.product_name = "Orvane Shell Test";
    config.application_id = "com.orvanelauncher.shelltest";
    config.window.title = "Orvane Shell Test";
    config.content_policy = "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
                            "script-src 'self'; connect-src 'self'";
    config.assets = embedded::test_page();
    config.website_data_dir = data_dir;
    config.runtime_dir = runtime_dir;

    auto created = Application::create(std::move(config));
    if (!created) {
        say("error " + created.error().message());
        return 1;
    }
    auto& app = *created;
    // The alert, OK for the first confirm, Cancel for the second, the second button of the message box.
    auto dialogs = std::make_unique<ScriptedDialogs>(std::deque<std::optional<std::size_t>> { 0, 0, 1, 1 });
    dialogs->set_observer([](MessageBox const& box) {
        std::string buttons;
        for (auto const& button : box.buttons)
            buttons += (buttons.empty() ? "" : "|") + button;
        auto direction = box.direction == TextDirection::RightToLeft ? "rtl" : "ltr";
        say(fmt::format("dialog {} / {} / {} / {}", box.title, box.message, buttons, direction));
    });
    app.set_dialog_provider(std::move(dialogs));
    app.set_invoke_handler([&app, mode](Invocation invocation) { handle(app, mode, std::move(invocation)); });
    app.set_setup_hook([](Application&) { say("ready"); });
    app.set_exit_callback([&exit_release] {
        if (!exit_release.empty()) {
            say("leaving");
            wait_for_release(exit_release);
        }
        say("exit");
    });
    if (mode == "stay")
        app.set_stay_check([] {
            say("stay asked");
            return true;
        });
    app.set_second_instance_handler([](Application& running, Handover handover) {
        std::string line = "handover";
        for (auto const& argument : handover.arguments)
            line += " " + argument;
        say(line);
        if (!handover.arguments.empty() && handover.arguments.back() == "--end-if-hidden") {
            running.end_if_hidden();
            return;
        }
        auto restored = running.restore_main_window();
        say(restored ? "restored" : "not restored: " + restored.error().message());
        if (!handover.arguments.empty() && handover.arguments.back() == "--quit")
            running.quit();
    });

    auto ran = app.run(std::move(rest));
    if (!ran) {
        say("error " + ran.error().message());
        return 1;
    }
    if (!end_release.empty()) {
        say("ended");
        wait_for_release(end_release);
    }
    return *ran;
}
