/*
 * Each flush opens its path anew read-only, fsyncs that descriptor and closes it, so nothing stays
 * open between calls. Folder creation hooks into create_own_folders and flushes the folder above
 * each one made.
 */
#include "disk_sync.hpp"

#include <orvane/core/unique_fd.hpp>

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace orvane::core {

namespace {

Status flush_opened(std::filesystem::path const& path, int flags)
{
    // Read-only is enough: fsync flushes the file whatever the descriptor's access, and folders open no other way.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags));
    // The error is built before `fd` closes, so errno is still that of the failed open or fsync.
    if (!fd.valid() || ::fsync(fd.get()) != 0)
        return fail(CoreError::io(path, std::error_code(errno, std::generic_category())));
    return {};
}

} // namespace

Status flush_to_disk(std::filesystem::path const& path)
{
    return flush_opened(path, O_NOFOLLOW);
}

Status flush_own_folder_to_disk(std::filesystem::path const& folder)
{
    return flush_opened(folder, O_DIRECTORY);
}

Status create_flushed_own_folders(DataLayout const& layout, std::filesystem::path const& folder,
                                  FolderFlushed const& flushed)
{
    // A failed flush is returned from the callback, and `flushed` hears of a folder only once its
    // fsync succeeded.
    return create_own_folders(layout, folder, [&](std::filesystem::path const& made) -> Status {
        auto const above = made.parent_path();
        ORVANE_TRY(flush_own_folder_to_disk(above));
        if (flushed)
            flushed(above);
        return {};
    });
}

} // namespace orvane::core
