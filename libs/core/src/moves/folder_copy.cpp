#include <orvane/core/folder_copy.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/folder_walk.hpp>
#include <orvane/core/paths.hpp>

#include "disk_sync.hpp"

#include <fmt/format.h>

#include <system_error>
#include <vector>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

// A link already standing at a target name would carry the copy's writes to wherever it points: remove it first.
Status remove_link_at(fs::path const& target)
{
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(target, error)) && !fs::remove(target, error) && error)
        return fail(CoreError::io(target, error));
    return {};
}

class FolderCopy {
public:
    FolderCopy(fs::path target, FolderCopyOptions const& options) : m_target(std::move(target)), m_options(options) { }

    Status make_folder(fs::path const& relative)
    {
        auto const target = m_target / relative;
        ORVANE_TRY(remove_link_at(target));
        std::error_code error;
        if (fs::create_directory(target, error); error)
            return fail(CoreError::io(target, error));
        if (m_options.flush == FlushToDisk::Yes)
            m_folders.push_back(target);
        return {};
    }

    Status copy_file(fs::path const& from, fs::path const& relative)
    {
        auto const target = m_target / relative;
        ORVANE_TRY(remove_link_at(target));
        ORVANE_TRY(copy_regular_file(from, target, m_options.flush));
        if (m_options.file_copied)
            m_options.file_copied();
        return {};
    }

    // A folder's names reach the disk only with the folder itself: the deepest first, the target's own last.
    Status flush_folders() const
    {
        if (m_options.flush == FlushToDisk::No)
            return {};
        for (auto folder = m_folders.rbegin(); folder != m_folders.rend(); ++folder)
            ORVANE_TRY(flush_to_disk(*folder));
        return flush_to_disk(m_target);
    }

private:
    fs::path m_target;
    FolderCopyOptions const& m_options;
    std::vector<fs::path> m_folders; // In the walk's order: each after the folder it lies in.
};

} // namespace

Status copy_dir_recursive(fs::path const& source, fs::path const& target, FolderCopyOptions const& options)
{
    std::error_code error;
    auto const resolved_source = fs::canonical(source, error);
    if (error)
        return fail(CoreError::io(source, error));
    auto const resolved_target = fs::weakly_canonical(target, error);
    if (error)
        return fail(CoreError::io(target, error));
    if (is_inside_dir(resolved_source, resolved_target))
        return fail(CoreError::invalid_input(
            fmt::format("cannot copy {} into itself", source.string())));

    ORVANE_TRY(create_folders(target));
    FolderCopy copy(target, options);
    ORVANE_TRY(walk_folder(source, [&copy](WalkEntry const& entry) {
        return entry.kind == WalkEntryKind::Folder ? copy.make_folder(entry.relative)
                                                   : copy.copy_file(entry.path, entry.relative);
    }));
    return copy.flush_folders();
}

} // namespace orvane::core
