// Where an archive's own records say its parts lie, weighed against the file's size: libzip refuses an archive cut
// short with a code that names no cause, or a wrong one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::zip::detail {

// Why the archive in `fd` (of `file_size` bytes) holds less than it declares: its central directory, its zip64 end
// record or an entry's data lying past its end, in words for the player ("its central directory (4294967296 bytes
// at offset 359) lies past its end"). None when its end record is not found or every part lies inside the file. Reads
// through `fd` by offset, so any thread may call it for a descriptor of its own. Blocks on the file system.
[[nodiscard]] std::optional<std::string> part_past_the_end(int fd, std::uint64_t file_size);

} // namespace orvane::zip::detail
