// Whether a path names an entry of a folder, told by what the folders are rather than how they are spelled: a data
// folder reached through a link, and a row written through another spelling of it, still find their own entries.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace orvane::core {

// The name of the entry `path` gives right in the folder `folder`: the folder above it is `folder`, both compared by
// device and inode with links followed. Nothing when it is not, when its last component is empty, "." or "..", or
// when either folder cannot be examined. Blocks on the file system; any thread.
[[nodiscard]] std::optional<std::string> entry_name_in(std::filesystem::path const& folder,
                                                       std::filesystem::path const& path);

} // namespace orvane::core
