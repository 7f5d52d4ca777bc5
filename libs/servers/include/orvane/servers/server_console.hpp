// What the launcher reads from and writes to a server's console: the line that says it has finished starting, the
// lines about world saving, and the check every line typed by a player passes before it is sent.
#pragma once

#include <orvane/core/result.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::servers {

enum class SaveEvent : std::uint8_t {
    AutosaveDisabled,
    SavingAlreadyOff,
    Saved,
    SaveFailed,
    AutosaveEnabled,
    SavingAlreadyOn,
};

// The longest console line a player may send, in characters.
inline constexpr std::size_t max_console_characters = 256;

// The save event of a server-thread INFO line ("[12:00:00] [Server thread/INFO]: Saved the game", or the compact
// "[12:00:00 INFO]: ..."), compared exactly after trimming the message. Pure.
[[nodiscard]] std::optional<SaveEvent> parse_save_event(std::string_view line);

// Whether the line announces the end of the start ("Done (3.2s)! For help, type "help""), in any case. Pure.
[[nodiscard]] bool is_ready_line(std::string_view line);

// The text to send for a typed line: trimmed, one leading '/' removed. InvalidInput "the command is empty", "the
// command is longer than 256 characters" or "the command contains a line break or control character" (any
// control character but the tab), so one typed line is always exactly one console command. Pure.
[[nodiscard]] Result<std::string> validate_console_command(std::string_view line);

} // namespace orvane::servers
