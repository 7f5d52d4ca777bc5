// What a crash report states about the game besides its failure: the mod list, the mods it blames and the
// versions. Each reads the lines of the text (views into it) and stops at its first result. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::diagnostics {

// The first word of each entry of the first mod-list section, without repeats, at most max_listed_mods.
[[nodiscard]] std::vector<std::string> read_mod_list(std::vector<std::string_view> const& lines);

// The names on the first "Suspected Mods:" line, repeats kept; "None" is no name.
[[nodiscard]] std::vector<std::string> read_suspected_mods(std::vector<std::string_view> const& lines);

[[nodiscard]] std::optional<std::string> find_minecraft_version(std::vector<std::string_view> const& lines);

// An empty value after "java.version = " is kept as the empty text: the report had the key, not its value.
[[nodiscard]] std::optional<std::string> find_java_version(std::vector<std::string_view> const& lines);

} // namespace orvane::diagnostics
