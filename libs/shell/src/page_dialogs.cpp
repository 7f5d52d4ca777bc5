#include "page_dialogs.hpp"

#include "guarded_call.hpp"

#include <webkit2/webkit2.h>

#include <memory>

namespace orvane::shell {

namespace {

// Closing hands the answer back to the page; a box dropped without an answer still closes (confirm → false).
std::shared_ptr<WebKitScriptDialog> hold(WebKitScriptDialog* dialog)
{
    return { webkit_script_dialog_ref(dialog), [](WebKitScriptDialog* held) {
                webkit_script_dialog_close(held);
                webkit_script_dialog_unref(held);
            } };
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data)
{
    auto const& dialogs = *static_cast<PageDialogs const*>(data);
    auto type = webkit_script_dialog_get_dialog_type(dialog);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM)
        return FALSE;

    MessageBox box;
    box.title = dialogs.title;
    box.message = webkit_script_dialog_get_message(dialog);
    auto held = hold(dialog);
    bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
    if (confirm)
        box.buttons = { "OK", "Cancel" };
    // A provider that throws drops `held`, which closes the box: the page goes on with "Cancel".
    run_guarded("a page dialog", [&] {
        dialogs.provider->show_message(std::move(box), [held, confirm](std::optional<std::size_t> button) {
            if (confirm)
                webkit_script_dialog_confirm_set_confirmed(held.get(), button == std::size_t { 0 });
        });
    });
    return TRUE;
}

} // namespace

void connect_page_dialogs(WebKitWebView* view, PageDialogs const& dialogs)
{
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), const_cast<PageDialogs*>(&dialogs));
}

} // namespace orvane::shell
