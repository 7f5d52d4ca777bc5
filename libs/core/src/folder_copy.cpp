/*
 * Copies a folder tree, or moves it by renaming, with a copy as the fallback between file systems.
 * copy_dir_recursive checks the two paths and makes the target, then walk_folder hands the entries
 * to copy_entry, which clears a link from the target name before it writes there. move_folder
 * removes the source only once the whole copy has succeeded.
 */
#include <orvane/core/folder_copy.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/folder_walk.hpp>
#include <orvane/core/paths.hpp>

#include <fmt/format.h>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

// A link already standing at a target name would carry the copy's writes to wherever it points: remove it first.
Status remove_link_at(fs::path const& target)
{
    std::error_code error;
    // remove() also returns false when the link is already gone; only false together with an error
    // is a failure.
    if (fs::is_symlink(fs::symlink_status(target, error)) && !fs::remove(target, error) && error)
        return fail(CoreError::io(target, error));
    return {};
}

Status copy_entry(WalkEntry const& entry, fs::path const& target_root)
{
    auto const target = target_root / entry.relative;
    ORVANE_TRY(remove_link_at(target));
    if (entry.kind == WalkEntryKind::File)
        return copy_regular_file(entry.path, target);
    std::error_code error;
    // A folder already standing there sets no error, so the copy goes on into it.
    if (fs::create_directory(target, error); error)
        return fail(CoreError::io(target, error));
    return {};
}

} // namespace

Status copy_dir_recursive(fs::path const& source, fs::path const& target)
{
    std::error_code error;
    auto const resolved_source = fs::canonical(source, error);
    if (error)
        return fail(CoreError::io(source, error));
    // The target need not exist yet: its existing part is resolved and the rest appended.
    auto const resolved_target = fs::weakly_canonical(target, error);
    if (error)
        return fail(CoreError::io(target, error));
    if (is_inside_dir(resolved_source, resolved_target))
        return fail(CoreError::invalid_input(
            fmt::format("cannot copy {} into itself", source.string())));

    ORVANE_TRY(create_folders(target));
    return walk_folder(source, [&target](WalkEntry const& entry) { return copy_entry(entry, target); });
}

Status move_folder(fs::path const& source, fs::path const& target)
{
    std::error_code error;
    fs::rename(source, target, error);
    if (!error)
        return {};
    if (error != std::errc::cross_device_link)
        return fail(CoreError::io(source, error));
    if (auto copied = copy_dir_recursive(source, target); !copied) {
        // A full disk would otherwise keep a partial copy for every try.
        std::error_code ignored;
        fs::remove_all(target, ignored);
        return copied;
    }
    // When this fails, the finished copy stays at the target.
    if (fs::remove_all(source, error); error)
        return fail(CoreError::io(source, error));
    return {};
}

} // namespace orvane::core
