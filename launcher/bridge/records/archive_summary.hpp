// What an export or a backup wrote: the archive's path, and the files and bytes it holds before compression
// (never the archive's own size). Which files count is the exporting command's to say.
#pragma once

#include <orvane/core/json_codec.hpp>

#include <cstdint>
#include <string>

namespace orvane::launcher {

struct ArchiveSummary {
    std::string path;
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    friend bool operator==(ArchiveSummary const&, ArchiveSummary const&) = default;
};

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
