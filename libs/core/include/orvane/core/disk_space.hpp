// Whether a folder's file system can take what is about to be written, asked before a large write starts rather
// than found out halfway through it.
#pragma once

#include <orvane/core/result.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>

namespace orvane::core {

// The bytes free for this user on the file system that holds `folder`. Io with the folder when it cannot be asked.
// Blocks on the file system.
[[nodiscard]] Result<std::uint64_t> free_space(std::filesystem::path const& folder);

// What require_free_space asks; tests give a fixed figure in place of the file system's.
using FreeSpaceProbe = std::function<Result<std::uint64_t>(std::filesystem::path const& folder)>;

// Nothing when the file system holding `folder` has at least `needed` bytes free for this user; otherwise Other
// "not enough free space in {folder}: {needed} MB needed, {free} MB free" (whole MB rounded up, and down). Io
// with the folder when it cannot be asked. Blocks on the file system.
[[nodiscard]] Status require_free_space(std::filesystem::path const& folder, std::uint64_t needed,
                                        FreeSpaceProbe const& probe = free_space);

} // namespace orvane::core
