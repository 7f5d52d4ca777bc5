#include <orvane/core/backup_folder.hpp>
#include <orvane/core/folder_copy.hpp>

#include <fmt/format.h>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

constexpr int max_backup_suffix = 10'000; // Far beyond deletions of one name in one second.

} // namespace

Result<fs::path> reserve_backup_folder(DataLayout const& layout, fs::path const& wanted)
{
    ORVANE_TRY(create_own_folders(layout, wanted.parent_path()));
    std::error_code error;
    for (int suffix = 1; suffix <= max_backup_suffix; ++suffix) {
        auto candidate = suffix == 1 ? wanted : fs::path(fmt::format("{}-{}", wanted.string(), suffix));
        if (fs::create_directory(candidate, error))
            return candidate;
        // Taken: by an earlier backup, or by a file of that name.
        if (error && error != std::errc::file_exists)
            return fail(CoreError::io(candidate, error));
    }
    return fail(CoreError::already_exists(wanted.string()));
}

Result<fs::path> move_to_backup_folder(DataLayout const& layout, fs::path const& source, fs::path const& wanted)
{
    auto folder = ORVANE_TRY(reserve_backup_folder(layout, wanted));
    if (auto moved = move_folder(source, folder); !moved) {
        // Gives the reserved name back; a failed copy has taken itself away already.
        std::error_code ignored;
        fs::remove(folder, ignored);
        return fail(std::move(moved).error());
    }
    return folder;
}

} // namespace orvane::core
