// Message boxes and file dialogs. The shell shows them through a DialogProvider: the GTK one by default, a
// scripted one in tests. Every request is answered once, on the GTK main thread, through its callback.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane::shell {

enum class MessageLevel : std::uint8_t { Info, Warning, Error };

// The page's reading direction. A box follows it: right to left puts its first button on the right.
enum class TextDirection : std::uint8_t { LeftToRight, RightToLeft };

struct MessageBox {
    std::string title;
    std::string message;
    MessageLevel level = MessageLevel::Info;
    std::vector<std::string> buttons = { "OK" }; // In reading order; the first is the default.
    TextDirection direction = TextDirection::LeftToRight;
};

enum class FileDialogKind : std::uint8_t { OpenFile, OpenFiles, OpenFolder, SaveFile };

struct FileFilter {
    std::string name;                  // "Java archives"
    std::vector<std::string> patterns; // "*.jar"
};

struct FileDialog {
    FileDialogKind kind = FileDialogKind::OpenFile;
    std::string title;
    std::filesystem::path start_dir;
    std::string suggested_name; // SaveFile only.
    std::vector<FileFilter> filters;
};

// The index of the chosen button; nullopt when the box was dismissed without one.
using MessageBoxDone = std::function<void(std::optional<std::size_t> button)>;
// The chosen paths; empty when cancelled.
using FileDialogDone = std::function<void(std::vector<std::filesystem::path> paths)>;

class DialogProvider {
public:
    virtual ~DialogProvider() = default;
    // Main thread. Returns at once; `done` runs later on the main thread, exactly once.
    virtual void show_message(MessageBox box, MessageBoxDone done) = 0;
    virtual void show_file_dialog(FileDialog dialog, FileDialogDone done) = 0;
};

} // namespace orvane::shell
