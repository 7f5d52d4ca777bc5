/*
 * Checks that files a loader's installer should have put in place are there and match their
 * planned downloads, stopping at the first that does not.
 */
#include <orvane/minecraft/placed_libraries.hpp>

#include <orvane/core/error.hpp>

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

namespace orvane::minecraft {

namespace fs = std::filesystem;

Status check_placed_libraries(std::vector<PlannedDownload> const& placed)
{
    for (auto const& file : placed) {
        auto const& path = file.item.dest;
        std::error_code error;
        auto const status = fs::status(path, error);
        // When status fails, its type is not a regular file, so an unreadable path is reported
        // here as missing too.
        if (!fs::is_regular_file(status))
            return fail(core::CoreError::not_found(fmt::format(
                "{} is missing from {}: the loader's installer did not place it", file.label, path.string())));
        auto const size = fs::file_size(path, error);
        if (error)
            return fail(core::CoreError::io(path, error));
        // Without a stated size this comparison is skipped. It comes before verify_download so
        // that a wrong length is reported with both byte counts.
        if (file.size && *file.size != size)
            return fail(core::CoreError::invalid_input(fmt::format("{} at {} holds {} bytes where its document gives {}",
                                                                   file.label, path.string(), size, *file.size)));
        ORVANE_TRY(net::verify_download(file.item, path));
    }
    return {};
}

} // namespace orvane::minecraft
