// Filling the ${key} placeholders of version-document arguments with the launcher's values.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace orvane::minecraft {

using PlaceholderMap = std::map<std::string, std::string, std::less<>>;

// Replaces each ${key} whose key is in `values`; an unknown key or an unclosed "${" is copied as written and
// scanning goes on after its "$". Inserted values are not scanned again. Pure; any thread.
[[nodiscard]] std::string substitute_placeholders(std::string_view text, PlaceholderMap const& values);

} // namespace orvane::minecraft
