/*
 * Classifies lines that a Minecraft server prints and cleans up commands typed for it. An output
 * line can be tested by parse_save_event, which wants a known logger prefix and one exact message,
 * and by is_ready_line, which looks for the startup banner. Typed text goes to
 * validate_console_command, which returns the form to send or an error. Nothing here keeps state,
 * so the calls need no order.
 */
#include <orvane/core/ascii_case.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/servers/server_console.hpp>

#include <array>
#include <utility>

namespace orvane::servers {

namespace {

constexpr std::array save_messages {
    std::pair { SaveEvent::AutosaveDisabled, std::string_view("Automatic saving is now disabled") },
    std::pair { SaveEvent::SavingAlreadyOff, std::string_view("Saving is already turned off") },
    std::pair { SaveEvent::Saved, std::string_view("Saved the game") },
    std::pair { SaveEvent::SaveFailed, std::string_view("Unable to save the game (is there enough disk space?)") },
    std::pair { SaveEvent::AutosaveEnabled, std::string_view("Automatic saving is now enabled") },
    std::pair { SaveEvent::SavingAlreadyOn, std::string_view("Saving is already turned on") },
};

bool two_digits_below(std::string_view text, int limit)
{
    // The limit is exclusive: for hours, "23" gives 2 * 10 + 3 = 23, which is below 24, while "24"
    // is refused.
    if (text.size() != 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9')
        return false;
    return (text[0] - '0') * 10 + (text[1] - '0') < limit;
}

// "HH:MM:SS" and nothing else.
bool is_time_of_day(std::string_view text)
{
    return text.size() == 8 && text[2] == ':' && text[5] == ':' && two_digits_below(text.substr(0, 2), 24)
        && two_digits_below(text.substr(3, 2), 60) && two_digits_below(text.substr(6, 2), 60);
}

} // namespace

std::optional<SaveEvent> parse_save_event(std::string_view line)
{
    // The colons inside the time have no space after them, so in "[12:34:56] [Server thread/INFO]:
    // Saved the game" the first match ends the prefix.
    auto const separator = line.find(": ");
    if (separator == std::string_view::npos)
        return std::nullopt;
    auto head = line.substr(0, separator);
    if (!head.starts_with('['))
        return std::nullopt;
    head.remove_prefix(1);
    if (head.ends_with("] [Server thread/INFO]"))
        head.remove_suffix(std::string_view("] [Server thread/INFO]").size());
    else if (head.ends_with(" INFO]"))
        head.remove_suffix(std::string_view(" INFO]").size());
    else
        return std::nullopt;
    if (!is_time_of_day(head))
        return std::nullopt;
    auto const message = core::trim_unicode_whitespace(line.substr(separator + 2));
    // The whole message must be equal, so a chat line that quotes "Saved the game" after a
    // player's name is not taken for an event.
    for (auto const& [event, text] : save_messages)
        if (message == text)
            return event;
    return std::nullopt;
}

bool is_ready_line(std::string_view line)
{
    auto const lowered = core::ascii_lowercase(line);
    return lowered.find("done (") != std::string::npos && lowered.find("for help, type") != std::string::npos;
}

Result<std::string> validate_console_command(std::string_view line)
{
    auto text = core::trim_unicode_whitespace(line);
    // One slash goes: "/stop" becomes "stop", while "//x" keeps its second slash.
    if (text.starts_with('/'))
        text = core::trim_unicode_whitespace(text.substr(1));
    if (text.empty())
        return fail(core::CoreError::invalid_input("the command is empty"));
    if (core::utf8_character_count(text) > max_console_characters)
        return fail(core::CoreError::invalid_input("the command is longer than 256 characters"));
    // A line break left inside the text would reach the server as two commands.
    if (core::has_control_character(text, core::Tab::Allowed))
        return fail(core::CoreError::invalid_input("the command contains a line break or control character"));
    return std::string(text);
}

} // namespace orvane::servers
