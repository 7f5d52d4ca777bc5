/*
 * Measures the free space of the disk that holds a folder and turns too little of it into an
 * error. The probe is passed in, so the check does not depend on how the space is measured.
 */
#include <orvane/core/disk_space.hpp>

#include <orvane/core/error.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <limits>
#include <system_error>

#include <sys/statvfs.h>

namespace orvane::core {

namespace {

constexpr std::uint64_t megabyte = 1'000'000;

} // namespace

Result<std::uint64_t> free_space(std::filesystem::path const& folder)
{
    struct statvfs info { };
    if (::statvfs(folder.c_str(), &info) != 0)
        return fail(CoreError::io(folder, std::error_code(errno, std::generic_category())));
    // f_bavail counts blocks of f_frsize bytes and leaves out those reserved for root.
    auto const block = static_cast<std::uint64_t>(info.f_frsize);
    auto const blocks = static_cast<std::uint64_t>(info.f_bavail);
    // A product beyond 64 bits is capped at the maximum instead of wrapping to a small number.
    return block != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / block
        ? std::numeric_limits<std::uint64_t>::max()
        : blocks * block;
}

Status require_free_space(std::filesystem::path const& folder, std::uint64_t needed, FreeSpaceProbe const& probe)
{
    auto const free = ORVANE_TRY(probe(folder));
    if (needed <= free)
        return {};
    // Needed rounds up and free rounds down, so a near miss still reads as one: 1,500,000 against
    // 1,400,000 bytes gives "2 MB needed, 1 MB free".
    return fail(CoreError::other(fmt::format("not enough free space in {}: {} MB needed, {} MB free", folder.string(),
                                             needed / megabyte + (needed % megabyte != 0 ? 1 : 0), free / megabyte)));
}

} // namespace orvane::core
