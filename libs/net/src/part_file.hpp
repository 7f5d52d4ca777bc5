// The `.part` file a download writes, with every write and close failure reported as Io on its path.
#pragma once

#include <orvane/core/result.hpp>

#include <filesystem>
#include <string_view>

namespace orvane::net {

enum class PartStart { Append, Empty };

class PartFile {
public:
    // Creates the file when missing; `Empty` truncates it. Io on the path.
    [[nodiscard]] static Result<PartFile> open(std::filesystem::path path, PartStart start);
    PartFile(PartFile&& other) noexcept;
    PartFile& operator=(PartFile&&) = delete;
    ~PartFile();

    // Writes all of `bytes`. Io on the path.
    [[nodiscard]] Status write(std::string_view bytes);
    // Closes the file, reporting what the close reports. Io on the path.
    [[nodiscard]] Status close();

private:
    PartFile(std::filesystem::path path, int fd);

    std::filesystem::path m_path;
    int m_fd = -1;
};

} // namespace orvane::net
