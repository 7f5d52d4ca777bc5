/*
 * Answers the setup page's calls: `handle` picks a branch by command name and hands the reply on
 * to whatever will resolve or reject it. The codecs read the page's JSON arguments into records
 * and write the engine's reports back as JSON. Install and uninstall carry their reply onto a
 * background thread, the folder chooser answers from the host's callback, and the rest answer
 * before `handle` returns. The background threads sit in one mutex-guarded list that the
 * destructor empties by joining them, so `this` stays valid for as long as their work runs.
 */
#include "window/setup_commands.hpp"

#include "engine/install_engine.hpp"
#include "engine/manifest.hpp"
#include "engine/setup_files.hpp"
#include "engine/setup_paths.hpp"
#include "engine/uninstall_engine.hpp"

#include <orvane/core/ascii_case.hpp>
#include <orvane/core/json_codec.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <exception>

namespace orvane::setup {

// The outer object of an install call: the page sends {"options":{"dir":"/opt/x"}}, so the options
// sit one level down.
struct InstallArguments {
    InstallOptions options;
};

struct PickFolderArguments {
    std::string current;
};

} // namespace orvane::setup

namespace orvane::json {

// These codecs stand before the functions that convert JSON because a template must be specialised
// before the first use that would instantiate it.
template <>
struct Codec<setup::InstallOptions> : RecordCodec<setup::InstallOptions> {
    static constexpr std::string_view name = "InstallOptions";
    // The quoted names are what the page sends, so renaming one changes the page's side too; only
    // `dir` is declared required.
    static constexpr auto fields = std::tuple{
        required("dir", &setup::InstallOptions::dir),
        defaulted("desktopShortcut", &setup::InstallOptions::desktopShortcut),
        defaulted("startMenuShortcut", &setup::InstallOptions::startMenuShortcut),
        defaulted("launchAfter", &setup::InstallOptions::launchAfter),
    };
};

template <>
struct Codec<setup::InstallArguments> : RecordCodec<setup::InstallArguments> {
    static constexpr std::string_view name = "InstallArguments";
    static constexpr auto fields = std::tuple{ required("options", &setup::InstallArguments::options) };
};

template <>
struct Codec<setup::PickFolderArguments> : RecordCodec<setup::PickFolderArguments> {
    static constexpr std::string_view name = "PickFolderArguments";
    static constexpr auto fields = std::tuple{ required("current", &setup::PickFolderArguments::current) };
};

template <>
struct Codec<setup::InstallReport> : RecordCodec<setup::InstallReport> {
    static constexpr std::string_view name = "InstallReport";
    static constexpr auto fields = std::tuple{
        required("dir", &setup::InstallReport::dir),
        required("version", &setup::InstallReport::version),
        required("launched", &setup::InstallReport::launched),
        required("warnings", &setup::InstallReport::warnings),
    };
};

template <>
struct Codec<setup::UninstallReport> : RecordCodec<setup::UninstallReport> {
    static constexpr std::string_view name = "UninstallReport";
    static constexpr auto fields = std::tuple{
        required("dir", &setup::UninstallReport::dir),
        required("warnings", &setup::UninstallReport::warnings),
    };
};

} // namespace orvane::json

namespace orvane::setup {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view folder_dialog_title = "Choose where to install Orvane Launcher";

// Uses up the reply, so the caller must not answer again. Going through `to_json` keeps a message
// with quotes or line breaks valid JSON.
void fail(shell::Reply reply, std::string_view message)
{
    std::move(reply).reject(json::to_json(std::string(message)));
}

// On bad arguments the call has already been rejected when this returns empty, so the caller just
// returns. On success the reply is left in `invocation` for the caller to move out. `key` only
// names the argument in the message, as in "invalid args `options` for command `install`: ...".
template <class Arguments>
std::optional<Arguments> read_arguments(shell::Invocation& invocation, std::string_view key)
{
    auto parsed = json::from_json<Arguments>(invocation.args_json);
    if (parsed)
        return std::move(*parsed);
    fail(std::move(invocation.reply),
         fmt::format("invalid args `{}` for command `{}`: {}", key, invocation.command, parsed.error().message()));
    return std::nullopt;
}

// An exception pointer can only be read by throwing it again. It must not be null, which holds for
// callers passing `std::current_exception()` from inside a catch block. The second handler covers
// thrown values not derived from `std::exception`.
std::string what_went_wrong(std::exception_ptr const& error)
{
    try {
        std::rethrow_exception(error);
    } catch (std::exception const& exception) {
        return exception.what();
    } catch (...) {
        return "an unknown error";
    }
}

} // namespace

std::string_view setup_mode(std::vector<std::string> const& command_line, std::optional<fs::path> const& program)
{
    if (std::find(command_line.begin(), command_line.end(), "--uninstall") != command_line.end())
        return "uninstall";
    // `stem()` drops the extension, so "Uninstall.exe" is compared as "Uninstall". An unknown
    // program path skips this test and leaves the mode at "install".
    if (program && core::equals_ignoring_ascii_case(program->stem().string(), uninstaller_file_name))
        return "uninstall";
    return "install";
}

