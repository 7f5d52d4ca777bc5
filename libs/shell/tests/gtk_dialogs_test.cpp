// The GTK message box itself, drawn on the test's own X server as the player gets it: where its buttons sit.
#include "gtk_dialogs.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <optional>

namespace orvane::shell {
namespace {

// The one message dialog open, or null.
GtkWidget* open_message_dialog()
{
    GtkWidget* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next)
        if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
            found = GTK_WIDGET(item->data);
    g_list_free(toplevels);
    return found;
}

// Runs the main loop until `laid_out` holds, for at most ten seconds (far beyond a first frame on a loaded machine).
template <class Condition>
bool run_until(Condition laid_out)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!laid_out()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        g_main_context_iteration(nullptr, FALSE);
    }
    return true;
}

// Where the button sits across the dialog, from the dialog's left edge.
int left_edge(GtkWidget* button, GtkWidget* dialog)
{
    int x = 0;
    int y = 0;
    gtk_widget_translate_coordinates(button, dialog, 0, 0, &x, &y);
    return x;
}

// In Arabic the box kept Yes on the left, where a right-to-left reader looks last.
TEST(GtkMessageBox, PutsItsFirstButtonWhereThePageReadsFrom)
{
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    struct Case {
        TextDirection direction;
        bool yes_on_the_right;
    };
    for (auto [direction, yes_on_the_right] :
         { Case { TextDirection::LeftToRight, false }, Case { TextDirection::RightToLeft, true } }) {
        SCOPED_TRACE(yes_on_the_right ? "right to left" : "left to right");
        GtkDialogProvider dialogs;
        std::optional<std::optional<std::size_t>> answer;
        dialogs.show_message({ "Delete server", "Delete \"Oasis\"?", MessageLevel::Warning, { "Yes", "No" }, direction },
                             [&answer](std::optional<std::size_t> button) { answer = button; });

        GtkWidget* dialog = open_message_dialog();
        ASSERT_NE(dialog, nullptr);
        GtkWidget* yes = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), 0);
        GtkWidget* no = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), 1);
        ASSERT_TRUE(yes != nullptr && no != nullptr);
        ASSERT_TRUE(run_until([&] {
            return gtk_widget_get_mapped(yes) && gtk_widget_get_mapped(no) && gtk_widget_get_allocated_width(yes) > 1
                && left_edge(yes, dialog) != left_edge(no, dialog);
        })) << "the box was never laid out";
        EXPECT_EQ(left_edge(yes, dialog) > left_edge(no, dialog), yes_on_the_right);

        gtk_button_clicked(GTK_BUTTON(yes));
        ASSERT_TRUE(run_until([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, std::optional<std::size_t>(0));
        EXPECT_TRUE(run_until([] { return open_message_dialog() == nullptr; })) << "the box stayed open";
    }
}

} // namespace
} // namespace orvane::shell
