// Instance and installed-version rows as the database stores them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::db {

// One instance: a game folder with its own version, loader, memory and Java settings.
struct InstanceRow {
    std::string id;
    std::string name;
    std::string mc_version;
    std::string loader;
    std::optional<std::string> loader_version;
    std::string dir;
    std::uint32_t memory_mb = 0;
    std::optional<std::string> java_path;
    std::vector<std::string> jvm_args;
    std::optional<std::string> icon;
    std::optional<std::string> notes;
    std::string created_at;
    std::string updated_at;
    std::optional<std::string> last_played_at;
    std::uint64_t playtime_seconds = 0;

    friend bool operator==(InstanceRow const&, InstanceRow const&) = default;
};

// One installed game version; written when an install completes and never read back.
struct VersionRow {
    std::string id;
    std::string mc_version;
    std::string version_type;
    std::string loader;
    std::optional<std::string> loader_version;
    std::optional<std::uint32_t> java_major;
    std::string installed_at;
    std::optional<std::string> manifest_sha1;
    std::optional<std::string> verified_at;

    friend bool operator==(VersionRow const&, VersionRow const&) = default;
};

} // namespace orvane::db
