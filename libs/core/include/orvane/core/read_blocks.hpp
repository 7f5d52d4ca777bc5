// An open file read through in blocks, for the checks that hash files they have opened themselves.
#pragma once

#include <orvane/core/result.hpp>

#include <filesystem>
#include <functional>
#include <string_view>

namespace orvane::core {

// Hands what is left of the open file `fd` to `take`, in blocks of up to 64 KiB, until its end or the first failure
// (which is returned). Io with `path`, which only names the file in errors. Blocks on the file system.
[[nodiscard]] Status read_blocks(int fd, std::filesystem::path const& path,
                                 std::function<Status(std::string_view block)> const& take);

} // namespace orvane::core
