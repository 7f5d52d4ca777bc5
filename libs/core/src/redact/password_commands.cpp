// A server admin's password commands: a login plugin's typed at the console or in chat, a tool's option.
#include "line_masker.hpp"

namespace orvane::core::redact {

// A command at `at` after a console's lead or a chat name's or redis prompt's "> ": masks its password arguments.
std::size_t LineMasker::password_arguments(std::size_t at)
{
    if (!m_line.substr(0, at).ends_with(rows::command_lead) && !m_line.substr(0, at).ends_with("> "))
        return at;
    m_reads += rows::longest_command_read; // All it is given: the command's lead and its longest row.
    auto const* command = row_named(m_line.substr(at, rows::longest_command_read), rows::password_commands, true);
    if (command == nullptr)
        return at;
    at += command->first.size();
    for (auto kept = command->second; at < m_line.size(); kept -= kept > 0 ? 1 : 0) {
        auto const begin = skip_blanks(at);
        at = read_run(begin, [](char c) { return !is_blank(c); });
        if (kept == 0 || (command->second == npos && skip_blanks(at) == m_line.size()))
            mask(begin, at);
    }
    return at;
}

// A password command's option (rows::password_options): its value attached or the next word, a user pair's after ':'.
std::size_t LineMasker::password_option(std::size_t begin, std::size_t at)
{
    auto const command = [](rows::PasswordOption const& option) { return option.command; };
    auto const* row = rows::options_by_first[static_cast<unsigned char>(m_line[begin])] == 0
        ? nullptr // Most words start no command.
        : row_named(m_line.substr(begin), rows::password_options, true, command);
    for (m_command = true; row != nullptr && (at = skip_blanks(at)) < m_line.size();
         at = std::max(at, m_scanned)) {
        auto const word_end = read_run(at, [](char c) { return !is_blank(c); });
        auto const word = m_line.substr(at, word_end - at);
        auto const& [command_name, option, attached_only, user_pair, long_option] = *row;
        // Attached ("-px", "--user=me:x"), or apart: the option, its long name, a cluster's last ("-sSfu"), SQL's "by".
        bool const dashed = option[0] == '-';
        auto const attached = dashed && word.starts_with(option) && word != option ? option.size()
            : !long_option.empty() && word.starts_with(long_option) && word.substr(long_option.size(), 1) == "="
            ? long_option.size() + 1 : 0;
        bool const cluster = word.size() > 2 && word[0] == '-' && is_ascii_letter(word[1]) && word.back() == option[1];
        bool const apart = attached == 0 && !attached_only
            && (dashed ? word == option || word == long_option || cluster : equals_ignoring_ascii_case(word, option));
        auto const value = apart ? skip_blanks(word_end) : at + attached;
        auto const quote = quote_at(m_line, value).length == 1 ? quote_at(m_line, value) : Spelled {};
        // A word's value is quoted ("BY 'x'"); a quotation left open is no value's end ("-p "x host": x).
        if ((apart || attached > 0) && (dashed || quote.length > 0)) {
            auto const inner = value + quote.length, close = quote.length > 0 ? quote_close(inner, quote) : npos;
            auto const end = close < m_line.size() ? close : read_run(inner, [](char c) { return !is_blank(c); });
            at = end + (close < m_line.size() ? quote.length : 0);
            mask(user_pair ? find_first(inner, end, ":") + 1 : inner, end);
            break;
        }
        scan(at, word_end);
    }
    m_command = false;
    return at;
}

} // namespace orvane::core::redact
