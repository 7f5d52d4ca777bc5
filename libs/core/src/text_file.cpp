/*
 * Reads a file through a descriptor up to a byte cap, and cuts text into lines without copying it.
 * The lines are views into the text given, so a string from read_small_file must outlive them.
 */
#include "text_file.hpp"

#include <orvane/core/unique_fd.hpp>

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace orvane::core {

std::optional<std::string> read_small_file(std::filesystem::path const& file, std::size_t max_bytes)
{
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return std::nullopt;
    std::string content;
    std::array<char, 16 * 1024> buffer {};
    while (content.size() < max_bytes) {
        auto const count = ::read(fd.get(), buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        // A failure midway drops what was already read.
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        // The last block may pass the cap: with 100 bytes left and 16384 read, 100 are kept.
        content.append(buffer.data(), std::min(static_cast<std::size_t>(count), max_bytes - content.size()));
    }
    return content;
}

std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto const end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

} // namespace orvane::core
