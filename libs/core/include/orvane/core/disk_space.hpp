// Whether a folder's file system can take what is about to be written, asked before a large write starts rather
// than found out halfway through it.
#pragma once

#include <orvane/core/result.hpp>

#include <cstdint>
#include <filesystem>

namespace orvane::core {

// Nothing when the file system holding `folder` has at least `needed` bytes free for this user; otherwise Other
// "not enough free space in {folder}: {needed} MB needed, {free} MB free" (whole MB rounded up, and down). Io
// with the folder when it cannot be asked. Blocks on the file system.
[[nodiscard]] Status require_free_space(std::filesystem::path const& folder, std::uint64_t needed);

} // namespace orvane::core
