// Dedicated-server rows as the database stores them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::db {

struct ServerRow {
    std::string id;
    std::string name;
    std::string software;
    std::string mc_version;
    std::optional<std::string> build;
    std::string dir;
    // Sixteen unsigned bits hold 0 to 65535; a wider number must be range-checked before it is
    // assigned, since 65536 would wrap to 0.
    std::uint16_t port = 25565;
    std::uint32_t memory_mb = 0;
    std::optional<std::string> java_path;
    std::vector<std::string> jvm_args;
    bool auto_restart = false;
    std::string created_at;

    // Compares jvm_args element by element, so their order counts.
    friend bool operator==(ServerRow const&, ServerRow const&) = default;
};

} // namespace orvane::db
