// What the setup tells the person who started it, and its log.
#pragma once

#include <filesystem>
#include <string_view>

namespace orvane::setup {

// To standard output when it leads anywhere (a terminal, a pipe, a file); otherwise in a message box, since a
// program started from a file manager has nowhere else to speak.
void print_message(std::string_view text);

// A failure of the silent mode: it goes to the log and, as one "error: ..." line, to standard error.
void print_error(std::string_view message);

// "orvane-setup.log" in the temporary folder.
[[nodiscard]] std::filesystem::path setup_log_path();

// One "[seconds] message" line. Never fails towards the caller: a log that cannot be written is skipped.
void append_setup_log(std::string_view message);

} // namespace orvane::setup
