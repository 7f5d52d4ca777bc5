// What an export or a backup wrote, as the front end sees it.
#pragma once

#include <orvane/core/json_codec.hpp>
#include <orvane/minecraft/archive_summary.hpp>

namespace orvane::launcher {

using ArchiveSummary = minecraft::ArchiveSummary;

} // namespace orvane::launcher

namespace orvane::json {

template <>
struct Codec<launcher::ArchiveSummary> : RecordCodec<launcher::ArchiveSummary> {
    static constexpr std::string_view name = "ArchiveSummary";
    static constexpr auto fields = std::tuple {
        required("path", &launcher::ArchiveSummary::path),
        required("files", &launcher::ArchiveSummary::files),
        required("bytes", &launcher::ArchiveSummary::bytes),
    };
};

} // namespace orvane::json
