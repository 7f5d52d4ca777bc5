/*
 * Builds the setup's window and runs it to an exit code. `run_setup_window` makes a scratch
 * folder, creates the application from `setup_shell_config`, and routes page calls to
 * `SetupCommands`, which ends the setup or opens a folder chooser through `ShellHost`. The order
 * of its locals matters: they are destroyed in reverse, so the commands join their background work
 * while the host and application still exist, and the scratch folder goes last.
 */
#include "window/setup_window.hpp"

#include "window/setup_commands.hpp"

#include <setup_page.hpp>

#include <orvane/core/tree_removal.hpp>
#include <orvane/shell/application.hpp>

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

namespace orvane::setup {

namespace fs = std::filesystem;

namespace {

class ShellHost final : public SetupHost {
public:
    explicit ShellHost(shell::Application& app) : m_app(app) { }

    void end_setup() override { m_app.quit(); }

    void choose_folder(std::string const& title, fs::path const& start, FolderChosen done) override
    {
        shell::FileDialog dialog;
        dialog.kind = shell::FileDialogKind::OpenFolder;
        dialog.title = title;
        dialog.start_dir = start;
        // The dialog hands back a list; its first entry is the choice, and an empty list becomes
        // an empty optional, which the command answers with "null".
        m_app.dialogs().show_file_dialog(std::move(dialog), [done = std::move(done)](std::vector<fs::path> paths) {
            done(paths.empty() ? std::nullopt : std::optional(paths.front()));
        });
    }

private:
    shell::Application& m_app;
};

// The page keeps nothing, but the webview needs a folder for its storage: a private one, gone afterwards.
class ScratchFolder {
public:
    ScratchFolder()
    {
        // If the temporary directory cannot be found, the pattern would be a relative path, so
        // `error` is tested before `mkdtemp` can create anything.
        std::error_code error;
        std::string pattern = (fs::temp_directory_path(error) / "orvane-setup-XXXXXX").string();
        // `mkdtemp` writes the chosen name over the X's in `pattern`, so the string is the real
        // path only after it succeeds. On failure `m_path` stays empty, which `run_setup_window`
        // checks.
        if (!error && ::mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    // A copy would remove the same folder a second time, or while the other still uses it.
    ScratchFolder(ScratchFolder const&) = delete;
    ScratchFolder& operator=(ScratchFolder const&) = delete;
    ~ScratchFolder()
    {
        if (!m_path.empty())
            (void)core::remove_tree(m_path);
    }

    [[nodiscard]] fs::path const& path() const { return m_path; }

private:
    fs::path m_path;
};

int fail_to_start(std::string const& reason)
{
    std::fputs(fmt::format("Orvane Launcher Setup failed to start: {}\n", reason).c_str(), stderr);
    return EXIT_FAILURE;
}

} // namespace

shell::ShellConfig setup_shell_config(fs::path const& website_data_dir)
{
    shell::ShellConfig config;
    config.product_name = "Orvane Launcher Setup";
    config.application_id = "com.orvanelauncher.setup";
    config.window = shell::WindowConfig{ .label = "main",
                                         .title = "Orvane Launcher Setup",
                                         .width = 640,
                                         .height = 580,
                                         .min_width = 600,
                                         .min_height = 540,
                                         .resizable = false,
                                         .decorated = true,
                                         .theme = shell::Theme::Dark,
                                         .background = { 0x10, 0x1A, 0x1E, 255 } };
    config.page = "index.html";
    config.content_policy = std::string(setup_content_policy);
    config.unknown_paths_serve_page = true;
    config.assets = embedded::setup_page();
    config.website_data_dir = website_data_dir;
    return config;
}

int run_setup_window(std::vector<std::string> const& command_line, Payload const& payload)
{
    ScratchFolder const scratch;
    if (scratch.path().empty())
        return fail_to_start("no temporary folder for the page");
    auto created = shell::Application::create(setup_shell_config(scratch.path()));
    if (!created)
        return fail_to_start(created.error().message());
    auto& app = *created;
    ShellHost host(app);
    SetupCommands commands(host, payload, command_line);
    // Set before `run`, so the page's first call already finds a handler.
    app.set_invoke_handler([&commands](shell::Invocation invocation) { commands.handle(std::move(invocation)); });
    // Drops the program path: {"setup", "--uninstall"} becomes {"--uninstall"}. An empty command
    // line adds 0, so the start never passes the end.
    std::vector<std::string> const arguments(command_line.begin() + (command_line.empty() ? 0 : 1), command_line.end());
    auto ran = app.run(arguments);
    if (!ran)
        return fail_to_start(ran.error().message());
    return *ran;
}

} // namespace orvane::setup
