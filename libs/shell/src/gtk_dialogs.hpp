// The DialogProvider the shell uses unless a program brings its own: GTK message dialogs and file choosers.
#pragma once

#include <orvane/shell/dialogs.hpp>

typedef struct _GtkWindow GtkWindow;

namespace orvane::shell {

class GtkDialogProvider final : public DialogProvider {
public:
    // Dialogs are modal to `parent` (may be null before the window exists).
    void set_parent(GtkWindow* parent) { m_parent = parent; }

    void show_message(MessageBox box, MessageBoxDone done) override;
    void show_file_dialog(FileDialog dialog, FileDialogDone done) override;

private:
    GtkWindow* m_parent = nullptr;
};

} // namespace orvane::shell
