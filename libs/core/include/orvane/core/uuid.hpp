// Random identifiers for records the launcher creates (conversations, transfers).
#pragma once

#include <string>

namespace orvane::core {

// A random version-4 UUID in lowercase hyphenated form: 8-4-4-4-12 hexadecimal digits, 36 characters. Drawn
// from the system's cryptographic random source. Any thread.
[[nodiscard]] std::string random_uuid_v4();

} // namespace orvane::core
