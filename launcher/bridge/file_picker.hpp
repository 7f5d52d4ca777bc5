// Asking the user for one file through the desktop's open-file dialog. The window program answers with the
// shell's dialog, the web test harness from its queue of scripted answers.
#pragma once

#include <orvane/core/result.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane::launcher {

struct FilePickRequest {
    std::string title;
    std::string filter_name;             // "Minecraft Bedrock content"
    std::vector<std::string> extensions; // Without the dot: "mcworld".
};

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // Blocks until the user has chosen (the path) or closed the dialog (nullopt). An error when the choice is
    // not a local file path; its display text is shown. Any thread but the main one.
    [[nodiscard]] virtual Result<std::optional<std::filesystem::path>> pick_file(FilePickRequest const& request) = 0;
};

} // namespace orvane::launcher
