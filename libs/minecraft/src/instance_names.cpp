/*
 * Checks instance names and version texts, and derives folder ids from names. check_instance_name
 * trims first and runs its tests in a fixed order, so the later ones can count on a non-empty
 * view; check_version_text reuses it and also demands text that is already trimmed. new_slug_id
 * validates nothing: it reduces whatever name it gets to lower-case ASCII letters, digits, hyphens
 * and underscores, then adds a random suffix.
 */
#include <orvane/core/utf8.hpp>
#include <orvane/core/uuid.hpp>
#include <orvane/minecraft/instance_names.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace orvane::minecraft {

namespace {

using core::CoreError;

constexpr std::size_t max_name_chars = 60;
constexpr std::size_t max_slug_chars = 32;
constexpr std::string_view forbidden_name_chars = "/\\:*?\"<>|";
constexpr std::array<std::string_view, 22> device_names {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

// Calls `each` with every code point; invalid bytes come as U+FFFD, one per skipped run.
template <class F>
void for_each_code_point(std::string_view text, F&& each)
{
    for (std::size_t offset = 0; offset < text.size();) {
        std::size_t length = 0;
        bool valid = false;
        auto const cp = core::decode_utf8(text, offset, length, valid);
        each(cp);
        offset += length;
    }
}

// Windows reserves these names whatever the case or extension, so only the part before the first
// dot is compared, in upper case: "nul.tar.gz" becomes "NUL" and matches, while "console" does
// not.
bool is_device_name(std::string_view trimmed)
{
    std::string stem(trimmed.substr(0, trimmed.find('.')));
    for (char& c : stem) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return std::find(device_names.begin(), device_names.end(), stem) != device_names.end();
}

// Characters that draw nothing: a name made only of them (and white space) looks empty.
bool is_invisible(char32_t cp)
{
    return cp == 0x00AD || cp == 0x034F || cp == 0x115F || cp == 0x1160 || cp == 0x17B4 || cp == 0x17B5
        || (cp >= 0x180B && cp <= 0x180E) || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2060 && cp <= 0x2064)
        || (cp >= 0x206A && cp <= 0x206F) || cp == 0x3164 || (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0xFEFF
        || cp == 0xFFA0 || (cp >= 0xE0000 && cp <= 0xE0FFF);
}

} // namespace

Status check_instance_name(std::string_view name)
{
    auto const trimmed = core::trim_unicode_whitespace(name);
    // The limit counts characters, not bytes: 60 two-byte letters pass although they take 120
    // bytes.
    if (core::utf8_character_count(trimmed) > max_name_chars)
        return fail(
            CoreError::invalid_input(fmt::format("instance name must be at most {} characters", max_name_chars)));
    bool visible = false;
    for_each_code_point(trimmed, [&](char32_t cp) {
        // One drawing character is enough. U+FFFD is not in the invisible set, so an invalid byte
        // run counts as visible here.
        visible = visible || (!is_invisible(cp) && !core::is_bidi_control(cp) && !core::is_unicode_whitespace(cp));
    });
    // Past this point trimmed holds at least one code point, which the call to back() below relies
    // on.
    if (!visible)
        return fail(CoreError::invalid_input("instance name is empty"));
    if (core::has_control_character(trimmed))
        return fail(CoreError::invalid_input("instance name may not contain control characters"));
    if (core::has_bidi_control(trimmed))
        return fail(CoreError::invalid_input("instance name may not contain bidirectional override characters"));
    if (trimmed.find_first_of(forbidden_name_chars) != std::string_view::npos)
        return fail(CoreError::invalid_input("instance name may not contain / \\ : * ? \" < > |"));
    if (trimmed.back() == '.' || trimmed.back() == ' ')
        return fail(CoreError::invalid_input("instance name may not end with a dot or space"));
    if (is_device_name(trimmed))
        return fail(CoreError::invalid_input(fmt::format("{} is a reserved Windows device name", trimmed)));
    return {};
}

Status check_version_text(std::string_view text, std::string_view label)
{
    // The comparison refuses surrounding white space that check_instance_name would trim and
    // accept: "1.20.1 " fails here. The inner error is dropped, so the caller learns just which
    // label was invalid.
    if (core::trim_unicode_whitespace(text) != text || core::has_control_character(text) || !check_instance_name(text))
        return fail(CoreError::invalid_input(fmt::format("invalid {}", label)));
    return {};
}

// Appends one ASCII character per code point, so count limits characters read and bytes written
// alike. "Été 1" gives "-t--1": both accented letters and the space turn into hyphens.
void push_slug_chars(std::string& output, std::string_view input, std::size_t count)
{
    std::size_t taken = 0;
    for (std::size_t offset = 0; offset < input.size() && taken < count; ++taken) {
        std::size_t length = 0;
        bool valid = false;
        auto const cp = core::decode_utf8(input, offset, length, valid);
        offset += length;
        if (cp >= U'A' && cp <= U'Z')
            output.push_back(static_cast<char>(cp - U'A' + U'a'));
        else if ((cp >= U'a' && cp <= U'z') || (cp >= U'0' && cp <= U'9') || cp == U'-' || cp == U'_')
            output.push_back(static_cast<char>(cp));
        else
            output.push_back('-');
    }
}

std::string new_slug_id(std::string_view name, std::string_view fallback)
{
    std::string slug;
    push_slug_chars(slug, core::trim_unicode_whitespace(name), max_slug_chars);
    auto const begin = slug.find_first_not_of('-');
    // Hyphens are cut at the ends but kept inside: "[My Pack]" becomes "-my-pack-" and then
    // "my-pack". A name with no usable character, such as "日本", leaves only hyphens and takes the
    // fallback. The slug is cut to 32 characters before this, so an id made from a name has at
    // most 32 + 1 + 8 = 41.
    slug = begin == std::string::npos ? std::string(fallback)
                                      : slug.substr(begin, slug.find_last_not_of('-') - begin + 1);
    // The UUID's first eight digits are random bits (the version and variant digits come later).
    return fmt::format("{}-{}", slug, core::random_uuid_v4().substr(0, 8));
}

} // namespace orvane::minecraft
