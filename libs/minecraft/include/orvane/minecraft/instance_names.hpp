// The rules for what users name instances and servers, for version texts that later become folder names, and for
// the ids (slug plus random suffix) that name their folders and database rows.
#pragma once

#include <orvane/core/result.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane::minecraft {

// Checks a display name after trimming Unicode white space: not empty, nor blank once characters that draw nothing
// (zero-width, soft hyphen, fillers, variation selectors, tags) are left out; no control character (C0, C1) and no
// bidirectional embedding, override or isolate (U+202A-202E, U+2066-2069); at most 60 characters (Unicode scalar
// values), none of / \ : * ? " < > |, no final dot or space, and not a reserved Windows device name (CON, PRN,
// AUX, NUL, COM1-9, LPT1-9, before the first dot, any case), so the name also works as a folder name on Windows.
// InvalidInput with the first rule's message. Pure; any thread.
[[nodiscard]] Status check_instance_name(std::string_view name);

// Checks a Minecraft or loader version text before it reaches a URL or a path: no white space at either end, no
// control character, and the rules of check_instance_name. InvalidInput "invalid {label}" (the labels in use:
// "Minecraft version", "loader version"). Pure; any thread.
[[nodiscard]] Status check_version_text(std::string_view text, std::string_view label);

// Appends the first `count` characters of `input`, one output character each: ASCII letters lowered, digits, '-'
// and '_' as they are, anything else as '-'. Pure; any thread.
void push_slug_chars(std::string& output, std::string_view input, std::size_t count);

// "<slug>-<8 hex digits>": the slug of the trimmed name (at most 32 characters, '-' trimmed from its ends, or
// `fallback` when nothing is left) and the first four bytes of a fresh random version-4 UUID. Any thread.
[[nodiscard]] std::string new_slug_id(std::string_view name, std::string_view fallback);

} // namespace orvane::minecraft
