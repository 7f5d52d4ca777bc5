/*
 * Shows message boxes and file choosers as GTK dialogs and hands the answer to the caller's
 * `done`. Both methods return once the dialog is shown; on_response keeps `done` with the dialog
 * and runs the method's own handler when the response signal arrives, turning the response number
 * into a button index or a list of paths. The handler reads the widget before the dialog is
 * destroyed.
 */
#include "gtk_dialogs.hpp"

#include "guarded_call.hpp"

#include <gtk/gtk.h>


namespace orvane::shell {

namespace {

GtkMessageType message_type(MessageLevel level)
{
    switch (level) {
    case MessageLevel::Warning:
        return GTK_MESSAGE_WARNING;
    case MessageLevel::Error:
        return GTK_MESSAGE_ERROR;
    // Info breaks out instead of returning, so it and a value outside the enum both end at the
    // final return.
    case MessageLevel::Info:
        break;
    }
    return GTK_MESSAGE_INFO;
}

GtkFileChooserAction chooser_action(FileDialogKind kind)
{
    switch (kind) {
    case FileDialogKind::OpenFolder:
        return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case FileDialogKind::SaveFile:
        return GTK_FILE_CHOOSER_ACTION_SAVE;
    // Picking one file or several is the same GTK action; show_file_dialog tells them apart
    // through select_multiple.
    case FileDialogKind::OpenFile:
    case FileDialogKind::OpenFiles:
        break;
    }
    return GTK_FILE_CHOOSER_ACTION_OPEN;
}

// A widget's own direction reaches none of its children, which read the default direction unless set themselves:
// the whole tree is set, internal children (the button box among them) included.
void set_direction_within(GtkWidget* widget, GtkTextDirection direction)
{
    gtk_widget_set_direction(widget, direction);
    if (!GTK_IS_CONTAINER(widget))
        return;
    // The callback gets a single pointer of user data, so the direction travels inside the pointer
    // value itself and nothing has to be allocated or freed.
    auto set_child = [](GtkWidget* child, gpointer data) {
        set_direction_within(child, static_cast<GtkTextDirection>(GPOINTER_TO_INT(data)));
    };
    gtk_container_forall(GTK_CONTAINER(widget), set_child, GINT_TO_POINTER(direction));
}

// Connects `done` to the dialog's "response" signal. The signal data is freed with the dialog, so a dialog that
// goes without answering (its parent destroyed) still releases what `done` holds.
template <class Done, class OnResponse>
void on_response(GtkWidget* dialog, Done done, OnResponse handle)
{
    struct Pending {
        Done done;
        OnResponse handle;
    };
    g_signal_connect_data(
        dialog, "response",
        G_CALLBACK(+[](GtkWidget* widget, gint response, gpointer data) {
            auto* pending = static_cast<Pending*>(data);
            // The guard returns even when the handler throws, so the destroy after it still runs
            // and the dialog does not stay on screen.
            run_guarded("a dialog answer", [&] { pending->handle(widget, response, pending->done); });
            gtk_widget_destroy(widget);
        }),
        new Pending { std::move(done), std::move(handle) },
        [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags {});
}

} // namespace

void GtkDialogProvider::show_message(MessageBox box, MessageBoxDone done)
{
    // The message goes in as an argument to "%s", so a percent sign in it is shown as it is and
    // not read as a format.
    auto* dialog = gtk_message_dialog_new(m_parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          message_type(box.level), GTK_BUTTONS_NONE, "%s", box.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), box.title.c_str());
    // A button's response is its index: three buttons answer 0, 1 and 2. GTK's own responses are
    // negative, closing the dialog's window for instance, so the two cannot be confused, and the
    // handler below turns a negative one into nullopt.
    for (std::size_t index = 0; index < box.buttons.size(); ++index)
        gtk_dialog_add_button(GTK_DIALOG(dialog), box.buttons[index].c_str(), static_cast<gint>(index));
    if (!box.buttons.empty())
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    // Comes after the buttons are added, because the walk reaches just the children that exist at
    // this moment.
    set_direction_within(dialog, box.direction == TextDirection::RightToLeft ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR);
    on_response(dialog, std::move(done), [](GtkWidget*, gint response, MessageBoxDone& answer) {
        answer(response >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(response)) : std::nullopt);
    });
    gtk_widget_show_all(dialog);
}

void GtkDialogProvider::show_file_dialog(FileDialog request, FileDialogDone done)
{
    auto action = chooser_action(request.kind);
    auto* dialog = gtk_file_chooser_dialog_new(request.title.c_str(), m_parent, action, "_Cancel",
                                               GTK_RESPONSE_CANCEL,
                                               action == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Save" : "_Open",
                                               GTK_RESPONSE_ACCEPT, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, request.kind == FileDialogKind::OpenFiles);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.start_dir.empty())
        gtk_file_chooser_set_current_folder(chooser, request.start_dir.c_str());
    // A suggested name makes sense for a file still to be written; GTK accepts one in save mode
    // and not when opening.
    if (request.kind == FileDialogKind::SaveFile && !request.suggested_name.empty())
        gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
    for (auto const& filter : request.filters) {
        auto* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (auto const& pattern : filter.patterns)
            gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
        gtk_file_chooser_add_filter(chooser, gtk_filter); // Takes the floating reference.
    }
    on_response(dialog, std::move(done), [](GtkWidget* widget, gint response, FileDialogDone& answer) {
        std::vector<std::filesystem::path> paths;
        // A response other than accept leaves `paths` empty, so cancelling still answers, with an
        // empty list.
        if (response == GTK_RESPONSE_ACCEPT) {
            // The caller owns both the list and its strings: each name is copied into a path
            // before it is freed, and the list nodes go last.
            GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(widget));
            for (GSList* item = files; item != nullptr; item = item->next) {
                paths.emplace_back(static_cast<char const*>(item->data));
                g_free(item->data);
            }
            g_slist_free(files);
        }
        answer(std::move(paths));
    });
    gtk_widget_show_all(dialog);
}

} // namespace orvane::shell
