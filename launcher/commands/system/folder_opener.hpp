// Showing a folder of the data folder in the user's file browser. The launcher's commands hand over folders
// only; which program opens them is the desktop's choice, reached through xdg-open.
#pragma once

#include <orvane/core/process.hpp>
#include <orvane/core/result.hpp>

#include <chrono>
#include <filesystem>
#include <string_view>

namespace orvane::launcher {

class FolderOpener {
public:
    virtual ~FolderOpener() = default;
    // `folder` is an absolute path the caller has checked. Blocks while the opener starts the file browser; any
    // thread but the main one. The error's display text is what the user is shown.
    [[nodiscard]] virtual Status open_folder(std::filesystem::path const& folder) = 0;
    // Hands `file`, a regular file the caller has checked, to the program the desktop associates with it. As
    // open_folder otherwise.
    [[nodiscard]] virtual Status open_file(std::filesystem::path const& file) = 0;
};

struct XdgOpenerOptions {
    std::filesystem::path program = "xdg-open"; // Found in PATH.
    // Some desktops keep xdg-open running as long as the file browser window is open: past this the folder
    // counts as opened and the opener is waited for in the background.
    std::chrono::milliseconds wait { 10'000 };
};

// Runs `<program> <folder>` from an argument list, never through a shell, with no standard input or output.
// Other with the opener's complaint when it exits unsuccessfully; the errors of spawn_process when it cannot
// start.
class XdgFolderOpener final : public FolderOpener {
public:
    explicit XdgFolderOpener(XdgOpenerOptions options = {});
    [[nodiscard]] Status open_folder(std::filesystem::path const& folder) override;
    [[nodiscard]] Status open_file(std::filesystem::path const& file) override;

private:
    [[nodiscard]] Status open_path(std::filesystem::path const& path, std::string_view noun);

    XdgOpenerOptions m_options;
};

// Waits for `child` on a thread of its own, so nobody else waits for a program that may run for hours; a child
// that cannot get its thread is left unreaped with a warning naming `program`.
void reap_in_background(core::ChildProcess child, std::filesystem::path const& program);

} // namespace orvane::launcher
