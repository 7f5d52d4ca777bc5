// The writes of a download's body into its held `.part`, every write and close failure reported as Io on its path.
#pragma once

#include "part_lock.hpp"

#include <orvane/core/result.hpp>

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace orvane::net {

class PartFile {
public:
    // Writes from byte `offset` on, through a duplicate of the held file's descriptor: its close, which reports
    // what the file system could not write, is checked before the file is verified, while the lock stays with the
    // hold until the rename. Io on the path.
    [[nodiscard]] static Result<PartFile> open(PartLock const& held, std::uint64_t offset);
    PartFile(PartFile&& other) noexcept;
    PartFile& operator=(PartFile&&) = delete;
    ~PartFile();

    // Writes all of `bytes`. Io on the path.
    [[nodiscard]] Status write(std::string_view bytes);
    // Closes the file, reporting what the close reports. Io on the path.
    [[nodiscard]] Status close();

private:
    PartFile(std::filesystem::path path, int fd, std::uint64_t offset);

    std::filesystem::path m_path;
    int m_fd = -1;
    std::uint64_t m_offset = 0; // Where the next write goes.
};

} // namespace orvane::net
