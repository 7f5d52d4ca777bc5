/*
 * Sets aside an instance's folder as a backup: one function reserves a new, uniquely named folder,
 * the other moves an instance's files to a given target.
 */
#include <orvane/core/folder_copy.hpp>
#include <orvane/core/time.hpp>
#include <orvane/minecraft/instance_backup.hpp>

#include <fmt/format.h>

namespace orvane::minecraft {

namespace fs = std::filesystem;
using core::CoreError;

namespace {

constexpr int max_backup_suffix = 10'000; // Far beyond deletions of one name in one second.

} // namespace

Result<fs::path> reserve_backup_folder(core::DataLayout const& layout, std::string_view instance_name,
                                       std::chrono::system_clock::time_point now)
{
    auto const parent = layout.backups_dir() / "instances";
    if (auto made = core::create_own_folders(layout, parent); !made)
        return fail(CoreError::io(layout.backups_dir(), made.error().os_error()));
    std::error_code error;

    // The first try is the name and stamp alone; later ones append "-2", "-3" and so on.
    auto const base = fmt::format("{}-{}", core::sanitize_folder_name(instance_name), core::format_compact_stamp(now));
    for (int suffix = 1; suffix <= max_backup_suffix; ++suffix) {
        auto candidate = parent / (suffix == 1 ? base : fmt::format("{}-{}", base, suffix));
        // True only when this call made the folder, so two callers cannot reserve the same one.
        if (fs::create_directory(candidate, error))
            return candidate;
        // Taken: by an earlier backup, or by a file of that name.
        if (error && error != std::errc::file_exists)
            return fail(CoreError::io(candidate, error));
    }
    return fail(CoreError::already_exists((parent / base).string()));
}

Status move_instance_dir(fs::path const& source, fs::path const& target)
{
    std::error_code error;
    fs::rename(source, target, error);
    if (!error)
        return {};
    // Any rename failure, such as a target on another file system, falls back to copying. The
    // source is removed only after the whole copy succeeds.
    ORVANE_TRY(core::copy_dir_recursive(source, target));
    fs::remove_all(source, error);
    if (error)
        return fail(CoreError::io(source, error));
    return {};
}

} // namespace orvane::minecraft