std::string setup_info_json(std::string_view mode)
{
    // Read once, so `defaultDir` and `installed` agree within one answer: with an installation
    // present both give its folder, without one `installed` is null.
    auto const installed = read_install_location();
    json::Writer writer;
    writer.begin_object();
    writer.key("version");
    writer.string(setup_version());
    writer.key("defaultDir");
    writer.string(installed ? installed->folder.string() : default_install_dir().string());
    writer.key("installed");
    if (installed) {
        writer.begin_object();
        writer.key("dir");
        writer.string(installed->folder.string());
        writer.key("version");
        writer.string(installed->version);
        writer.end_object();
    } else {
        writer.null();
    }
    writer.key("userDataDir");
    writer.string(user_data_dir().string());
    writer.key("mode");
    writer.string(mode);
    writer.key("payloadReady");
    writer.boolean(true);
    writer.end_object();
    return writer.take();
}

SetupCommands::SetupCommands(SetupHost& host, Payload const& payload, std::vector<std::string> command_line)
    : m_host(host), m_payload(payload), m_command_line(std::move(command_line))
{
}

// Clearing the list destroys each `jthread`, which joins it. Holding the mutex meanwhile cannot
// deadlock because the work never takes it.
SetupCommands::~SetupCommands()
{
    std::lock_guard const lock(m_tasks_mutex);
    m_tasks.clear();
}

// `work` must catch its own exceptions, since one leaving the thread would terminate the process.
// It must not start another task either: the destructor joins while holding the mutex that would
// need.
template <class Work>
void SetupCommands::run_in_background(Work work)
{
    std::lock_guard const lock(m_tasks_mutex);
    // A finished task's thread has nothing left to run, so joining it here is immediate: threads of earlier
    // installs do not pile up while the window stays open.
    m_tasks.remove_if([](Task const& task) { return task.finished.load(); });
    // The task enters the list before its thread starts, so the captured flag is already at its
    // final address.
    auto& task = m_tasks.emplace_back();
    task.thread = std::jthread([&finished = task.finished, work = std::move(work)]() mutable {
        work();
        finished.store(true);
    });
}

void SetupCommands::handle(shell::Invocation invocation)
{
    std::string const& command = invocation.command;
    if (command == "setup_info") {
        auto const program = running_program_path();
        std::string_view const mode = setup_mode(m_command_line, program ? std::optional(*program) : std::nullopt);
        std::move(invocation.reply).resolve(setup_info_json(mode));
    } else if (command == "pick_folder") {
        pick_folder(std::move(invocation));
    } else if (command == "install") {
        install(std::move(invocation));
    } else if (command == "uninstall") {
        uninstall(std::move(invocation));
    } else if (command == "close_setup") {
        // The answer goes out before the setup ends, as `end_setup` expects; "null" is the JSON
        // for a result without a value.
        std::move(invocation.reply).resolve("null");
        m_host.end_setup();
    } else if (command == "launch_launcher") {
        launch_launcher(std::move(invocation));
    } else {
        fail(std::move(invocation.reply), fmt::format("Command {} not found", command));
    }
}

void SetupCommands::pick_folder(shell::Invocation invocation)
{
    auto arguments = read_arguments<PickFolderArguments>(invocation, "current");
    if (!arguments)
        return;
    // The `error_code` overload returns false instead of throwing for a missing or unreadable
    // folder, and the chooser then gets an empty start path.
    std::error_code error;
    fs::path const start = fs::is_directory(arguments->current, error) ? fs::path(arguments->current) : fs::path();
    // A `std::function` must be copyable, so its copies share one reply through this pointer
    // instead of each owning one.
    auto reply = std::make_shared<shell::Reply>(std::move(invocation.reply));
    m_host.choose_folder(std::string(folder_dialog_title), start, [reply](std::optional<fs::path> folder) {
        std::move(*reply).resolve(folder ? json::to_json(display_path(*folder)) : "null");
    });
}

void SetupCommands::install(shell::Invocation invocation)
{
    auto arguments = read_arguments<InstallArguments>(invocation, "options");
    if (!arguments)
        return;
    // The options and reply move into the thread because `invocation` is gone once this method
    // returns. Invalid arguments were already answered above, without starting a thread.
    run_in_background([this, options = std::move(arguments->options), reply = std::move(invocation.reply)]() mutable {
        try {
            auto report = install_to(options, m_payload);
            if (report)
                std::move(reply).resolve(json::to_json(*report));
            else
                fail(std::move(reply), report.error());
        } catch (...) {
            fail(std::move(reply),
                 fmt::format("The installer stopped unexpectedly: {}", what_went_wrong(std::current_exception())));
        }
    });
}

void SetupCommands::uninstall(shell::Invocation invocation)
{
    run_in_background([this, reply = std::move(invocation.reply)]() mutable {
        try {
            auto report = uninstall_from(m_payload);
            if (report)
                std::move(reply).resolve(json::to_json(*report));
            else
                fail(std::move(reply), report.error());
        } catch (...) {
            fail(std::move(reply),
                 fmt::format("The uninstaller stopped unexpectedly: {}", what_went_wrong(std::current_exception())));
        }
    });
}

// Only a successful start ends the setup; both failures reject the call and leave the window open
// for the page to show the message.
void SetupCommands::launch_launcher(shell::Invocation invocation)
{
    auto const folder = find_installation();
    if (!folder) {
        fail(std::move(invocation.reply), "Orvane Launcher is not installed in this account.");
        return;
    }
    if (auto started = start_launcher(*folder); !started) {
        fail(std::move(invocation.reply), started.error());
        return;
    }
    std::move(invocation.reply).resolve("null");
    m_host.end_setup();
}

} // namespace orvane::setup
