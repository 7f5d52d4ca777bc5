// Attempts to install a launcher update, kept so the next start can tell whether one took effect.
#pragma once

#include <orvane/core/json_codec.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::db {

struct UpdateHistoryEntry {
    std::int64_t id = 0;
    std::string at;
    std::optional<std::string> from_version;
    std::string to_version;
    std::string channel; // "stable" or "experimental"
    std::string outcome; // "installer_requested", "installer_failed", "installed" or "not_observed"

    friend bool operator==(UpdateHistoryEntry const&, UpdateHistoryEntry const&) = default;
};

} // namespace orvane::db

template <>
struct orvane::json::Codec<orvane::db::UpdateHistoryEntry>
    : orvane::json::RecordCodec<orvane::db::UpdateHistoryEntry> {
    using Entry = orvane::db::UpdateHistoryEntry;
    static constexpr std::string_view name = "UpdateHistoryEntry";
    static constexpr auto fields = std::tuple {
        json::required("id", &Entry::id),
        json::required("at", &Entry::at),
        json::optional("fromVersion", &Entry::from_version),
        json::required("toVersion", &Entry::to_version),
        json::required("channel", &Entry::channel),
        json::required("outcome", &Entry::outcome),
    };
};
