// Showing a folder of the data folder in the user's file browser. The launcher's commands hand over folders
// only; which program opens them is the desktop's choice, reached through xdg-open.
#pragma once

#include <orvane/core/result.hpp>

#include <chrono>
#include <filesystem>

namespace orvane::launcher {

class FolderOpener {
public:
    virtual ~FolderOpener() = default;
    // `folder` is an absolute path the caller has checked. Blocks while the opener starts the file browser; any
    // thread but the main one. The error's display text is what the user is shown.
    [[nodiscard]] virtual Status open_folder(std::filesystem::path const& folder) = 0;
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

private:
    XdgOpenerOptions m_options;
};

} // namespace orvane::launcher
