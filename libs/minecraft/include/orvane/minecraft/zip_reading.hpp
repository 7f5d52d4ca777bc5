// What every reader of archives shares: owners of libzip's reading handles (an archive opened for reading is
// discarded, never written back; an entry is closed once) and the bounded copy of one entry.
#pragma once

#include <orvane/core/error.hpp>
#include <orvane/core/result.hpp>

#include <fmt/format.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace orvane::minecraft {

struct ZipArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipEntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipArchiveCloser>;
using ZipEntry = std::unique_ptr<zip_file_t, ZipEntryCloser>;

// Copies at most `limit` + 1 bytes of the entry to `write` (a Status taking a string_view); the count tells
// whether the limit was passed. InvalidInput "unreadable zip entry: {why}" when the entry cannot be read.
template <class Write>
[[nodiscard]] Result<std::uint64_t> copy_zip_entry(zip_t* archive, zip_uint64_t index, std::uint64_t limit, Write write)
{
    ZipEntry entry(zip_fopen_index(archive, index, 0));
    if (!entry)
        return fail(core::CoreError::invalid_input(fmt::format("unreadable zip entry: {}", zip_strerror(archive))));
    std::array<char, 64 * 1024> buffer {};
    std::uint64_t copied = 0;
    while (copied <= limit) {
        auto const wanted = std::min<std::uint64_t>(buffer.size(), limit + 1 - copied);
        auto const read = zip_fread(entry.get(), buffer.data(), wanted);
        if (read < 0)
            return fail(core::CoreError::invalid_input(
                fmt::format("unreadable zip entry: {}", zip_file_strerror(entry.get()))));
        if (read == 0)
            break;
        ORVANE_TRY(write(std::string_view(buffer.data(), static_cast<std::size_t>(read))));
        copied += static_cast<std::uint64_t>(read);
    }
    return copied;
}

} // namespace orvane::minecraft
