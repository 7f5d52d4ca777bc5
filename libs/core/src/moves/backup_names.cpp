/*
 * Builds and reads back the hidden names `.<name>.<word>-<token>` of a move's entries. The
 * builders join their parts unchecked, while parsing refuses a token that is_move_token does not
 * accept, so callers must pass a well-formed one for the name to be read back.
 */
#include "backup_names.hpp"

#include <orvane/core/backup_folder.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace orvane::core {

namespace {

constexpr std::string_view deleting_word = "deleting";
constexpr std::string_view removing_word = "removing";
constexpr std::string_view copying_word = "copying";
constexpr std::string_view probing_word = "probing";

std::string_view stage_word(SetAsideStage stage)
{
    return stage == SetAsideStage::Deleting ? deleting_word : removing_word;
}

// Views into the text given to split, valid only while it lives; parse_set_aside_name copies them
// into strings.
struct Parts {
    std::string_view name;
    std::string_view word;
    std::string_view token;
};

// `.<name>.<word>-<token>` taken apart; nothing when the name has another shape.
std::optional<Parts> split(std::string_view file_name)
{
    if (!file_name.starts_with('.'))
        return std::nullopt;
    // Searching from the end lets the name itself hold dots and dashes: `.a-b.c.deleting-Ab12Cd`
    // gives "a-b.c", "deleting" and "Ab12Cd".
    auto const last_dot = file_name.rfind('.');
    auto const dash = file_name.rfind('-');
    // A last dot at 0 is the leading one, so no word is set apart from the name.
    if (last_dot == 0 || dash == std::string_view::npos || dash < last_dot)
        return std::nullopt;
    Parts parts { file_name.substr(1, last_dot - 1), file_name.substr(last_dot + 1, dash - last_dot - 1),
                  file_name.substr(dash + 1) };
    if (parts.name.empty() || !is_move_token(parts.token))
        return std::nullopt;
    return parts;
}

} // namespace

bool is_move_token(std::string_view text)
{
    return text.size() == move_token_length
        && std::all_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

std::optional<SetAsideName> parse_set_aside_name(std::string_view file_name)
{
    auto const parts = split(file_name);
    // Copying and probing names split just as well, so the word must be checked too.
    if (!parts || (parts->word != deleting_word && parts->word != removing_word))
        return std::nullopt;
    return SetAsideName { std::string(parts->name),
                          parts->word == deleting_word ? SetAsideStage::Deleting : SetAsideStage::Removing,
                          std::string(parts->token) };
}

std::string set_aside_file_name(SetAsideName const& name)
{
    return fmt::format(".{}.{}-{}", name.name, stage_word(name.stage), name.token);
}

std::string copying_file_name(std::string_view wanted, std::string_view token)
{
    return fmt::format(".{}.{}-{}", wanted, copying_word, token);
}

std::string probing_file_name(std::string_view name, std::string_view token)
{
    return fmt::format(".{}.{}-{}", name, probing_word, token);
}

bool is_set_aside_for_backup(std::string_view file_name)
{
    return parse_set_aside_name(file_name).has_value();
}

} // namespace orvane::core
