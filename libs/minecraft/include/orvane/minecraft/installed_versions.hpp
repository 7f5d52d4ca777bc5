// What the shared `versions` folder says about installed game versions.
#pragma once

#include <orvane/core/paths.hpp>

#include <string_view>

namespace orvane::minecraft {

// True when versions/<id>/<id>.json exists and no natives.incomplete marker stands beside it. An id that is not a single folder name (empty, ".", "..", or with a
// separator) is never installed. Blocks on the file system; any thread.
[[nodiscard]] bool version_installed(core::DataLayout const& layout, std::string_view version_id);

} // namespace orvane::minecraft
