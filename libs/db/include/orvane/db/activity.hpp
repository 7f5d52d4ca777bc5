// The user-visible history: one entry per thing the launcher did, and its JSON form for the front end.
#pragma once

#include <orvane/core/json_codec.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::db {

struct ActivityEntry {
    std::int64_t id = 0;
    std::string at;
    std::string level; // "info", "warn" or "error"
    std::string source;
    std::string message;
    std::optional<std::string> details;

    friend bool operator==(ActivityEntry const&, ActivityEntry const&) = default;
};

} // namespace orvane::db

template <>
struct orvane::json::Codec<orvane::db::ActivityEntry> : orvane::json::RecordCodec<orvane::db::ActivityEntry> {
    using Entry = orvane::db::ActivityEntry;
    static constexpr std::string_view name = "ActivityEntry";
    static constexpr auto fields = std::tuple {
        json::required("id", &Entry::id),
        json::required("at", &Entry::at),
        json::required("level", &Entry::level),
        json::required("source", &Entry::source),
        json::required("message", &Entry::message),
        json::optional("details", &Entry::details),
    };
};
