/*
 * Carries the setup's messages to a person and to its log. print_message picks between standard
 * output and a GTK message box, and print_error writes to the log and to standard error without
 * opening a window. The output to descriptors goes through write_all, which gives up quietly on a
 * failed write, so no caller learns of one.
 */
#include "entry/setup_output.hpp"

#include <orvane/core/unique_fd.hpp>

#include <fmt/format.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::setup {

namespace {

// A character device that is no terminal, such as /dev/null, does not count, nor does a closed
// descriptor, for which fstat fails; both lead to the message box.
bool standard_output_leads_somewhere()
{
    if (::isatty(STDOUT_FILENO) == 1)
        return true;
    struct stat target{};
    return ::fstat(STDOUT_FILENO, &target) == 0 && (S_ISFIFO(target.st_mode) || S_ISREG(target.st_mode));
}

// write may take only part of the bytes, so the loop drops what was written and goes on with the
// rest.
void write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t const written = ::write(fd, bytes.data(), bytes.size());
        if (written <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void show_message_box(std::string_view text)
{
    // GTK cannot start without a display, and ending the program over that would lose the message,
    // so it goes to standard error instead.
    if (gtk_init_check(nullptr, nullptr) == FALSE) {
        write_all(STDERR_FILENO, fmt::format("{}\n", text));
        return;
    }
    // GTK needs a terminated string, which a string_view does not promise. The text is passed
    // through "%s" so that a percent sign in it is not read as a format.
    std::string const body(text);
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s",
                                               body.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Orvane Launcher Setup");
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

} // namespace

void print_message(std::string_view text)
{
    if (standard_output_leads_somewhere())
        write_all(STDOUT_FILENO, fmt::format("{}\n", text));
    else
        show_message_box(text);
}

void print_error(std::string_view message)
{
    auto const line = fmt::format("error: {}", message);
    append_setup_log(line);
    write_all(STDERR_FILENO, line + "\n");
}

std::filesystem::path setup_log_path()
{
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error)
        folder = "/tmp";
    return folder / "orvane-setup.log";
}

void append_setup_log(std::string_view message)
{
    auto const seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    // The temporary folder is shared: never follow a planted link, never block on a FIFO, and never write into
    // a file another user owns.
    core::UniqueFd const log(::open(setup_log_path().c_str(),
                                    O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                                    0600));
    // The checks look at the opened descriptor, not at the path, so they hold for the very file
    // that is written to.
    struct stat file{};
    if (!log.valid() || ::fstat(log.get(), &file) != 0 || !S_ISREG(file.st_mode) || file.st_uid != ::geteuid())
        return;
    write_all(log.get(), fmt::format("[{}] {}\n", seconds < 0 ? 0 : seconds, message));
}

} // namespace orvane::setup
