// What writing an archive produced: where it went, and the files and bytes it holds before compression (never the
// archive's own size). Which files count is the writer's to say.
#pragma once

#include <cstdint>
#include <string>

namespace orvane::minecraft {

struct ArchiveSummary {
    std::string path;
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    friend bool operator==(ArchiveSummary const&, ArchiveSummary const&) = default;
};

} // namespace orvane::minecraft
