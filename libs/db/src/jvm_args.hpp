// The stored form of an instance's or server's extra JVM arguments: a compact JSON array of strings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane::db {

[[nodiscard]] std::string encode_jvm_args(std::vector<std::string> const& arguments);

// Anything but a JSON array of strings reads as no arguments: a damaged value must not hide the row, and the
// next save writes a valid array back.
[[nodiscard]] std::vector<std::string> decode_jvm_args(std::string_view stored);

} // namespace orvane::db
