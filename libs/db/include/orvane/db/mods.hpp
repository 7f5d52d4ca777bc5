// Content-file rows (mods, resource packs, shaders, ...) tied to their instance.
#pragma once

#include <optional>
#include <string>

namespace orvane::db {

struct ModRow {
    std::string id;
    std::string instance_id;
    std::string filename;
    std::string kind;
    std::string source;
    std::optional<std::string> project_id;
    std::optional<std::string> version_id;
    std::optional<std::string> version_number;
    std::optional<std::string> sha1;
    bool verified = false;
    bool enabled = true;
    std::string installed_at;

    friend bool operator==(ModRow const&, ModRow const&) = default;
};

} // namespace orvane::db
