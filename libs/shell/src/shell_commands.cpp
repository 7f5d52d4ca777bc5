/*
 * Carries out a named operation from the page on the GTK window, the dialog provider or the
 * opener, and settles its Reply. run_shell_operation() looks up the name, parses the arguments and
 * switches on the operation. The member helpers turn missing or wrongly typed arguments into
 * defaults instead of rejecting the call. Window and opener operations settle the reply before
 * returning, while dialogs move it into the callback given to the provider, so the page waits
 * until that runs.
 */
#include "shell_commands.hpp"

#include "error_json.hpp"
#include "main_window.hpp"

#include <orvane/core/json.hpp>
#include <orvane/core/log.hpp>
#include <orvane/shell/opener.hpp>
#include <orvane/shell/shell_operations.hpp>

#include <gtk/gtk.h>

#include <memory>

namespace orvane::shell {

namespace {

// A missing member and one of another type look alike: {"title":5} gives an empty string, just as
// {} does.
std::string text_member(json::Value const& args, std::string_view key)
{
    auto const* value = args.find(key);
    return value != nullptr && value->is_string() ? value->as_string() : std::string();
}

// Only a JSON true counts; 1 or "true" gives false.
bool flag_member(json::Value const& args, std::string_view key)
{
    auto const* value = args.find(key);
    return value != nullptr && value->type() == json::Type::Bool && value->as_bool();
}

MessageLevel level_member(json::Value const& args)
{
    auto level = text_member(args, "level");
    if (level == "warning")
        return MessageLevel::Warning;
    if (level == "error")
        return MessageLevel::Error;
    return MessageLevel::Info;
}

TextDirection direction_member(json::Value const& args)
{
    return text_member(args, "direction") == "rtl" ? TextDirection::RightToLeft : TextDirection::LeftToRight;
}

// Malformed entries are skipped, not reported: {"name":"Images","extensions":["png",7]} gives the
// filter "Images" with the single pattern "*.png". An object without extensions still adds a
// filter, with no patterns.
std::vector<FileFilter> filters_member(json::Value const& args)
{
    std::vector<FileFilter> filters;
    auto const* list = args.find("filters");
    if (list == nullptr || !list->is_array())
        return filters;
    for (auto const& item : list->items()) {
        if (!item.is_object())
            continue;
        FileFilter filter { text_member(item, "name"), {} };
        if (auto const* extensions = item.find("extensions"); extensions != nullptr && extensions->is_array())
            for (auto const& extension : extensions->items())
                if (extension.is_string())
                    filter.patterns.push_back("*." + extension.as_string());
        filters.push_back(std::move(filter));
    }
    return filters;
}

// The shape follows the kind, not the number of paths: OpenFiles gives an array even for one path,
// the other kinds a single string. No paths gives null for every kind.
std::string path_list_json(std::vector<std::filesystem::path> const& paths, FileDialogKind kind)
{
    json::Writer writer;
    if (paths.empty()) {
        writer.null();
    } else if (kind == FileDialogKind::OpenFiles) {
        writer.begin_array();
        for (auto const& path : paths)
            writer.string(path.string());
        writer.end_array();
    } else {
        writer.string(paths.front().string());
    }
    return writer.take();
}

void show_message(DialogProvider& dialogs, json::Value const& args, Reply reply)
{
    MessageBox box { text_member(args, "title"), text_member(args, "message"), level_member(args) };
    box.direction = direction_member(args);
    if (auto const* buttons = args.find("buttons"); buttons != nullptr && buttons->is_array()) {
        // A list from the page replaces the buttons the box starts with; without one they stay.
        box.buttons.clear();
        for (auto const& button : buttons->items())
            if (button.is_string())
                box.buttons.push_back(button.as_string());
    }
    // Reached with nothing when the page's list is empty or holds no strings; the box still needs
    // a button to answer with.
    if (box.buttons.empty())
        box.buttons = { "OK" };
    // std::function must be copyable; the Reply is not, so it waits on the heap.
    auto held = std::make_shared<Reply>(std::move(reply));
    dialogs.show_message(std::move(box), [held](std::optional<std::size_t> button) {
        // The page gets the button's index as a number, so the second button gives 1, and null
        // when no button was chosen.
        std::move(*held).resolve(button ? std::to_string(*button) : "null");
    });
}

void show_file_dialog(DialogProvider& dialogs, FileDialogKind kind, json::Value const& args, Reply reply)
{
    FileDialog dialog { kind, text_member(args, "title"), {}, {}, filters_member(args) };
    std::filesystem::path default_path = text_member(args, "defaultPath");
    // A save path is split: "/home/a/x.txt" starts in "/home/a" and suggests "x.txt", while a bare
    // "x.txt" leaves the start folder empty. When opening, the whole path is the start folder.
    if (kind == FileDialogKind::SaveFile) {
        dialog.start_dir = default_path.parent_path();
        dialog.suggested_name = default_path.filename().string();
    } else {
        dialog.start_dir = default_path;
    }
    auto held = std::make_shared<Reply>(std::move(reply));
    dialogs.show_file_dialog(std::move(dialog), [held, kind](std::vector<std::filesystem::path> paths) {
        std::move(*held).resolve(path_list_json(paths, kind));
    });
}

// "directory" wins over "multiple": with both set, one folder is chosen.
FileDialogKind open_kind(json::Value const& args)
{
    if (flag_member(args, "directory"))
        return FileDialogKind::OpenFolder;
    return flag_member(args, "multiple") ? FileDialogKind::OpenFiles : FileDialogKind::OpenFile;
}

} // namespace

void run_shell_operation(ShellTarget target, std::string const& name, std::string const& args_json, Reply reply)
{
    // The name is checked before the arguments, so an unknown name is "not_allowed" even when its
    // arguments are malformed.
    auto operation = find_shell_operation(name);
    if (!operation) {
        std::move(reply).reject(
            error_json("not_allowed", "The page may not call the shell operation \"" + name + "\"."));
        return;
    }
    auto args = json::parse(args_json);
    // Operations that read no arguments need an object too: "{}" passes, "[]" and "null" do not.
    if (!args || !args->is_object()) {
        std::move(reply).reject(error_json("invalid_input", "Shell operations take an object of arguments."));
        return;
    }
    switch (*operation) {
    case ShellOperation::WindowClose:
        // This only requests the close, as the title bar's button does, and a handler may still
        // refuse it; the null answer does not mean that the window is gone.
        gtk_window_close(target.window);
        break;
    case ShellOperation::WindowMinimize:
        gtk_window_iconify(target.window);
        break;
    case ShellOperation::WindowToggleMaximize:
        toggle_maximize(target.window);
        break;
    case ShellOperation::WindowStartDragging:
        start_dragging(target.window);
        break;
    case ShellOperation::WindowIsMaximized:
        std::move(reply).resolve(is_maximized(target.window) ? "true" : "false");
        return;
    case ShellOperation::DialogMessage:
        show_message(*target.dialogs, *args, std::move(reply));
        return;
    case ShellOperation::DialogOpen:
        show_file_dialog(*target.dialogs, open_kind(*args), *args, std::move(reply));
        return;
    case ShellOperation::DialogSave:
        show_file_dialog(*target.dialogs, FileDialogKind::SaveFile, *args, std::move(reply));
        return;
    case ShellOperation::OpenerOpenUrl:
        // A missing url arrives here as an empty string. The rejection carries the error from
        // open_address() itself.
        if (auto opened = open_address(text_member(*args, "url")); !opened) {
            std::move(reply).reject(error_json(opened.error()));
            return;
        }
        break;
    case ShellOperation::PagePainted:
        // The mark start-up is measured by: the page has drawn its first view.
        ORVANE_LOG_INFO("orvane::shell", "the page painted its first view");
        break;
    }
    // Reached by the cases that break. Those that move the reply away must return instead, or it
    // would be used again here after the move.
    std::move(reply).resolve("null");
}

} // namespace orvane::shell
