// What the shared `versions` folder says about installed game versions.
#pragma once

#include <orvane/core/error.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/minecraft/version.hpp>

#include <tl/expected.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::minecraft {

// Why versions/<id> holds no version that can be launched.
struct VersionNotInstalled {
    enum class Reason : std::uint8_t {
        Missing,    // No document, or an install cut off while unpacking natives.
        Unreadable, // The document could not be read: `error`.
        Corrupt,    // The document does not parse: `detail` is the reader's text.
        Unfinished, // A loader installer's own document, still naming its parent: `detail` is the parent's id.
    };
    Reason reason = Reason::Missing;
    std::string detail;
    std::optional<core::CoreError> error;
};

// The document of an installed version: versions/<id>/<id>.json is a regular file (links followed), no
// natives.incomplete marker stands beside it, it parses, and it no longer names a parent (without it the game would
// start with no game jar, no vanilla libraries and no player). An id that is not a single folder name (empty, ".",
// "..", or with a separator) is Missing. Blocks on the file system; any thread.
[[nodiscard]] tl::expected<VersionJson, VersionNotInstalled> read_installed_version(core::DataLayout const& layout,
                                                                                    std::string_view version_id);

// Whether read_installed_version finds the version: what the lists show as ready is what a launch accepts.
[[nodiscard]] bool version_installed(core::DataLayout const& layout, std::string_view version_id);

} // namespace orvane::minecraft
