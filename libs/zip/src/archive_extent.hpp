// What an archive's own records declare, weighed against what the file holds: libzip refuses an archive cut short,
// or one missing a zip64 field its records call for, with a code that names no cause, or a wrong one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::zip::detail {

// Why the archive in `fd` (of `file_size` bytes) cannot be read as its records declare, in words for the player:
// its central directory, its zip64 end record or an entry's data lying past its end ("the archive is cut short: its
// central directory (4294967296 bytes at offset 359) lies past its end of 1024 bytes"), or an entry's directory
// record or local header marking a size or offset as 4 GiB or more without the zip64 field that holds it ("the
// archive is damaged: the directory record of its entry number 1 declares its size as 4 GiB or more, but holds no
// zip64 field with it"). None when its end record is not found or no such fault is seen. Reads through `fd` by
// offset, so any thread may call it for a descriptor of its own. Blocks on the file system.
[[nodiscard]] std::optional<std::string> records_fault(int fd, std::uint64_t file_size);

} // namespace orvane::zip::detail
