/*
 * Pulls the mod list, the blamed mods and the versions out of a log by scanning its lines. The mod
 * list needs a walk that remembers whether it is inside a section; the other readers pass
 * visit_lines_containing some substrings and a callback that returns true once it has its result.
 * Those substrings must cover each form the callback accepts, or such lines never reach it.
 * Results are copied into strings, so they do not depend on the text's lifetime.
 */
#include "log_facts.hpp"

#include "text_search.hpp"

#include <orvane/core/ascii_case.hpp>
#include <orvane/core/text_lines.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/diagnostics/analysis.hpp>

#include <algorithm>
#include <array>

namespace orvane::diagnostics {

namespace {

using core::trim_unicode_whitespace;

constexpr std::array<std::string_view, 3> mod_list_headers { "Mod List:", "-- Mods --", "Mods:" };
// Both keys must have the same length: read_suspected_mods cuts either one off by the length of
// the first.
constexpr std::array<std::string_view, 2> suspected_keys { "Suspected Mods:", "Suspected mods:" };
// Every line that can name the game's version holds one of these.
constexpr std::array<std::string_view, 2> minecraft_version_parts { "Minecraft ", "--fml.mcVersion" };
constexpr std::string_view java_key = "Java Version:";
constexpr std::string_view java_property = "java.version = ";

bool is_mod_list_header(std::string_view trimmed)
{
    return std::ranges::any_of(mod_list_headers,
                               [trimmed](std::string_view header) { return core::equals_ignoring_ascii_case(trimmed, header); });
}

bool is_visible_ascii(char c)
{
    // Bytes of multi-byte UTF-8 characters fail this whether char is signed or not, so a line
    // edged by Unicode white space still gets trimmed.
    return c > ' ' && c < '\x7f';
}

// Most lines of a log are longer than any header and have nothing to trim: those are ruled out without trimming.
bool could_be_mod_list_header(std::string_view line)
{
    // The length of "-- Mods --"; raise it when adding a longer header. A longer line can match
    // only if trimming shortens it, so one starting with '[' and ending with a letter is ruled
    // out.
    constexpr std::size_t longest_header = 10;
    return line.size() <= longest_header || !is_visible_ascii(line.front()) || !is_visible_ascii(line.back());
}

// The text up to its first Unicode white space.
std::string_view first_word(std::string_view text)
{
    std::size_t offset = 0;
    while (offset < text.size()) {
        std::size_t length = 0;
        bool valid = false;
        if (core::is_unicode_whitespace(core::decode_utf8(text, offset, length, valid)))
            break;
        offset += length;
    }
    return text.substr(0, offset);
}

// The rest of `trimmed` after `key`, trimmed, with any "=" in front removed ("--fml.mcVersion=1.20.1").
std::string_view value_after(std::string_view trimmed, std::string_view key)
{
    auto value = trim_unicode_whitespace(trimmed.substr(key.size()));
    // The minimum covers a value of nothing but "=", where the search gives npos: the result is
    // then empty.
    value.remove_prefix(std::min(value.find_first_not_of('='), value.size()));
    return trim_unicode_whitespace(value);
}

// The digits, dots and dashes right after "Minecraft ", when they hold a dot ("Launching Minecraft 1.19.2").
std::optional<std::string_view> version_after_game_name(std::string_view trimmed)
{
    constexpr std::string_view game = "Minecraft ";
    // Only the first occurrence in the line is tried.
    auto const at = trimmed.find(game);
    if (at == std::string_view::npos)
        return std::nullopt;
    auto const rest = trimmed.substr(at + game.size());
    auto const end = std::ranges::find_if_not(rest, [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; });
    auto const version = rest.substr(0, static_cast<std::size_t>(end - rest.begin()));
    if (version.find('.') == std::string_view::npos)
        return std::nullopt;
    return version;
}

} // namespace

std::vector<std::string> read_mod_list(std::string_view text)
{
    std::vector<std::string> names;
    bool listing = false;
    core::LineCursor cursor(text);
    while (auto const next = cursor.next()) {
        auto const line = *next;
        // Inside a section no line may be skipped here, since a long unindented line has to end
        // the list.
        if (!could_be_mod_list_header(line) && !listing)
            continue;
        auto const trimmed = trim_unicode_whitespace(line);
        // A further header inside the section is passed over and the names so far are kept.
        if (is_mod_list_header(trimmed)) {
            listing = true;
            continue;
        }
        if (!listing)
            continue;
        // Blank lines between the header and the first name are skipped; the first one after a
        // name ends the list.
        if (trimmed.empty()) {
            if (!names.empty())
                break;
            continue;
        }
        // Tested on the untrimmed line, as trimming removes the indent that marks an entry.
        if (!line.starts_with('\t') && !line.starts_with("  "))
            break;
        auto entry = trimmed;
        // "- jei 15.2" becomes "jei 15.2" and then the name "jei"; an entry of dashes only becomes
        // empty and is skipped.
        entry.remove_prefix(std::min(entry.find_first_not_of('-'), entry.size()));
        entry = trim_unicode_whitespace(entry);
        if (entry.empty() || entry.starts_with("Minecraft"))
            continue;
        auto const name = first_word(entry);
        if (std::ranges::find(names, name) != names.end())
            continue;
        names.emplace_back(name);
        if (names.size() == max_listed_mods)
            break;
    }
    return names;
}

std::vector<std::string> read_suspected_mods(std::string_view text)
{
    std::vector<std::string> names;
    visit_lines_containing(text, suspected_keys, [&names](std::string_view line) {
        // The key must begin the line; with the key further in, the search goes on.
        auto const trimmed = trim_unicode_whitespace(line);
        if (!trimmed.starts_with(suspected_keys[0]) && !trimmed.starts_with(suspected_keys[1]))
            return false;
        auto rest = trimmed.substr(suspected_keys[0].size());
        while (true) {
            auto const comma = rest.find(',');
            // Without a comma the count is npos, which takes the whole rest, so the last name is
            // added before the loop ends.
            auto const name = trim_unicode_whitespace(rest.substr(0, comma));
            // Reports write "None" or "NONE" for no suspect; either way it names no mod.
            if (!name.empty() && !core::equals_ignoring_ascii_case(name, "none"))
                names.emplace_back(name);
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
        // Stops even when no name was added: a line saying "None" settles the answer as an empty
        // list.
        return true;
    });
    return names;
}

std::optional<std::string> find_minecraft_version(std::string_view text)
{
    std::optional<std::string> found;
    visit_lines_containing(text, minecraft_version_parts, [&found](std::string_view line) {
        auto const trimmed = trim_unicode_whitespace(line);
        for (std::string_view const key : { "Minecraft Version:", "--fml.mcVersion" }) {
            if (!trimmed.starts_with(key))
                continue;
            if (auto const value = value_after(trimmed, key); !value.empty())
                found = std::string(value);
            break;
        }
        // Also tried when a key had no value: "Minecraft Version:" has no digits after the game
        // name, so the search moves on. The first line with a result wins, so "Launching Minecraft
        // 1.19.2" beats a later "Minecraft Version:" line.
        if (!found)
            if (auto const version = version_after_game_name(trimmed))
                found = std::string(*version);
        return found.has_value();
    });
    return found;
}

std::optional<std::string> find_java_version(std::string_view text)
{
    std::optional<std::string> found;
    visit_lines_containing(text, std::array { java_key, java_property }, [&found](std::string_view line) {
        auto const trimmed = trim_unicode_whitespace(line);
        // This key must begin the line, and an empty value lets the search continue; the property
        // may stand anywhere in the line.
        if (trimmed.starts_with(java_key)) {
            if (auto const value = trim_unicode_whitespace(trimmed.substr(java_key.size())); !value.empty())
                found = std::string(value);
        }
        // Looked for before trimming: trimming would take the blank that ends the key from a line with no value.
        if (auto const at = line.find(java_property); !found && at != std::string_view::npos)
            found = std::string(trim_unicode_whitespace(line.substr(at + java_property.size())));
        // True for an empty text too, so a property without a value ends the search.
        return found.has_value();
    });
    return found;
}

} // namespace orvane::diagnostics
