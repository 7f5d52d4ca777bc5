// What a crash report states about the game besides its failure: the mod list, the mods it blames and the
// versions. Each reads the text's lines in order and stops at its first result. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::diagnostics {

// The first word of each entry of the first mod-list section, without repeats, at most max_listed_mods.
[[nodiscard]] std::vector<std::string> read_mod_list(std::string_view text);

// The names on the first "Suspected Mods:" line, repeats kept; "none" in any case is no name.
[[nodiscard]] std::vector<std::string> read_suspected_mods(std::string_view text);

[[nodiscard]] std::optional<std::string> find_minecraft_version(std::string_view text);

// An empty value after "java.version = " is kept as the empty text: the report had the key, not its value.
[[nodiscard]] std::optional<std::string> find_java_version(std::string_view text);

} // namespace orvane::diagnostics
